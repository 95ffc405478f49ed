#pragma once
// The browser module (settings::BrowserModuleFile), loaded on first use: the program shows its
// window first and loads the module, with the browser engine it links, only when a pane needs
// a browser. Loading it settles what the engine needs first (BrowserEngine.h). Once loaded it
// stays for the rest of the run: the engine cannot be unloaded.

#include <QPluginLoader>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tamsel::gui {

class BrowserPanes;

class BrowserModule {
  public:
    // `file`: the module, or nothing when the copy has none. `report` is told once why the
    // module could not be loaded.
    BrowserModule(std::optional<std::filesystem::path> file,
                  std::function<void(const std::string&)> report);
    BrowserModule(const BrowserModule&) = delete;
    BrowserModule& operator=(const BrowserModule&) = delete;

    // The module's panes, loaded on the first call; nullptr when it is missing or cannot be
    // loaded (then the main pane says so and no pop-up opens). Call on the user-interface thread.
    BrowserPanes* Panes();

  private:
    std::optional<std::filesystem::path> file_;
    std::function<void(const std::string&)> report_;
    bool tried_ = false;
    BrowserPanes* panes_ = nullptr;
    QPluginLoader loader_;
};

}  // namespace tamsel::gui
