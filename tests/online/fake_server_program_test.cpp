#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "loopback.hpp"
#include "online/api.hpp"
#include "online/url.hpp"
#include "support/bin_dir.hpp"

extern char** environ;

using namespace tidemark;

namespace {

// The fake server as its own process; killed and reaped when the test ends.
class FakeServerProcess {
  public:
    FakeServerProcess() {
        const std::string exe =
            (tidemark::testing::built_programs_dir() / "tidemark-fake-server").string();
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (FILE* out = fdopen(fds[0], "r")) {
            char line[256] = {};
            if (std::fgets(line, sizeof line, out)) first_line_ = line;
            std::fclose(out);
        } else {
            close(fds[0]);
        }
    }
    ~FakeServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    const std::string& first_line() const { return first_line_; }

  private:
    pid_t pid_ = -1;
    std::string first_line_;
};

}  // namespace

TEST(FakeServerProgram, PrintsItsAddressTakesScriptsAndListsRequests) {
    bypass_proxies_for_loopback();
    FakeServerProcess server;
    ASSERT_TRUE(server.first_line().starts_with("http://127.0.0.1:")) << server.first_line();
    std::string base = server.first_line();
    base.pop_back();  // the newline
    auto api = build_server_api(base);
    ASSERT_TRUE(api.has_value());

    auto scripted = api->send({"/_fake/script",
                               {},
                               {},
                               nlohmann::json{{"path", "/api/v1/tidemark-app/feedback"},
                                              {"status", 503},
                                              {"body", "<html>busy</html>"},
                                              {"contentType", "text/html"}},
                               "POST"});
    ASSERT_TRUE(scripted.has_value()) << scripted.error();
    EXPECT_EQ(scripted->status, 204);

    const ApiRequest feedback{app_path("/feedback"), "tok", "k-1", nlohmann::json{{"note", "hi"}},
                              "POST"};
    auto busy = api->send(feedback);
    ASSERT_TRUE(busy.has_value()) << busy.error();
    EXPECT_EQ(busy->status, 503);
    EXPECT_TRUE(busy->body.is_null());
    auto ok = api->send(feedback);  // the script was used up
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, (nlohmann::json{{"status", "ok"}}));

    auto listed = api->send({"/_fake/requests", {}, {}, {}, "GET"});
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->body.size(), 2u);
    const nlohmann::json& first = listed->body[0];
    EXPECT_EQ(first["method"], "POST");
    EXPECT_EQ(first["path"], "/api/v1/tidemark-app/feedback");
    EXPECT_EQ(first["body"], "{\"note\":\"hi\"}");
    EXPECT_NE(std::find(first["headers"].begin(), first["headers"].end(),
                        nlohmann::json{"Idempotency-Key", "k-1"}),
              first["headers"].end());
}
