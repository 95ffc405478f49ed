#pragma once
// The updater's window: the text of the page named in its argument (PageText.h: the page's
// markup is never laid out, so no page can hold up the window), a progress bar with the bytes
// and the speed of the download and then of the unpacking, and a Cancel button. The page's
// fetch and the update itself (RunUpdate) run on a worker, so Cancel and the close button
// answer at once in every state; at the end the window tells how it went and, after a good
// update, offers to start the program again.

#include <QWidget>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "updater/RunUpdate.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QPlainTextEdit;

namespace tamsel::updater {

class UpdaterWindow final : public QWidget {
    Q_OBJECT
  public:
    // What the window asks and tells; the program answers with message boxes, tests in advance.
    struct Prompts {
        // After a good update: true to start the program again.
        std::function<bool(const QString& text)> offerRestart;
        // After a failed or cancelled update.
        std::function<void(const QString& title, const QString& text)> tell;
        // Starts the program again with the arguments.
        std::function<void(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments)>
            restart;
    };

    UpdaterWindow(UpdatePlan plan, std::filesystem::path programDir, Prompts prompts,
                  QWidget* parent = nullptr);
    ~UpdaterWindow() override;

    // Fetches the page and runs the update on a worker.
    void Start();
    // Cancel: the download or the unpacking stops and nothing is changed. Once the move into
    // place has begun (a moment's renames), the update ends as it would have.
    void Cancel();

    // "已下载 1.5 KB / 3.0 KB，速度 2.0 KB/s"
    static QString ProgressText(const DownloadProgress& progress);
    // "正在解压 1.5 KB / 3.0 KB"
    static QString UnpackText(const UnpackProgress& progress);

  Q_SIGNALS:
    // The update has ended and its prompts were answered: 0 installed or cancelled, 1 failed.
    void finished(int exitCode);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void ShowPage(const QString& text);
    void ShowProgress(const DownloadProgress& progress);
    void ShowUnpacking(const UnpackProgress& progress);
    void ShowInstalling();
    void Finish(const UpdateOutcome& outcome);

    UpdatePlan plan_;
    std::filesystem::path programDir_;
    Prompts prompts_;
    QPlainTextEdit* page_;
    QProgressBar* bar_;
    QLabel* status_;
    QPushButton* cancelButton_;
    std::atomic<bool> cancel_{false};
    bool ended_ = false;
    bool installing_ = false;
    std::thread worker_;
};

}  // namespace tamsel::updater
