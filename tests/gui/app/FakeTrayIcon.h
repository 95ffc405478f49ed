#pragma once
// A tray icon for tests: records what the window asks of it and lets a test double-click.

#include <QMenu>
#include <vector>

#include "gui/app/TrayIcon.h"

namespace tamsel::test {

class FakeTrayIcon final : public gui::TrayIcon {
  public:
    struct Balloon {
        QString title;
        QString text;
        int timeoutMs;
    };

    // The test keeps this pointer; the window owns the icon.
    struct Record {
        bool available = true;  // whether the desktop has a tray
        int shows = 0;
        QString toolTip;
        bool hasIcon = false;
        std::vector<Balloon> balloons;
        std::function<void(const QPoint&)> menuRequest;  // the right button released here
        std::function<void()> doubleClick;
        std::function<void()> messageClick;  // a click on the balloon last shown
    };

    explicit FakeTrayIcon(Record& record) : record_(record) {}

    bool IsAvailable() const override { return record_.available; }
    void Show(const QIcon& icon, const QString& toolTip) override {
        ++record_.shows;
        record_.toolTip = toolTip;
        record_.hasIcon = !icon.isNull();
    }
    void SetToolTip(const QString& toolTip) override { record_.toolTip = toolTip; }
    void ShowMessage(const QString& title, const QString& text, int timeoutMs) override {
        record_.balloons.push_back({title, text, timeoutMs});
    }
    void OnMenuRequest(std::function<void(const QPoint&)> handler) override {
        record_.menuRequest = std::move(handler);
    }
    void OnDoubleClick(std::function<void()> handler) override {
        record_.doubleClick = std::move(handler);
    }
    void OnMessageClick(std::function<void()> handler) override {
        record_.messageClick = std::move(handler);
    }

  private:
    Record& record_;
};

}  // namespace tamsel::test
