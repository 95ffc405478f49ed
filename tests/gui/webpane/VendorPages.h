#pragma once
// The vendor's two information pages, served on 127.0.0.1 by a server inside the test, and
// what a test needs around a browser pane: waiting, reading page state, clicking.
//
// Each page counts the context-menu events it sees and records the button of every mouse
// press, so a test can tell what reached the page.

#include <gtest/gtest.h>
#include <httplib.h>

#include <QString>
#include <QUrl>
#include <QVariant>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QWebEngineView;
class QWidget;

namespace tamsel::test {

inline constexpr std::chrono::milliseconds kBrowserWait{60'000};

class VendorPages {
  public:
    VendorPages();
    ~VendorPages();
    VendorPages(const VendorPages&) = delete;
    VendorPages& operator=(const VendorPages&) = delete;

    // "http://127.0.0.1:<port>", without a trailing "/".
    std::string Base() const;
    QUrl Url(const char* path) const;

    // The paths asked for, in order.
    std::vector<std::string> Requests() const;
    bool WasAsked(const std::string& path) const;
    void ForgetRequests();

    // While held, "/RE100.htm" is not answered.
    void HoldMainPage();
    void ReleaseMainPage();

  private:
    void Record(const std::string& path);

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    std::vector<std::string> requests_;
};

// Runs `script` in the pane's page and waits for its result.
QVariant RunScript(QWebEngineView& pane, const QString& script);

// The widget the browser draws into, once it exists (nullptr until then).
QWidget* RenderWidget(QWebEngineView& pane);

// Mouse presses the page has seen, by button (0 left, 2 right), and its context-menu events.
std::vector<int> PressedButtons(QWebEngineView& pane);
int ContextMenus(QWebEngineView& pane);

// Clicks at `at` in the pane, as the window system delivers a click.
void Click(QWebEngineView& pane, Qt::MouseButton button, QPoint at);

// Waits for a menu to be open (`open`) or for none to be; true when it came to pass.
bool WaitForPopupMenu(bool open, std::chrono::milliseconds timeout);

// Saves a picture of `widget` for the documentation, in the build's screenshots directory.
void SaveScreenshot(QWidget& widget, const QString& name);

}  // namespace tamsel::test
