/*
 * Builds the parcel watch into the main window and wires it to the window's parts. It creates a
 * refresher that reads its query base from the window's remote configuration, and a controller
 * whose hooks reach the tray's tooltip and balloon. It then creates the menu items and adds them
 * to the file, settings and tray menus. The history list's listRead signal drives the controller's
 * StoreChanged, so each reread of the list leads to a reread of the store. Start passes the
 * auto-refresh item's checked state on, and OpenParcel is what a click on a notice runs.
 */
#include "gui/watch/ParcelWatch.h"

#include <QListWidget>

#include "core/history/store/HistoryStore.h"
#include "core/text/GbkText.h"
#include "gui/app/HistoryListController.h"
#include "gui/app/MainForm.h"
#include "gui/app/MainMenus.h"
#include "gui/app/MainWindow.h"
#include "gui/app/TrayController.h"
#include "gui/watch/ParcelRefresher.h"
#include "gui/watch/WatchController.h"
#include "gui/watch/WatchMenuItems.h"

namespace tamsel::gui {

ParcelWatch::ParcelWatch(MainWindow& window, const MainWindowServices& services)
    : QObject(&window), window_(window) {
    setObjectName(QStringLiteral("ParcelWatch"));
    // The window's own configuration, which a window built before it arrived receives later.
    const std::vector<text::Text>& config = services.remoteConfig;
    // The lambda holds a reference to the vector, not a copy, so it sees items that arrive after
    // construction; with fewer than two items the base is an empty text.
    refresher_ = std::make_unique<ParcelRefresher>(
        window.Workers(), services.historyStore, services.cookies,
        [&config] { return config.size() >= 2 ? config[1] : text::Text(); });
    TrayController& tray = window.Tray();
    WatchController::Hooks hooks{
        .setToolTip = [&tray](const QString& text) { tray.SetToolTip(text); },
        .balloon =
            [&tray](const QString& title, const QString& text, std::function<void()> opened) {
                tray.ShowBalloon(title, text, std::move(opened));
            },
        .openParcel = [this](const watch::ParcelKey& parcel) { OpenParcel(parcel); },
    };
    controller_ = new WatchController(services.watch, *refresher_, services.historyStore,
                                      window.Workers(), std::move(hooks), &window, this);
    items_ = new WatchMenuItems(
        *controller_, util::RegistryAccess(services.registryHive, services.eventLoop),
        services.watch.autostartEntry, services.watch.programPath, services.messageBoxes, this);
    items_->AddTo(*window.Menus().FileMenu(), *window.Menus().SettingsMenu(),
                  *window.Menus().TrayMenu());
    connect(&window.History(), &HistoryListController::listRead, controller_,
            &WatchController::StoreChanged);
}

ParcelWatch::~ParcelWatch() = default;

void ParcelWatch::Start() {
    controller_->Start(items_->AutoRefresh().isChecked());
}

void ParcelWatch::OpenParcel(const watch::ParcelKey& parcel) {
    window_.Tray().RestoreFromTray();
    QListWidget& list = *window_.Form().historyList;
    const std::vector<text::Text> numbers = window_.History().Numbers();
    const std::vector<text::Text> entries = window_.History().Entries();
    // Takes the first row whose trimmed number matches, but prefers a row whose entry also splits
    // to the same company. For example, if rows 2 and 5 carry the number and only row 5's entry
    // names the company, row 5 is chosen. A row whose entry does not split is only a fallback.
    int row = -1;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (text::Trim(numbers[i]) != parcel.number) {
            continue;
        }
        const auto parts = history::SplitHistoryEntry(entries[i]);
        if (row < 0 || (parts && parts->company == parcel.company)) {
            row = int(i);
            if (parts && parts->company == parcel.company) {
                break;
            }
        }
    }
    if (row < 0) {
        return;  // deleted since: the window shows what it showed
    }
    // setCurrentRow on the row that is already current and selected changes nothing, so the entry
    // is shown again through SelectEntry instead.
    if (list.currentRow() == row && list.item(row)->isSelected()) {
        window_.History().SelectEntry();  // shown again, with the trace as stored now
    } else {
        list.setCurrentRow(row);
    }
    // Runs in both branches, so a row scrolled out of view is brought back whether or not the
    // selection changed.
    list.scrollToItem(list.item(row));
}

}  // namespace tamsel::gui
