// The shell's pieces inside one process, on Qt's offscreen platform.
#include <QAction>
#include <QApplication>
#include <QThread>

#include <atomic>
#include <future>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "shell/event_pump.hpp"

#include "shell/command_bridge.hpp"
#include "shell/page_scheme.hpp"
#include "shell/shell_app.hpp"
#include "shell/tray.hpp"

using namespace tidemark;
using namespace tidemark::shell;

using tidemark::testing::pump_until;

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "test_shell";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}


// Notes where and in which order commands run; "slow" is a task that waits
// until it is let go, as a browser sign-in waits for the user.
struct RecordingRunner : CommandRunner {
    std::mutex mutex;
    std::vector<std::string> ran;
    std::vector<bool> on_gui_thread;
    std::atomic<int> running{0};
    std::atomic<int> most_at_once{0};
    std::promise<void> let_go;
    std::shared_future<void> released = let_go.get_future().share();

    bool is_task(std::string_view name) const override { return name == "slow"; }
    CommandAnswer run(std::string_view name, std::string_view args) override {
        if (name == "slow") {
            released.wait();
            return {true, "\"late\""};
        }
        const int now = ++running;
        int seen = most_at_once;
        while (now > seen && !most_at_once.compare_exchange_weak(seen, now)) {}
        {
            std::lock_guard lock(mutex);
            ran.emplace_back(name);
            on_gui_thread.push_back(QThread::currentThread() == app().thread());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --running;
        return {name != "refuse", std::string(name) + ":" + std::string(args)};
    }
};

}  // namespace

TEST(ShellParts, BridgeRunsCommandsInOrderOffTheWindowThread) {
    app();
    auto runner = std::make_shared<RecordingRunner>();
    CommandBridge bridge(runner);
    struct Reply { int id; bool ok; std::string text; bool on_gui; };
    std::vector<Reply> replies;
    QObject::connect(&bridge, &CommandBridge::replied, [&](int id, bool ok, const QString& text) {
        replies.push_back({id, ok, text.toStdString(), QThread::currentThread() == app().thread()});
    });

    bridge.invoke(1, "slow", "{}");
    for (int i = 2; i <= 6; ++i) bridge.invoke(i, QString("c%1").arg(i), "{\"n\":1}");
    bridge.invoke(7, "refuse", "{}");
    // Everything after the waiting task is answered while it still waits.
    ASSERT_TRUE(pump_until([&] { return replies.size() == 6; }));
    runner->let_go.set_value();
    ASSERT_TRUE(pump_until([&] { return replies.size() == 7; }));

    EXPECT_EQ(runner->ran, (std::vector<std::string>{"c2", "c3", "c4", "c5", "c6", "refuse"}));
    EXPECT_EQ(runner->most_at_once, 1);
    for (bool b : runner->on_gui_thread) EXPECT_FALSE(b);
    for (const Reply& r : replies) EXPECT_TRUE(r.on_gui) << r.id;
    // The slow task held nothing up and answered last, under its own id.
    EXPECT_EQ(replies.back().id, 1);
    EXPECT_EQ(replies.back().text, "\"late\"");
    EXPECT_EQ(replies[0].text, "c2:{\"n\":1}");
    EXPECT_EQ(replies[5].id, 7);
    EXPECT_FALSE(replies[5].ok);
}

TEST(ShellParts, TrayShowsTextsAsWrittenAndTakesChangesFromAnyThread) {
    app();
    std::vector<std::string> chosen;
    Tray tray([&](std::string_view id) { chosen.emplace_back(id); });
    ASSERT_NE(tray.action("status"), nullptr);
    EXPECT_EQ(tray.action("status")->text(), "Starting");
    EXPECT_FALSE(tray.action("status")->isEnabled());
    EXPECT_TRUE(tray.action("resume")->isEnabled());

    const DayStatus paused{.consented = true, .paused_until = 1, .running = false,
                           .noted_secs_today = 3600, .needs_sign_in = false, .problem = {}};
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

TEST(ShellParts, PageFilesCarryTheirExactTypes) {
    struct Case { const char* path; const char* type; };
    for (auto c : {Case{"/index.html", "text/html"}, Case{"/assets/index.js", "text/javascript"},
                   Case{"/assets/index.css", "text/css"}, Case{"/assets/cafe.webp", "image/webp"},
                   Case{"/assets/logo.SVG", "image/svg+xml"}, Case{"/a.png", "image/png"},
                   Case{"/notes", "application/octet-stream"}}) {
        EXPECT_EQ(page_mime_type(c.path).toStdString(), c.type) << c.path;
    }
}

TEST(ShellParts, HiddenFlagCountsOnlyAsWritten) {
    struct Case { std::vector<std::string> args; bool hidden; };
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
