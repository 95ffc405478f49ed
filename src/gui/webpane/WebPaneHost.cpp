/*
 * Builds the pane's browser once, through BrowserPanes, and passes its page-load result on as
 * loadFinished; ShowNote fills the pane with plain text instead.
 */
#include "gui/webpane/WebPaneHost.h"

#include <QLabel>
#include <QVBoxLayout>

#include "gui/webpane/BrowserPanes.h"

namespace tamsel::gui {

WebPaneHost::WebPaneHost(QWidget* parent) : QWidget(parent) {}

void WebPaneHost::Load(BrowserPanes& panes, const QUrl& page) {
    if (browser_ != nullptr) {
        return;
    }
    // The callback holds only a QPointer, so a load that finishes after the host is gone emits
    // nothing.
    browser_ = panes.MakeBrowser(*this, page, [host = QPointer<WebPaneHost>(this)](bool ok) {
        if (host) {
            Q_EMIT host->loadFinished(ok);
        }
    });
}

void WebPaneHost::ShowNote(const QString& text) {
    auto* note = new QLabel(text, this);
    note->setObjectName(QStringLiteral("note"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    note->show();
}

}  // namespace tamsel::gui
