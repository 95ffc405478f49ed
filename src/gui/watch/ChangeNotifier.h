#pragma once
// Where the notice of a parcel's change goes. The program uses DesktopNotifier (the desktop's
// notification service, else the tray's balloon); tests may pass one that records.

#include <QString>
#include <functional>

namespace tamsel::gui {

class ChangeNotifier {
  public:
    // The tray's balloon: a title, a text, and what a click on it does.
    using Balloon = std::function<void(const QString& title, const QString& text,
                                       std::function<void()> opened)>;

    virtual ~ChangeNotifier() = default;

    // Shows one notice. `opened` runs on the user-interface thread when the user clicks it
    // (at most once); a notifier that cannot report clicks never runs it.
    virtual void Show(const QString& summary, const QString& body,
                      std::function<void()> opened) = 0;
};

}  // namespace tamsel::gui
