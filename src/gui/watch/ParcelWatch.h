#pragma once
// The parcel watch put into the main window: the refresher, the controller and its menu items,
// wired to the window's tray, history list and menus.

#include <QObject>
#include <memory>

#include "core/watch/ParcelRecord.h"

namespace tamsel::gui {

class MainWindow;
struct MainWindowServices;
class ParcelRefresher;
class WatchController;
class WatchMenuItems;

class ParcelWatch final : public QObject {
    Q_OBJECT
  public:
    // `services` are the window's own, which live as long as it.
    ParcelWatch(MainWindow& window, const MainWindowServices& services);
    ~ParcelWatch() override;

    // Start-up, once the window's own start-up workers have been started.
    void Start();

    WatchController& Controller() { return *controller_; }
    WatchMenuItems& MenuItems() { return *items_; }
    ParcelRefresher& Refresher() { return *refresher_; }

    // A click on a notice: the window comes back and shows the parcel's entry, current, with
    // its number, company and stored trace.
    void OpenParcel(const watch::ParcelKey& parcel);

  private:
    MainWindow& window_;
    std::unique_ptr<ParcelRefresher> refresher_;
    WatchController* controller_;
    WatchMenuItems* items_;
};

}  // namespace tamsel::gui
