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
        int shows = 0;
        QString toolTip;
        bool hasIcon = false;
        QMenu* menu = nullptr;
        std::vector<Balloon> balloons;
        std::function<void()> doubleClick;
    };

    explicit FakeTrayIcon(Record& record) : record_(record) {}

    void Show(const QIcon& icon, const QString& toolTip) override {
        ++record_.shows;
        record_.toolTip = toolTip;
        record_.hasIcon = !icon.isNull();
    }
    void ShowMessage(const QString& title, const QString& text, int timeoutMs) override {
        record_.balloons.push_back({title, text, timeoutMs});
    }
    void SetMenu(QMenu* menu) override { record_.menu = menu; }
    void OnDoubleClick(std::function<void()> handler) override {
        record_.doubleClick = std::move(handler);
    }

  private:
    Record& record_;
};

}  // namespace tamsel::test
