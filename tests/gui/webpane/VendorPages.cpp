/*
 * Runs a cpp-httplib server on a loopback port in a thread of the test, serving three fixed HTML
 * pages and recording each requested path, including paths that have no route. Every page carries
 * a script that counts contextmenu events and keeps the button of each mouse press in window
 * globals, for the test to read back. The main page can be held: its handler records the request,
 * then waits on a condition variable until ReleaseMainPage clears the flag. The constructor
 * returns once the server listens (or after ten seconds), and the destructor releases, stops and
 * joins in that order.
 */
#include "VendorPages.h"

#include <QDir>
#include <QWidget>

namespace tamsel::test {
namespace {

// The page's record of what reached it, then the page itself.
const char* const kRecorder =
    "<script>"
    "window.contextMenus = 0; window.buttons = [];"
    "document.addEventListener('contextmenu', function () { window.contextMenus++; });"
    "document.addEventListener('mousedown', function (e) { window.buttons.push(e.button); });"
    "</script>";

// Title and body are inserted as they are; the title is what document.title returns, as in "mama"
// for /mama.htm.
std::string Page(const std::string& title, const std::string& body) {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head><body style=\"margin:0;font:14px sans-serif\">" + kRecorder + body +
           "</body></html>";
}

// The link fills the top of the page, plain text the rest.
const std::string kMainPage =
    Page("RE100",
         "<a id=\"next\" href=\"/next.htm\" style=\"display:block;height:60px;width:300px;"
         "background:#cde\">\xE4\xB8\x8B\xE4\xB8\x80\xE9\xA1\xB5</a>"  // 下一页
         "<div style=\"height:400px;background:#fed\">Tamsel \xE5\xBF\xAB\xE9\x80\x92</div>");
const std::string kNextPage = Page("next", "<p>next page</p>");
const std::string kPopupPage = Page(
    "mama", "<div style=\"height:400px;background:#efe\">mama.htm \xE5\xBF\xAB\xE9\x80\x92</div>");

}  // namespace

VendorPages::VendorPages() {
    // Builds a handler that records the path, then answers with the given body; the body is
    // captured by value, so each handler keeps its own copy after serve returns.
    auto serve = [this](const std::string& body) {
        return [this, body](const httplib::Request& request, httplib::Response& response) {
            Record(request.path);
            response.set_content(body, "text/html; charset=utf-8");
        };
    };
    // Records before waiting, so a test can see that the request arrived while the answer is still
    // held; the predicate keeps the handler waiting through spurious wakeups.
    server_.Get("/RE100.htm", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request.path);
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return !held_; });
        response.set_content(kMainPage, "text/html; charset=utf-8");
    });
    server_.Get("/next.htm", serve(kNextPage));
    server_.Get("/mama.htm", serve(kPopupPage));
    // Paths without a route are recorded too, so WasAsked also sees requests the server cannot
    // answer.
    server_.set_error_handler(
        [this](const httplib::Request& request, httplib::Response&) { Record(request.path); });
    // One request per connection: the browser keeps idle connections open, which would hold
    // the server's end for its keep-alive time.
    server_.set_keep_alive_max_count(1);
    // The kernel picks a free port; a failed bind gives no positive port, and the EXPECT_GT check
    // fails.
    port_ = server_.bind_to_any_port("127.0.0.1");
    EXPECT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop() before the server listens is lost, and the join at the end would wait forever:
    // a test that never asks for a page ends at once.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every millisecond for at most ten seconds.
    while (!server_.is_running() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(server_.is_running());
}

VendorPages::~VendorPages() {
    // Releasing first lets a handler that waits for the main page finish, so that stop and join
    // can return.
    ReleaseMainPage();
    server_.stop();
    thread_.join();
}

std::string VendorPages::Base() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

QUrl VendorPages::Url(const char* path) const {
    return QUrl(QString::fromStdString(Base() + path));
}

// Handlers run on the server's threads, so every access to requests_ and held_ goes through
// mutex_.
void VendorPages::Record(const std::string& path) {
    std::lock_guard lock(mutex_);
    requests_.push_back(path);
}

// Returns a copy made under the lock, which the caller can read while the server goes on
// recording.
std::vector<std::string> VendorPages::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool VendorPages::WasAsked(const std::string& path) const {
    // Searches a copy, so the lock is not held during the search.
    const auto requests = Requests();
    return std::find(requests.begin(), requests.end(), path) != requests.end();
}

void VendorPages::ForgetRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void VendorPages::HoldMainPage() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void VendorPages::ReleaseMainPage() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    released_.notify_all();
}

void SaveScreenshot(const QPixmap& picture, const QString& name) {
    // TAMSEL_SCREENSHOT_DIR comes from the build; mkpath creates missing parents and succeeds when
    // the folder already exists.
    const QString dir = QStringLiteral(TAMSEL_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    // QPixmap::save picks the PNG format from the suffix.
    EXPECT_TRUE(picture.save(dir + QStringLiteral("/") + name + QStringLiteral(".png")));
}

void SaveScreenshot(QWidget& widget, const QString& name) {
    // grab renders the widget as it is now into a pixmap.
    SaveScreenshot(widget.grab(), name);
}

}  // namespace tamsel::test
