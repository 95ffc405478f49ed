/*
 * Runs the update on a worker thread while the GUI thread only displays results. Start launches
 * the worker, which fetches the page text, runs RunUpdate, and posts every progress step and the
 * final outcome back through queued invokeMethod calls. The atomic cancel_ is the only state both
 * threads touch. ended_ and installing_ are used only on the GUI thread, where they decide which
 * late posts are ignored and whether Cancel and close still act. The destructor sets cancel_ and
 * joins the worker.
 */
#include "updater/UpdaterWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "updater/PageText.h"

namespace tamsel::updater {
namespace {

// Anything under 1 MiB is shown in KB: 1536 bytes gives "1.5 KB", and 1572864 gives "1.5 MB".
QString SizeText(double bytes) {
    if (bytes < 1024.0 * 1024.0) {
        return QString::number(bytes / 1024.0, 'f', 1) + QStringLiteral(" KB");
    }
    return QString::number(bytes / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

}  // namespace

UpdaterWindow::UpdaterWindow(UpdatePlan plan, std::filesystem::path programDir, Prompts prompts,
                             QWidget* parent)
    : QWidget(parent),
      plan_(std::move(plan)),
      programDir_(std::move(programDir)),
      prompts_(std::move(prompts)) {
    setObjectName(QStringLiteral("UpdaterWindow"));
    setWindowTitle(QStringLiteral("快递查询小助手 更新程序"));
    resize(380, 340);

    page_ = new QPlainTextEdit(this);
    page_->setObjectName(QStringLiteral("page"));
    page_->setReadOnly(true);
    page_->setPlainText(QStringLiteral("正在打开更新说明……"));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progress"));
    // A 0..0 range shows a busy bar until a download or unpack total is known.
    bar_->setRange(0, 0);
    status_ = new QLabel(QStringLiteral("正在连接服务器……"), this);
    status_->setObjectName(QStringLiteral("status"));
    // It ends with the update's message, which may name a file of the archive: never markup.
    status_->setTextFormat(Qt::PlainText);
    cancelButton_ = new QPushButton(QStringLiteral("取消"), this);
    cancelButton_->setObjectName(QStringLiteral("cancel"));
    connect(cancelButton_, &QPushButton::clicked, this, &UpdaterWindow::Cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(page_, 1);
    layout->addWidget(bar_);
    layout->addWidget(status_);
    layout->addWidget(cancelButton_, 0, Qt::AlignRight);
}

UpdaterWindow::~UpdaterWindow() {
    // Asks the worker to stop, then waits for it, so no queued lambda can outlive the window's
    // members.
    cancel_ = true;
    if (worker_.joinable()) {
        worker_.join();
    }
}

void UpdaterWindow::Start() {
    // Call once: assigning a new thread to a joinable std::thread terminates the program.
    worker_ = std::thread([this] {
        // Posted updates are dropped if the window is gone, and the window joins this thread
        // before it goes, so `this` outlives every use here.
        if (auto html = FetchPage(plan_.pageUrl, cancel_)) {
            QMetaObject::invokeMethod(
                this, [this, text = QString::fromStdString(PageText(*html))] { ShowPage(text); },
                Qt::QueuedConnection);
        }
        UpdateWatch watch;
        // Each callback copies the progress value into the posted lambda, because it runs later on
        // the GUI thread.
        watch.download = [this](const DownloadProgress& now) {
            QMetaObject::invokeMethod(
                this, [this, now] { ShowProgress(now); }, Qt::QueuedConnection);
        };
        watch.unpack = [this](const UnpackProgress& now) {
            QMetaObject::invokeMethod(
                this, [this, now] { ShowUnpacking(now); }, Qt::QueuedConnection);
        };
        watch.installing = [this] {
            QMetaObject::invokeMethod(
                this, [this] { ShowInstalling(); }, Qt::QueuedConnection);
        };
        UpdateOutcome outcome = RunUpdate(plan_, programDir_, watch, cancel_);
        QMetaObject::invokeMethod(
            this, [this, outcome = std::move(outcome)] { Finish(outcome); }, Qt::QueuedConnection);
    });
}

void UpdaterWindow::Cancel() {
    // Ignored once the outcome is shown or the renames have begun, since cancel_ can no longer
    // stop anything.
    if (ended_ || installing_) {
        return;
    }
    cancel_ = true;
    cancelButton_->setEnabled(false);
    status_->setText(QStringLiteral("正在取消……"));
}

QString UpdaterWindow::ProgressText(const DownloadProgress& progress) {
    QString text = QStringLiteral("已下载 ") + SizeText(double(progress.received));
    if (progress.total > 0) {
        text += QStringLiteral(" / ") + SizeText(double(progress.total));
    }
    return text + QStringLiteral("，速度 ") + SizeText(progress.bytesPerSecond) +
           QStringLiteral("/s");
}

QString UpdaterWindow::UnpackText(const UnpackProgress& progress) {
    return QStringLiteral("正在解压 ") + SizeText(double(progress.unpacked)) +
           QStringLiteral(" / ") + SizeText(double(progress.total));
}

void UpdaterWindow::ShowPage(const QString& text) {
    page_->setPlainText(text);
}

void UpdaterWindow::ShowProgress(const DownloadProgress& progress) {
    // After a cancel, later progress is ignored so the cancelling status stays visible.
    if (ended_ || cancel_) {
        return;
    }
    if (progress.total > 0) {
        bar_->setRange(0, 1000);
        // Shown per mille: 1500 received of 3000 gives 500.
        bar_->setValue(static_cast<int>(progress.received * 1000 / progress.total));
    }
    status_->setText(ProgressText(progress));
}

void UpdaterWindow::ShowUnpacking(const UnpackProgress& progress) {
    if (ended_ || cancel_) {
        return;
    }
    bar_->setRange(0, 1000);
    bar_->setValue(progress.total > 0 ? static_cast<int>(progress.unpacked * 1000 / progress.total)
                                      : 0);
    status_->setText(UnpackText(progress));
}

void UpdaterWindow::ShowInstalling() {
    if (ended_) {
        return;
    }
    // A moment's renames, which end as one whole; nothing to cancel any more.
    installing_ = true;
    cancelButton_->setEnabled(false);
    status_->setText(QStringLiteral("正在安装……"));
}

void UpdaterWindow::Finish(const UpdateOutcome& outcome) {
    // Set first, so progress still queued is dropped and closing the window is allowed.
    ended_ = true;
    cancelButton_->setEnabled(false);
    const QString message = QString::fromStdString(outcome.message);
    status_->setText(message);
    int exitCode = 0;
    switch (outcome.result) {
        case UpdateResult::Installed:
            bar_->setRange(0, 1000);
            bar_->setValue(1000);
            if (prompts_.offerRestart(message + QStringLiteral("\n是否立即启动程序？"))) {
                prompts_.restart(programDir_ / std::string(kProgramFileName),
                                 RestartArguments(plan_));
            }
            break;
        case UpdateResult::Cancelled:
            prompts_.tell(QStringLiteral("更新已取消"), message);
            break;
        case UpdateResult::Failed:
            prompts_.tell(QStringLiteral("更新失败"), message);
            exitCode = 1;
            break;
    }
    // Emitted only after the prompt has been answered; a cancelled update also exits with 0.
    Q_EMIT finished(exitCode);
}

void UpdaterWindow::closeEvent(QCloseEvent* event) {
    if (!ended_) {
        // Closing the window during the update cancels it; the window goes once it has ended.
        Cancel();
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace tamsel::updater
