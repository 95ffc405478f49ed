#pragma once
// The main window's company picker and its six shortcut buttons: the catalogue fill and the
// captions from Config.ini come from start-up workers; a shortcut puts its company into the
// picker.

#include <QObject>
#include <filesystem>

#include "core/settings/ShortcutConfig.h"

namespace tamsel::gui {

class MainForm;
class WorkerPool;

class CompanyControls final : public QObject {
    Q_OBJECT
  public:
    CompanyControls(MainForm& form, WorkerPool& workers, QObject* parent);

    // Start-up: the catalogue's items are made on a worker and added here; the first is
    // selected and the count label shows how many were added.
    void StartCompanyFill();
    // Start-up: the six captions are read from Config.ini on a worker. Empty captions when
    // there is none.
    void StartCaptionLoad(const std::filesystem::path& programDir);

    void SetShortcutCaptions(const settings::ShortcutCaptions& captions);
    // A shortcut button pressed: the box's text becomes CompanyDisplayText(caption); the
    // list selection stays.
    void PutShortcutCompany(int slot);

  private:
    MainForm& form_;
    WorkerPool& workers_;
};

}  // namespace tamsel::gui
