// The shell's pieces inside one process, on Qt's offscreen platform.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "commands/mini_window.hpp"
#include "shell/command_lanes.hpp"
#include "shell/desktop_fixture.hpp"
#include "shell/event_pump.hpp"
#include "shell/look_follower.hpp"
#include "shell/message_socket.hpp"
#include "shell/private_folder.hpp"
#include "shell/shell_app.hpp"
#include "shell/tray.hpp"
#include "shell/window/command_bridge.hpp"
#include "shell/window/page_scheme.hpp"
#include "shell/window/reply_shelf.hpp"

using namespace tidemark;
using namespace tidemark::shell;

using tidemark::testing::pump_until;
using namespace std::chrono_literals;

namespace {

// Offscreen through the arguments, so nothing leaks into the environment
// of programs a test starts.
QApplication& app() {
    static int argc = 3;
    static char name[] = "test_shell_parts", flag[] = "-platform", platform[] = "offscreen";
    static char* argv[] = {name, flag, platform, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Notes which commands run at once; "hold:*" calls wait until let go, as a
// call waits for a slow server or a browser sign-in waits for the user.
struct RecordingRunner : CommandRunner {
    std::mutex mutex;
    std::vector<std::string> ran;
    std::atomic<int> holding{0};
    std::atomic<int> local_running{0};
    std::atomic<int> most_local_at_once{0};
    std::promise<void> let_go;
    std::shared_future<void> released = let_go.get_future().share();

    CommandMode mode(std::string_view name) const override {
        if (name.starts_with("net")) return CommandMode::network;
        if (name.starts_with("task")) return CommandMode::task;
        return CommandMode::caller;
    }
    CommandAnswer run(std::string_view name, std::string_view args) override {
        if (args == "hold") {
            ++holding;
            released.wait();
        }
        const bool local = mode(name) == CommandMode::caller;
        if (local) {
            const int now = ++local_running;
            int seen = most_local_at_once;
            while (now > seen && !most_local_at_once.compare_exchange_weak(seen, now)) {
            }
        }
        {
            std::lock_guard lock(mutex);
            ran.emplace_back(std::string(name) + ":" + std::string(args));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (local) --local_running;
        return {name != "refuse", std::string(name) + ":" + std::string(args)};
    }
};

struct Answers {
    std::mutex mutex;
    std::vector<std::string> order;
    size_t size() {
        std::lock_guard lock(mutex);
        return order.size();
    }
    CommandLanes::Done note() {
        return [this](CommandAnswer a) {
            std::lock_guard lock(mutex);
            order.push_back((a.ok ? "" : "refused ") + a.text);
        };
    }
};

template <typename F>
bool wait_for(F done) {
    return tidemark::testing::eventually(done, std::chrono::seconds(5));
}

}  // namespace

// A local call answers in order whatever waits on the server or on a task;
// calls of one server command keep their order; nothing local runs twice at once.
TEST(ShellParts, LanesKeepLocalCallsFromWaitingBehindTheServer) {
    auto runner = std::make_shared<RecordingRunner>();
    Answers answers;
    CommandLanes lanes(runner);
    lanes.submit("task_sign_in", "hold", answers.note());
    lanes.submit("net_send", "hold", answers.note());
    lanes.submit("net_send", "second", answers.note());
    for (int i = 1; i <= 5; ++i) lanes.submit("c" + std::to_string(i), "{}", answers.note());
    lanes.submit("refuse", "{}", answers.note());
    lanes.submit("net_other", "{}", answers.note());
    ASSERT_TRUE(wait_for([&] { return answers.size() == 7; }));
    {
        std::lock_guard lock(answers.mutex);
        const std::vector<std::string> local(answers.order.begin(), answers.order.end());
        std::vector<std::string> only_local;
        for (const auto& a : local) {
            if (!a.starts_with("net")) only_local.push_back(a);
        }
        EXPECT_EQ(only_local, (std::vector<std::string>{"c1:{}", "c2:{}", "c3:{}", "c4:{}", "c5:{}",
                                                        "refused refuse:{}"}));
        EXPECT_NE(std::find(local.begin(), local.end(), "net_other:{}"), local.end())
            << "a waiting server command holds up no other";
    }
    EXPECT_EQ(runner->most_local_at_once, 1);
    runner->let_go.set_value();
    ASSERT_TRUE(wait_for([&] { return answers.size() == 10; }));
    std::lock_guard lock(answers.mutex);
    const auto at = [&](const std::string& a) {
        return std::find(answers.order.begin(), answers.order.end(), a) - answers.order.begin();
    };
    EXPECT_LT(at("net_send:hold"), at("net_send:second"));
}

// Stopping drops calls not yet begun and comes back within its limit even
// while a call still waits; that call may end later, on its own.
TEST(ShellParts, LanesStopWithinTheirLimit) {
    auto runner = std::make_shared<RecordingRunner>();
    Answers answers;
    auto lanes = std::make_unique<CommandLanes>(runner);
    lanes->submit("slow", "hold", answers.note());
    lanes->submit("dropped", "{}", answers.note());
    lanes->submit("task_wait", "hold", answers.note());
    ASSERT_TRUE(wait_for([&] { return runner->holding == 2; }));
    lanes->stop(std::chrono::milliseconds(200));
    lanes->submit("after", "{}", answers.note());
    lanes.reset();
    runner->let_go.set_value();
    ASSERT_TRUE(wait_for([&] { return answers.size() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard lock(answers.mutex);
    EXPECT_EQ(answers.order.size(), 2u) << "only the two calls that had begun answer";
    EXPECT_EQ(std::count(runner->ran.begin(), runner->ran.end(), "dropped:{}"), 0);
}

// The page's calls go to the background under the bridge's own numbers and
// come back under the page's; the small-window commands and the drag
// region's move are answered here.
TEST(ShellParts, BridgeCarriesCallsAndAnswersTheWindowsOwn) {
    app();
    struct Window : WindowControl {
        int entered = 0;
        std::expected<void, std::string> enter_mini() override {
            ++entered;
            return {};
        }
        std::expected<void, std::string> exit_mini() override {
            return std::unexpected(std::string("No window"));
        }
    };
    auto window = std::make_shared<Window>();
    std::vector<std::tuple<uint64_t, std::string, std::string>> sent;
    int moves = 0;
    CommandBridge bridge(
        [&](uint64_t call, const QString& name, const QString& args) {
            sent.emplace_back(call, name.toStdString(), args.toStdString());
        },
        window, [&] { ++moves; });
    std::vector<std::tuple<int, bool, std::string>> replies;
    QObject::connect(&bridge, &CommandBridge::replied, [&](int id, bool ok, const QString& text) {
        replies.emplace_back(id, ok, text.toStdString());
    });

    bridge.invoke(7, "get_status", "{}");
    bridge.invoke(8, "day_view", "{\"dayStart\":0}");
    bridge.invoke(9, "enter_mini", "{}");
    bridge.invoke(10, "exit_mini", "{}");
    bridge.invoke(11, "drag_window", "{}");
    EXPECT_TRUE(replies.empty()) << "nothing is answered inside invoke";
    EXPECT_EQ(moves, 1) << "the move starts while the press lasts";
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(std::get<1>(sent[1]), "day_view");
    EXPECT_EQ(std::get<2>(sent[1]), "{\"dayStart\":0}");
    ASSERT_TRUE(pump_until([&] { return replies.size() == 3; }));
    EXPECT_EQ(window->entered, 1);
    EXPECT_EQ(replies[0], std::make_tuple(9, true, std::string("null")));
    EXPECT_EQ(replies[1], std::make_tuple(10, false, std::string("No window")));
    EXPECT_EQ(replies[2], std::make_tuple(11, true, std::string("null")));

    bridge.answer(std::get<0>(sent[1]), true, "{\"day\":1}");
    bridge.answer(std::get<0>(sent[0]), false, "Not now.");
    bridge.answer(std::get<0>(sent[0]), true, "again");  // settled already
    bridge.answer(999, true, "unknown");
    ASSERT_EQ(replies.size(), 5u);
    EXPECT_EQ(replies[3], std::make_tuple(8, true, std::string("{\"day\":1}")));
    EXPECT_EQ(replies[4], std::make_tuple(7, false, std::string("Not now.")));
}

// A large reply waits on the shelf for the page, once; small ones and
// refusals still go through the channel.
TEST(ShellParts, BridgeShelvesLargeRepliesForThePage) {
    app();
    auto shelf = std::make_shared<ReplyShelf>();
    std::vector<uint64_t> sent;
    CommandBridge bridge(
        [&](uint64_t call, const QString&, const QString&) { sent.push_back(call); }, nullptr, {},
        shelf);
    std::vector<std::pair<int, std::string>> replies;
    std::vector<std::pair<int, double>> shelved;
    QObject::connect(&bridge, &CommandBridge::replied, [&](int id, bool, const QString& text) {
        replies.emplace_back(id, text.toStdString());
    });
    QObject::connect(&bridge, &CommandBridge::shelved,
                     [&](int id, double call) { shelved.emplace_back(id, call); });
    for (int id = 1; id <= 3; ++id) bridge.invoke(id, "day_view", "{}");
    ASSERT_EQ(sent.size(), 3u);

    const QByteArray big = "[\"" + QByteArray(ReplyShelf::kShelvedBytes, 'x') + "\u00e9\"]";
    bridge.answer(sent[0], true, big);
    bridge.answer(sent[1], false, QByteArray("No " + QByteArray(ReplyShelf::kShelvedBytes, 'y')));
    bridge.answer(sent[2], true, "{\"day\":1}");
    ASSERT_EQ(shelved.size(), 1u);
    EXPECT_EQ(shelved[0].first, 1);
    const auto call = static_cast<uint64_t>(shelved[0].second);
    EXPECT_EQ(shelf->take(call), big);
    EXPECT_EQ(shelf->take(call), std::nullopt) << "given out once";
    ASSERT_EQ(replies.size(), 2u) << "the refusal and the small reply";
    EXPECT_EQ(replies[1], std::make_pair(3, std::string("{\"day\":1}")));

    // Replies never fetched do not pile up: the oldest go.
    for (uint64_t c = 100; c < 100 + ReplyShelf::kMostShelved + 2; ++c) shelf->put(c, "[]");
    EXPECT_EQ(shelf->take(100), std::nullopt);
    EXPECT_EQ(shelf->take(101), std::nullopt);
    EXPECT_EQ(shelf->take(102), QByteArray("[]"));
}

// A message may carry a text of any bytes after its line; it arrives whole
// and in order however the bytes are cut on the way. A length that cannot be
// right ends the connection, since nothing after it can be found.
TEST(ShellParts, MessagesCarryTheirTextWholeAcrossTheSocket) {
    app();
    QTemporaryDir dir;
    QLocalServer server;
    ASSERT_TRUE(server.listen(dir.filePath("s")));
    QLocalSocket writer;
    writer.connectToServer(server.fullServerName());
    ASSERT_TRUE(pump_until([&] { return server.hasPendingConnections(); }));
    MessageSocket reader(server.nextPendingConnection());
    std::vector<std::pair<nlohmann::json, QByteArray>> got;
    bool closed = false;
    reader.on_message(
        [&](const nlohmann::json& m, const QByteArray& text) { got.emplace_back(m, text); });
    reader.on_closed([&] { closed = true; });

    // The text as a program's reply holds it: quotes, a line break, UTF-8.
    std::string text = "{\"t\":\"a \\\"b\\\"\\n\u00e9\"}\n";
    while (text.size() < 300 * 1024) text += text;
    const std::string head =
        "{\"reply\":7,\"ok\":true,\"+textBytes\":" + std::to_string(text.size()) + "}\n";
    const std::string all = "{\"do\":\"show\"}\n" + head + text + "{\"do\":\"status\"}\n";
    // Cut inside the head, inside the text and right after it.
    size_t from = 0;
    for (const size_t cut :
         {size_t{20}, head.size() / 2 + 14, all.size() / 2, all.size() - 18, all.size()}) {
        writer.write(all.data() + from, static_cast<qint64>(cut - from));
        writer.flush();
        from = cut;
        pump_until([] { return false; }, std::chrono::milliseconds(30));
    }
    ASSERT_TRUE(pump_until([&] { return got.size() == 3; }));
    EXPECT_EQ(got[0].first, nlohmann::json({{"do", "show"}}));
    EXPECT_EQ(got[1].first, nlohmann::json({{"reply", 7}, {"ok", true}}))
        << "the length is not a key of the message";
    EXPECT_EQ(got[1].second.toStdString(), text);
    EXPECT_TRUE(got[2].second.isEmpty());

    // MessageSocket's own sending makes the same.
    auto* pipe = new QLocalSocket();
    pipe->connectToServer(server.fullServerName());
    ASSERT_TRUE(pump_until([&] { return server.hasPendingConnections(); }));
    MessageSocket sender(server.nextPendingConnection());
    MessageSocket receiver(pipe);
    std::vector<std::pair<nlohmann::json, QByteArray>> round;
    receiver.on_message(
        [&](const nlohmann::json& m, const QByteArray& t) { round.emplace_back(m, t); });
    sender.send({{"reply", 8}, {"ok", false}}, "Not now.");
    sender.send({{"do", "quit"}});
    ASSERT_TRUE(pump_until([&] { return round.size() == 2; }));
    EXPECT_EQ(round[0].second, QByteArray("Not now."));
    EXPECT_EQ(round[1].first, nlohmann::json({{"do", "quit"}}));

    writer.write("{\"reply\":9,\"+textBytes\":\"lots\"}\n{\"do\":\"show\"}\n");
    writer.flush();
    EXPECT_TRUE(pump_until([&] { return closed; }));
    EXPECT_EQ(got.size(), 3u) << "nothing after a broken length is read";
}

TEST(ShellParts, TrayShowsTextsAsWrittenAndTakesChangesFromAnyThread) {
    app();
    std::vector<std::string> chosen;
    Tray tray([&](std::string_view id) { chosen.emplace_back(id); });
    ASSERT_NE(tray.action("status"), nullptr);
    EXPECT_EQ(tray.action("status")->text(), "Starting");
    EXPECT_FALSE(tray.action("status")->isEnabled());
    EXPECT_TRUE(tray.action("resume")->isEnabled());

    const DayStatus paused{.consented = true,
                           .paused_until = 1,
                           .running = false,
                           .noted_secs_today = 3600,
                           .needs_sign_in = false,
                           .problem = {}};
    std::thread([&] {
        tray.apply(tray_update_for(paused, "Your business can see you are on: Smith & Co"));
    }).join();
    ASSERT_TRUE(pump_until([&] { return tray.action("status")->text() != "Starting"; }));
    EXPECT_EQ(tray.action("status")->text(), "Paused, 1h 0m today");
    EXPECT_EQ(tray.action("live")->text(), "Your business can see you are on: Smith && Co");
    EXPECT_TRUE(tray.action("resume")->isEnabled());
    EXPECT_TRUE(tray.action("pause-1hour")->isEnabled());

    tray.apply(tray_update_for(DayStatus{}, ""));
    ASSERT_TRUE(pump_until([&] { return !tray.action("resume")->isEnabled(); }));
    EXPECT_FALSE(tray.action("pause-10min")->isEnabled());

    tray.action("pause-tomorrow")->trigger();  // disabled without consent: nothing
    tray.action("open")->trigger();
    tray.action("quit")->trigger();
    EXPECT_EQ(chosen, (std::vector<std::string>{"open", "quit"}));
}

namespace {

double luminance(QColor c) {
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The contrast of an item's text as drawn: its most distinct pixel against
// the menu's colour at the item's left edge.
double drawn_contrast(const QImage& menu, const QRect& item) {
    const double ground = luminance(menu.pixelColor(item.left() + 2, item.center().y()));
    double best = 1;
    for (int y = item.top(); y <= item.bottom(); ++y) {
        for (int x = item.left(); x <= item.right(); ++x) {
            const double l = luminance(menu.pixelColor(x, y));
            best = std::max(best, (std::max(l, ground) + 0.05) / (std::min(l, ground) + 0.05));
        }
    }
    return best;
}

}  // namespace

// The two lines that say how the day stands are not choices, yet readable
// (4.5:1 at least) on the light menu and on the dark one, which is dark.
TEST(ShellParts, TrayMenuIsReadableInBothSchemes) {
    app();
    Tray tray([](std::string_view) {});
    const DayStatus running{.consented = true,
                            .paused_until = 0,
                            .running = true,
                            .noted_secs_today = 3840,
                            .needs_sign_in = false,
                            .problem = {}};
    tray.apply(tray_update_for(running, "Your business can see you are on: Smith & Co"));
    QMenu* menu = tray.menu();
    for (bool dark : {false, true}) {
        tray.set_dark(dark);
        menu->adjustSize();
        const QImage drawn = menu->grab().toImage();
        const double ground = luminance(drawn.pixelColor(drawn.width() / 2, 3));
        EXPECT_EQ(ground < 0.2, dark) << "the menu's colour, dark: " << dark;
        for (const char* id : {"status", "live"}) {
            QAction* line = tray.action(id);
            EXPECT_FALSE(line->isEnabled()) << id << " is no choice";
            const QRect at = menu->actionGeometry(line);
            ASSERT_TRUE(at.isValid() && drawn.rect().contains(at)) << id;
            EXPECT_GE(drawn_contrast(drawn, at), 4.5) << id << ", dark: " << dark;
        }
    }
}

// 10,000 flips from the watcher's thread reach the user interface as a few
// changes, about one a gap, and the last one holds.
TEST(ShellParts, LookFollowerAbsorbsAStorm) {
    app();
    struct Quiet : DesktopLookWatcher {
        DesktopLook current() const override { return {}; }
        bool wait_settled(std::chrono::milliseconds) override { return true; }
    };
    LookFollower::Changed tell;
    std::vector<bool> applied;
    LookFollower follower([&](bool dark) { applied.push_back(dark); },
                          [&](LookFollower::Changed changed) {
                              tell = std::move(changed);
                              return std::make_unique<Quiet>();
                          });
    follower.apply_current(std::chrono::milliseconds(0));
    ASSERT_EQ(applied, std::vector<bool>{false});

    const auto began = std::chrono::steady_clock::now();
    std::atomic<bool> told{false};
    std::thread storm([&] {
        // Spread over a second or so, as a flood over the bus comes, so
        // that the user-interface thread runs many times meanwhile, and
        // paused at odd counts, so that either scheme is the latest then.
        for (int i = 1; i <= 10000; ++i) {
            tell(DesktopLook{.dark = i % 2 == 1, .icon_theme = {}});
            if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        tell(DesktopLook{.dark = true, .icon_theme = {}});
        told = true;
    });
    const bool settled = pump_until([&] { return told && applied.back(); });
    storm.join();
    ASSERT_TRUE(settled);
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_LE(applied.size(), 3 + static_cast<size_t>(took / std::chrono::milliseconds(100)))
        << "changes applied in " << std::chrono::duration<double>(took).count() << " s";
}

TEST(ShellParts, PageFilesCarryTheirExactTypes) {
    struct Case {
        const char* path;
        const char* type;
    };
    for (auto c : {Case{"/index.html", "text/html"}, Case{"/assets/index.js", "text/javascript"},
                   Case{"/assets/index.css", "text/css"}, Case{"/assets/cafe.webp", "image/webp"},
                   Case{"/assets/logo.SVG", "image/svg+xml"}, Case{"/a.png", "image/png"},
                   Case{"/notes", "application/octet-stream"}}) {
        EXPECT_EQ(page_mime_type(c.path).toStdString(), c.type) << c.path;
    }
}

TEST(ShellParts, PagesCarryTheContentPolicyFirstInTheirHead) {
    const std::string meta =
        std::string("<meta http-equiv=\"Content-Security-Policy\" content=\"") + kContentPolicy +
        "\">";
    struct Case {
        const char* html;
        std::string served;
    };
    for (const Case& c : {
             Case{"<html><head><title>t</title><script src=\"/a.js\"></script></head></html>",
                  "<html><head>" + meta +
                      "<title>t</title><script src=\"/a.js\"></script></head></html>"},
             Case{"<HTML><HEAD lang=\"en\">\n<meta charset=\"UTF-8\"></HEAD>",
                  "<HTML><HEAD lang=\"en\">" + meta + "\n<meta charset=\"UTF-8\"></HEAD>"},
             Case{"<header>no head</header>", meta + "<header>no head</header>"},
             Case{"", meta},
         }) {
        EXPECT_EQ(with_content_policy(c.html).toStdString(), c.served) << c.html;
    }
    for (const char* allowed : {"script-src 'self'", "style-src 'self'", "img-src 'self' data:",
                                "connect-src 'self'", "default-src 'none'"}) {
        EXPECT_NE(std::string(kContentPolicy).find(allowed), std::string::npos) << allowed;
    }
}

namespace {

// XDG_RUNTIME_DIR as `value` (unset when null) while it lives.
struct RuntimeFolder {
    std::optional<std::string> saved;
    explicit RuntimeFolder(const char* value) {
        if (const char* was = std::getenv("XDG_RUNTIME_DIR")) saved = was;
        set(value);
    }
    ~RuntimeFolder() { set(saved ? saved->c_str() : nullptr); }
    static void set(const char* value) {
        if (value) {
            ::setenv("XDG_RUNTIME_DIR", value, 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }
};

unsigned mode_of(const std::filesystem::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 0777;
}

bool own_private_folder(const std::filesystem::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0777) == 0700;
}

// A data folder too deep for a socket's address, no runtime folder, and a
// stand-in for /tmp: the socket folder is a short one there.
struct ShortPlaces {
    tidemark::testing::TempDir dir;
    std::filesystem::path data = dir.path() / std::string(100, 'd');
    std::filesystem::path base = dir.path() / "tmp";
    std::string fixed_name = "com.marrowfen.tidemark-" + std::to_string(::geteuid());
    std::filesystem::path fixed = base / fixed_name;
    std::filesystem::path record = data / "socket-folder";
    RuntimeFolder runtime{nullptr};

    ShortPlaces() {
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(base);
    }

    // A folder of this user's own beside the fixed name, as a start makes
    // when the fixed name is taken.
    std::filesystem::path fresh() const {
        std::string name = fixed.string() + "-XXXXXX";
        return ::mkdtemp(name.data()) ? std::filesystem::path(name) : std::filesystem::path();
    }

    // The folders beside the fixed name, as starts have left them.
    size_t fresh_folders() const {
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(base)) {
            count += entry.path().filename().string().starts_with(fixed_name + "-");
        }
        return count;
    }

    std::string recorded() const {
        std::ifstream in(record);
        std::string line;
        std::getline(in, line);
        return line;
    }
};

}  // namespace

// The socket folder is one only this user can reach; a place someone else
// holds, or a link, is passed over for the data folder's own.
TEST(ShellParts, SocketFolderIsPrivateAndNeverAnotherUsers) {
    tidemark::testing::TempDir dir;
    const auto data = dir.path() / "data";
    std::filesystem::create_directories(data);
    const auto runtime = dir.path() / "runtime";
    const auto ours = runtime / "com.marrowfen.tidemark";
    std::filesystem::create_directories(runtime);
    RuntimeFolder runtime_folder(runtime.c_str());

    auto folder = private_socket_folder(data);
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, ours);
    EXPECT_EQ(mode_of(ours), 0700u);
    // A loose folder of ours is tightened, whoever it let in.
    for (const unsigned loose : {0777u, 0750u, 0705u}) {
        ASSERT_EQ(::chmod(ours.c_str(), loose), 0);
        EXPECT_EQ(private_socket_folder(data), ours);
        EXPECT_EQ(mode_of(ours), 0700u) << std::oct << loose;
    }

    std::filesystem::remove(ours);
    std::filesystem::create_directory_symlink(dir.path(), ours);
    EXPECT_EQ(private_socket_folder(data), data / "run") << "a link is never followed";
    EXPECT_EQ(mode_of(data / "run"), 0700u);
    std::filesystem::remove(ours);

    RuntimeFolder::set("relative/path");
    EXPECT_EQ(private_socket_folder(data), data / "run");
    RuntimeFolder::set((dir.path() / std::string(120, 'r')).c_str());
    EXPECT_EQ(private_socket_folder(data), data / "run") << "too long for a socket's address";

    if (::geteuid() == 0) {
        RuntimeFolder::set(runtime.c_str());
        std::filesystem::create_directory(ours);
        ASSERT_EQ(::chown(ours.c_str(), 65534, 65534), 0);
        EXPECT_EQ(private_socket_folder(data), data / "run")
            << "another user's folder is passed over";
    }
}

// A data folder too deep for a socket's address still gets a private
// folder, a short one of this user's own. Another account that takes its
// fixed name first (a link, here) stops nothing: a folder of a new name is
// made, nothing is written through the link, and the next start finds the
// same folder again, as long as it is still this user's own. When no place
// can be had, the sentence says why each would not do.
TEST(ShellParts, ADeepDataFolderFallsBackToAShortSocketFolder) {
    ShortPlaces places;
    const auto& [dir, data, base, fixed_name, fallback, record, runtime] = places;

    auto folder = private_socket_folder(data, base);
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, fallback);
    EXPECT_TRUE(own_private_folder(fallback));
    EXPECT_FALSE(std::filesystem::exists(data / "run"));

    std::filesystem::remove(fallback);
    const auto theirs = dir.path() / "theirs";
    std::filesystem::create_directories(theirs);
    std::filesystem::create_directory_symlink(theirs, fallback);
    folder = private_socket_folder(data, base);
    ASSERT_TRUE(folder) << folder.error();
    const auto fresh = *folder;
    EXPECT_EQ(fresh.parent_path(), base);
    EXPECT_TRUE(fresh.filename().string().starts_with(fixed_name + "-")) << fresh;
    EXPECT_TRUE(own_private_folder(fresh));
    EXPECT_TRUE(std::filesystem::is_symlink(fallback));
    EXPECT_TRUE(std::filesystem::is_empty(theirs));
    EXPECT_EQ(private_socket_folder(data, base), fresh) << "found again at the next start";

    // A recorded folder that is no longer this user's own is passed over too.
    std::filesystem::remove(fresh);
    std::filesystem::create_directory_symlink(theirs, fresh);
    folder = private_socket_folder(data, base);
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_NE(*folder, fresh);
    EXPECT_NE(*folder, fallback);
    EXPECT_TRUE(own_private_folder(*folder));
    EXPECT_TRUE(std::filesystem::is_empty(theirs));
    EXPECT_EQ(private_socket_folder(data, base), *folder);

    const auto missing = dir.path() / "missing";
    folder = private_socket_folder(data, missing);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(),
              "The program found no private folder for its sockets: " + (data / "run").string() +
                  " is too long a path for a socket's address; " + (missing / fixed_name).string() +
                  " is not a folder of this user's own, and no folder of a new "
                  "name could be made beside it.");
}

// The record of the folder of a new name is taken only from a plain file
// in its place; anything else there (a FIFO, with or without a writer, or
// a link) holds up nothing and names no folder, and the fixed name serves.
TEST(ShellParts, ASocketFolderRecordThatIsNoPlainFileIsPassedOver) {
    struct Case {
        const char* what;
        // Puts the record naming `named` at `record`; an open file the
        // test keeps until the start is over, or -1.
        std::function<int(const std::filesystem::path& record, const std::string& named)> put;
        bool used;
    };
    const auto write_file = [](const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file) << text << "\n";
    };
    const Case cases[] = {
        {"a plain file",
         [&](const auto& record, const auto& named) {
             write_file(record, named);
             return -1;
         },
         true},
        {"a FIFO no one writes to",
         [](const auto& record, const auto&) {
             return ::mkfifo(record.c_str(), 0600) == 0 ? -1 : -2;
         },
         false},
        {"a FIFO holding the name",
         [](const auto& record, const auto& named) {
             // Held open for reading, so that what was written stays in it
             // once its writer is gone.
             if (::mkfifo(record.c_str(), 0600) != 0) return -2;
             const int holder = ::open(record.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             const int writer = ::open(record.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
             const std::string text = named + "\n";
             const bool written =
                 writer >= 0 && ::write(writer, text.data(), text.size()) == ssize_t(text.size());
             if (writer >= 0) ::close(writer);
             return holder >= 0 && written ? holder : -2;
         },
         false},
        {"a link to a plain file",
         [&](const auto& record, const auto& named) {
             write_file(record.string() + "-target", named);
             std::filesystem::create_symlink(record.string() + "-target", record);
             return -1;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShortPlaces places;
        const auto named = places.fresh();
        const int kept = c.put(places.record, named.string());
        ASSERT_NE(kept, -2) << std::strerror(errno);
        // A start that waits on the FIFO fails the test rather than hang it.
        auto start = std::async(std::launch::async,
                                [&] { return private_socket_folder(places.data, places.base); });
        if (start.wait_for(10s) == std::future_status::timeout) {
            ADD_FAILURE() << "the start waits on the record";
            const int unblock = ::open(places.record.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (unblock >= 0) ::close(unblock);
        }
        const auto folder = start.get();
        if (kept >= 0) ::close(kept);
        EXPECT_EQ(folder, c.used ? named : places.fixed);
    }
}

// Two starts at once that both find the fixed name taken each make a folder
// of a new name; the first to record its folder keeps it, and the other
// removes its own and takes that one, so they meet and /tmp keeps one.
TEST(ShellParts, AStartThatLosesTheRaceForTheRecordUsesTheWinnersFolder) {
    ShortPlaces places;
    const auto first = places.fresh(), second = places.fresh();
    ASSERT_EQ(places.fresh_folders(), 2u);
    EXPECT_EQ(record_socket_folder(places.data, places.base, first), first);
    EXPECT_EQ(record_socket_folder(places.data, places.base, second), first);
    EXPECT_EQ(places.recorded(), first.string());
    EXPECT_EQ(places.fresh_folders(), 1u);
    EXPECT_TRUE(own_private_folder(first));
    EXPECT_FALSE(std::filesystem::exists(second));
    // Nothing but the record is left in the data folder.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(places.data))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST(ShellParts, HiddenFlagCountsOnlyAsWritten) {
    struct Case {
        std::vector<std::string> args;
        bool hidden;
    };
    for (auto c : std::vector<Case>{{{"tidemark"}, false},
                                    {{"tidemark", "--hidden"}, true},
                                    {{"tidemark", "-x", "--hidden"}, true},
                                    {{"tidemark", "--HIDDEN"}, false},
                                    {{"tidemark", "--hidden=1"}, false},
                                    {{"tidemark", "--hidde\xff"}, false}}) {
        std::vector<char*> argv;
        for (auto& a : c.args) argv.push_back(a.data());
        EXPECT_EQ(has_hidden_flag(static_cast<int>(argv.size()), argv.data()), c.hidden);
    }
}
