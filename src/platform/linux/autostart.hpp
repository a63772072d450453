// Start at login on a freedesktop desktop: an autostart entry
// "com.marrowfen.tidemark.desktop" in $XDG_CONFIG_HOME/autostart (else
// ~/.config/autostart) whose Exec line starts the program with "--hidden".
//
// Safe from any thread; two concurrent enables write the same file.
#pragma once

#include <filesystem>
#include <string>

#include "platform/autostart.hpp"

namespace tidemark {

class XdgAutostart : public Autostart {
  public:
    // `config_dir` is the user's configuration folder ($XDG_CONFIG_HOME).
    XdgAutostart(std::filesystem::path program, std::filesystem::path config_dir);
    std::expected<void, std::string> enable() override;

    std::filesystem::path entry_path() const;

  private:
    std::filesystem::path program_;
    std::filesystem::path config_dir_;
};

// The Exec value that starts `program` with `argument`: the program quoted
// as the Desktop Entry rules ask, "%" doubled, and the value escaped as a
// desktop-file string.
std::string desktop_exec_value(const std::string& program, const std::string& argument);

// $XDG_CONFIG_HOME when set to an absolute path, else $HOME/.config; empty
// when neither is known.
std::filesystem::path xdg_config_home();

}  // namespace tidemark
