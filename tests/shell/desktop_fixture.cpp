#include "shell/desktop_fixture.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "support/bin_dir.hpp"

extern char** environ;

namespace tidemark::testing {
namespace {

// The process and all of its descendants, read from /proc.
std::set<uint32_t> process_tree(pid_t root) {
    std::map<uint32_t, uint32_t> parent_of;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The name in brackets may hold blanks: the state and parent follow the last ")".
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        uint32_t parent = 0;
        if (rest >> state >> parent) parent_of[static_cast<uint32_t>(std::stoul(name))] = parent;
    }
    std::set<uint32_t> tree{static_cast<uint32_t>(root)};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, parent] : parent_of) {
            if (tree.contains(parent) && tree.insert(pid).second) grew = true;
        }
    }
    return tree;
}

std::string read_line_from(int fd, std::chrono::seconds limit) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n == 1) {
            if (c == '\n') return line;
            line += c;
        } else if (n == 0) {
            break;
        }
    }
    return line;
}

std::optional<int> reap(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        ::usleep(50'000);
    }
}

}  // namespace

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tidemark-shell-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

VirtualDisplay::VirtualDisplay() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    server_ = ::fork();
    if (server_ == 0) {
        ::dup2(fds[1], 3);
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
                 "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    const std::string number = read_line_from(fds[0], std::chrono::seconds(20));
    ::close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    name_ = ":" + number;
    conn_ = xcb_connect(name_.c_str(), nullptr);
    if (xcb_connection_has_error(conn_)) throw std::runtime_error("no connection to Xvfb");
}

VirtualDisplay::~VirtualDisplay() {
    if (conn_ != nullptr) xcb_disconnect(conn_);
    if (server_ > 0) {
        ::kill(server_, SIGTERM);
        if (!reap(server_, std::chrono::seconds(5))) {
            ::kill(server_, SIGKILL);
            reap(server_, std::chrono::seconds(5));
        }
    }
}

namespace {

xcb_atom_t intern_atom(xcb_connection_t* conn, const char* name) {
    auto cookie = xcb_intern_atom(conn, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(conn, cookie, nullptr);
    const xcb_atom_t a = r != nullptr ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

}  // namespace

xcb_atom_t VirtualDisplay::atom(const char* name) { return intern_atom(conn_, name); }

StartupMessages::StartupMessages(const std::string& display) {
    conn_ = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(conn_, root, XCB_CW_EVENT_MASK, &mask);
    begin_ = intern_atom(conn_, "_NET_STARTUP_INFO_BEGIN");
    more_ = intern_atom(conn_, "_NET_STARTUP_INFO");
}

StartupMessages::~StartupMessages() { xcb_disconnect(conn_); }

const std::vector<std::string>& StartupMessages::read() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
        if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
            if (m->type == begin_ || m->type == more_) {
                std::string& text = partial_[m->window];
                if (m->type == begin_) text.clear();
                const char* bytes = reinterpret_cast<const char*>(m->data.data8);
                const size_t length = strnlen(bytes, 20);
                text.append(bytes, length);
                if (length < 20) done_.push_back(std::exchange(text, {}));
            }
        }
        std::free(e);
    }
    return done_;
}

std::optional<xcb_window_t> VirtualDisplay::find(pid_t pid, const std::string& title) {
    const std::set<uint32_t> pids = process_tree(pid);
    const xcb_atom_t net_pid = atom("_NET_WM_PID");
    const xcb_atom_t net_name = atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(conn_, xcb_query_tree(conn_, screen->root), nullptr);
    if (tree == nullptr) return std::nullopt;
    std::optional<xcb_window_t> found;
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        auto* p = xcb_get_property_reply(
            conn_, xcb_get_property(conn_, 0, kids[i], net_pid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = p != nullptr && xcb_get_property_value_length(p) == 4 &&
                          pids.contains(*static_cast<uint32_t*>(xcb_get_property_value(p)));
        std::free(p);
        if (!ours) continue;
        auto* n = xcb_get_property_reply(
            conn_, xcb_get_property(conn_, 0, kids[i], net_name, utf8, 0, 256), nullptr);
        if (n != nullptr &&
            std::string(static_cast<char*>(xcb_get_property_value(n)),
                        static_cast<size_t>(xcb_get_property_value_length(n))) == title) {
            found = kids[i];
        }
        std::free(n);
    }
    std::free(tree);
    return found;
}

VirtualDisplay::Shown VirtualDisplay::window(pid_t pid, const std::string& title) {
    const auto w = find(pid, title);
    if (!w) return Shown::Missing;
    auto* a = xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, *w), nullptr);
    const bool viewable = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return viewable ? Shown::Visible : Shown::Hidden;
}

