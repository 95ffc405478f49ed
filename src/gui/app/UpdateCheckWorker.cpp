/*
 * Runs settings::UpdateCheck on a worker thread with steps. Questions and dialogs go to the
 * user-interface thread through CallOnUi and block the worker until answered or stopped. The
 * history reset and the hand-over run on the worker itself.
 */
#include "gui/app/UpdateCheckWorker.h"

#include "core/history/store/HistoryStore.h"
#include "core/platform/MessageBoxes.h"
#include "core/platform/ProcessLauncher.h"
#include "core/settings/UpdateCheck.h"
#include "core/settings/UpdaterHandOver.h"
#include "gui/app/UiCall.h"
#include "gui/common/QtText.h"
#include "gui/history/HistoryFailure.h"
#include "gui/settings/UpdateDialog.h"

namespace tamsel::gui {

void StartUpdateCheck(WorkerPool& workers, UpdateCheckJob job) {
    workers.Start([&workers, job = std::move(job)](std::stop_token stop) {
        settings::UpdateSteps steps;
        // These steps refer to this lambda's own job and token; they are used only while
        // UpdateCheck below runs, inside this same call.
        steps.ask = [&](const platform::Message& message) {
            return CallOnUi<platform::MessageResult>(
                workers, stop, [&job, message] { return job.messageBoxes.Show(message); });
        };
        // A history that cannot be reset is told as every history failure is; the update goes
        // on all the same.
        steps.resetHistory = [&] {
            history::Status status;
            job.historyStore.ResetHistoryFiles(
                [&status](const history::FilesResult& result) { status = result.status; });
            if (!status.ok()) {
                // The failure message's answer is not used; the reset step returns and the check
                // goes on.
                CallOnUi<bool>(workers, stop, [&job, status] {
                    return TellHistoryFailure(job.messageBoxes, job.historyStore, status);
                });
            }
        };
        steps.confirmUpdate = [&](const text::Text& question) {
            return CallOnUi<bool>(workers, stop, [question] {
                UpdateDialog dialog(ToQString(question));
                return dialog.exec() == QDialog::Accepted;
            });
        };
        steps.startUpdater = [&job] {
            if (job.launcher != nullptr) {
                settings::HandOverToUpdater(job.programDir, job.updaterImage, job.vendorBase,
                                            *job.launcher);
            }
        };
        steps.endProgram = [&workers, &job](int code) {
            // The end is posted, not waited for, and takes its own copy of endProgram, so it does
            // not reach into this worker's job after the worker has finished.
            workers.PostToUi([end = job.endProgram, code] { end(code); });
        };
        settings::UpdateCheck(job.currentVersion, job.latestVersion, job.contactEmail, steps,
                              job.route);
    });
}

}  // namespace tamsel::gui
