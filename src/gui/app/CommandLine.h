#pragma once
// The program's command line:
//   --vendor URL   the vendor's web server for this run in place of the build's default
//                  (tests and demos point it at a demo vendor service on another port)
//   --demo         start the bundled demo vendor service for this run and use it
//   --tray         start in the tray, without showing the window (for a start at login)

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

namespace tamsel::gui {

struct CommandLine {
    std::optional<std::string> vendor;  // without a trailing "/"
    bool demo = false;
    bool tray = false;
    bool help = false;  // --help: HelpText() says the rest
    QString error;      // a refused command line; empty when it is fine
};

CommandLine ReadCommandLine(const QStringList& arguments);

// What --help prints.
QString HelpText();

}  // namespace tamsel::gui