std::vector<uint32_t> VirtualDisplay::icon_sizes(pid_t pid, const std::string& title) {
    std::vector<uint32_t> sides;
    const auto w = find(pid, title);
    if (!w) return sides;
    // Room for every picture up to 256 pixels and a few more.
    constexpr uint32_t kWords = 1u << 19;
    auto* p = xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, *w, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 0, kWords),
        nullptr);
    if (p == nullptr) return sides;
    const auto* words = static_cast<const uint32_t*>(xcb_get_property_value(p));
    const size_t count = static_cast<size_t>(xcb_get_property_value_length(p)) / 4;
    for (size_t i = 0; i + 2 <= count;) {
        const uint64_t width = words[i], height = words[i + 1];
        sides.push_back(static_cast<uint32_t>(width));
        i += 2 + static_cast<size_t>(width * height);
    }
    std::free(p);
    return sides;
}

bool VirtualDisplay::close_window(pid_t pid, const std::string& title) {
    const auto w = find(pid, title);
    if (!w) return false;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = *w;
    ev.type = atom("WM_PROTOCOLS");
    ev.data.data32[0] = atom("WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(conn_, 0, *w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    xcb_flush(conn_);
    return true;
}

Program::Program(const std::filesystem::path& home, const std::string& display,
                 std::vector<std::string> args, std::map<std::string, std::string> extra_env,
                 std::vector<std::string> run_as) {
    static int runs = 0;
    err_file_ = home / ("stderr-" + std::to_string(++runs) + ".txt");
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string kv = *e;
        const auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    env["DISPLAY"] = display;
    env["HOME"] = home.string();
    env["TMPDIR"] = home.string();
    env["XDG_DATA_HOME"] = (home / "data").string();
    env["XDG_CONFIG_HOME"] = (home / "config").string();
    env["XDG_CACHE_HOME"] = (home / "cache").string();
    // A desktop session has its runtime folder; without one Qt warns on stderr.
    const auto runtime = home / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    env["XDG_RUNTIME_DIR"] = runtime.string();
    env.erase("WAYLAND_DISPLAY");
    env.erase("QT_QPA_PLATFORM");
    env.erase("DBUS_SESSION_BUS_ADDRESS");
    for (auto& [k, v] : extra_env) env[k] = v;

    std::vector<std::string> argv_s = run_as;
    argv_s.push_back((built_programs_dir() / "tidemark").string());
    for (auto& a : args) argv_s.push_back(a);
    std::vector<std::string> env_s;
    for (auto& [k, v] : env) env_s.push_back(k + "=" + v);

    pid_ = ::fork();
    if (pid_ == 0) {
        const int err = ::open(err_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::dup2(err, 2);
        std::vector<char*> av, ev;
        for (auto& s : argv_s) av.push_back(s.data());
        av.push_back(nullptr);
        for (auto& s : env_s) ev.push_back(s.data());
        ev.push_back(nullptr);
        ::execvpe(av[0], av.data(), ev.data());
        ::_exit(127);
    }
}

std::vector<pid_t> descendants_named(pid_t root, const std::string& name) {
    std::vector<pid_t> found;
    for (uint32_t pid : process_tree(root)) {
        if (pid == static_cast<uint32_t>(root)) continue;
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == name) found.push_back(static_cast<pid_t>(pid));
    }
    return found;
}

Program::~Program() {
    if (pid_ > 0 && !status_) {
        // The window's process too, so that nothing outlives the test.
        for (uint32_t pid : process_tree(pid_)) ::kill(static_cast<pid_t>(pid), SIGKILL);
        reap(pid_, std::chrono::seconds(10));
    }
}

std::optional<int> Program::wait_exit(std::chrono::milliseconds limit) {
    if (!status_) status_ = reap(pid_, limit);
    return status_;
}

void Program::signal(int sig) { ::kill(pid_, sig); }

std::string Program::stderr_text() const {
    std::ifstream in(err_file_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace tidemark::testing
