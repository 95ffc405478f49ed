#pragma once
// The vendor's two information pages, served on 127.0.0.1 by a server inside the test (no
// browser engine needed: PaneProbes.h reads what reached a page).
//
// Each page counts the context-menu events it sees and records the button of every mouse
// press, so a test can tell what reached the page.

#include <gtest/gtest.h>
#include <httplib.h>

#include <QPixmap>
#include <QString>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// Saves a picture for the documentation, in the build's screenshots directory.
void SaveScreenshot(const QPixmap& picture, const QString& name);
void SaveScreenshot(QWidget& widget, const QString& name);

}  // namespace tamsel::test
