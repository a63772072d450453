#include "platform/linux/autostart.hpp"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace tidemark {
namespace {

constexpr const char* kEntryName = "com.marrowfen.tidemark.desktop";
// The icon the program installs in the icon theme, as its menu entry names it.
constexpr const char* kIconName = "com.marrowfen.tidemark";

// One argument in double quotes; inside them `"`, "`", "$" and "\" take a
// backslash. Quoting every time is simpler than deciding when it is needed.
std::string quote_argument(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// The desktop-file string escapes, applied to the whole value after quoting:
// this is why a backslash in a path ends up written four times.
std::string escape_string_value(const std::string& value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string double_percent(const std::string& value) {
    std::string out;
    for (char c : value) {
        out.push_back(c);
        if (c == '%') out.push_back('%');
    }
    return out;
}

}  // namespace

std::string desktop_exec_value(const std::string& program, const std::string& argument) {
    return escape_string_value(double_percent(quote_argument(program) + " " + argument));
}

std::filesystem::path xdg_config_home() {
    if (const char* dir = std::getenv("XDG_CONFIG_HOME"); dir && *dir == '/') return dir;
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".config";
    }
    return {};
}

XdgAutostart::XdgAutostart(std::filesystem::path program, std::filesystem::path config_dir)
    : program_(std::move(program)), config_dir_(std::move(config_dir)) {}

std::filesystem::path XdgAutostart::entry_path() const {
    return config_dir_ / "autostart" / kEntryName;
}

std::expected<void, std::string> XdgAutostart::enable() {
    if (config_dir_.empty()) {
        return std::unexpected("Tidemark could not find your configuration folder.");
    }
    std::error_code ec;
    std::filesystem::path entry = entry_path();
    std::filesystem::create_directories(entry.parent_path(), ec);
    if (ec) {
        return std::unexpected("Tidemark could not create " + entry.parent_path().string() + ": " +
                               ec.message());
    }
    // Written beside the entry and renamed over it, so a session that starts
    // meanwhile never reads half a file.
    std::filesystem::path temp = entry;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << "[Desktop Entry]\n"
            << "Type=Application\n"
            << "Name=Tidemark\n"
            << "Icon=" << kIconName << "\n"
            << "Exec=" << desktop_exec_value(program_.string(), kHiddenArgument) << "\n"
            << "Terminal=false\n"
            << "X-GNOME-Autostart-enabled=true\n";
        out.close();
        if (!out) {
            std::filesystem::remove(temp, ec);
            return std::unexpected("Tidemark could not write " + temp.string() + ".");
        }
    }
    std::filesystem::rename(temp, entry, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return std::unexpected("Tidemark could not write " + entry.string() + ": " + ec.message());
    }
    return {};
}

std::unique_ptr<Autostart> make_autostart(const std::filesystem::path& program) {
    return std::make_unique<XdgAutostart>(program, xdg_config_home());
}

}  // namespace tidemark
