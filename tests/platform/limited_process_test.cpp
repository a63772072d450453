// A limited child's endings as the caller gets them: how it ended, its code
// or signal, what it wrote (only when it ended by itself) and the processor
// time it used.
#include "platform/limited_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "support/script_program.hpp"

namespace tidemark {

// An ending by name in a failed check's message.
void PrintTo(LimitedRun::End end, std::ostream* out) {
    constexpr const char* kNames[] = {"Exited", "Killed", "OverTime", "OverOutput", "NotStarted"};
    *out << kNames[static_cast<int>(end)];
}

namespace {

namespace fs = std::filesystem;
using End = LimitedRun::End;
using std::chrono::milliseconds;

TEST(LimitedProcess, EachEndingIsGivenAsItWas) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("limited-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const ProcessLimits limits{.time = milliseconds(1000), .address_space = 0, .output = 64 * 1024};
    struct Case {
        const char* what;
        std::string body;  // empty: no such program
        End end;
        int code = 0;
        int signal = 0;
        std::string output = {};
    };
    const Case cases[] = {
        {"echoes its input", "cat", End::Exited, 0, 0, "the input"},
        {"ends with a code", "echo partial; exit 3", End::Exited, 3, 0, "partial\n"},
        // The code a failed start also gives in a shell: here the program ran.
        {"ends with the code 127", "exit 127", End::Exited, 127},
        {"floods its output", "exec yes", End::OverOutput},
        {"sleeps", "exec sleep 30", End::OverTime},
        {"closes its output and lingers", "exec >&-; exec sleep 30", End::OverTime},
        {"crashes", "kill -SEGV $$", End::Killed, 0, SIGSEGV},
        {"is not there", "", End::NotStarted},
    };
    const std::string input = "the input";
    for (const Case& c : cases) {
        const fs::path program = dir / "child";
        fs::remove(program);
        if (!c.body.empty()) testing::write_script_program(program, c.body);
        const auto started = std::chrono::steady_clock::now();
        const LimitedRun run = run_limited(
            program.string(), {},
            std::span(reinterpret_cast<const uint8_t*>(input.data()), input.size()), limits);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(run.end, c.end) << c.what;
        EXPECT_EQ(run.code, c.code) << c.what;
        EXPECT_EQ(run.signal, c.signal) << c.what;
        EXPECT_EQ(std::string(run.output.begin(), run.output.end()), c.output) << c.what;
        // The wall limit plus the reaping, however the child ended.
        EXPECT_LT(took, limits.time + milliseconds(1000)) << c.what;
        if (c.end == End::NotStarted) {
            EXPECT_EQ(run.cpu.count(), 0) << c.what;
        } else if (c.end == End::OverTime) {
            // Waiting uses next to no processor time.
            EXPECT_LT(run.cpu * 2, limits.time) << c.what;
        }
    }
    fs::remove_all(dir);
}

// The processor time is the child's own, not the wall time it was given:
// one that spins for its whole time has used far more of it than one that
// sleeps.
TEST(LimitedProcess, AChildThatSpinsHasUsedTheProcessor) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("spins-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path program = testing::write_script_program(dir / "child", "while :; do :; done");
    const LimitedRun run =
        run_limited(program.string(), {}, {},
                    ProcessLimits{.time = milliseconds(300), .address_space = 0, .output = 1024});
    EXPECT_EQ(run.end, End::OverTime);
    EXPECT_GT(run.cpu, std::chrono::microseconds(0));
    fs::remove_all(dir);
}

// Each step on its own: a child dropped before it is reaped is killed and
// reaped with it, leaving no process behind.
TEST(LimitedProcess, ADroppedChildIsKilledAndReaped) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("dropped-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path program = testing::write_script_program(dir / "child", "echo $$; exec sleep 30");
    pid_t pid = 0;
    {
        auto child = LimitedChild::spawn(
            program.string(), {},
            ProcessLimits{.time = milliseconds(2000), .address_space = 0, .output = 64});
        ASSERT_TRUE(child.has_value());
        std::vector<uint8_t> output;
        EXPECT_EQ(child->pump({}, LimitedChild::Clock::now() + milliseconds(300), 64, output),
                  LimitedChild::Pumped::OverTime);
        pid = std::stoi(std::string(output.begin(), output.end()));
    }
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0) << "the child is still there";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tidemark
