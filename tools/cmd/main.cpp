// tidemark-cmd: runs command scripts against a data folder, the way the
// window's bridge runs the page's calls.
//
//   tidemark-cmd --data-dir DIR [--no-sign-in]  < script
//
// Each input line is one of
//   NAME<TAB>JSON      run command NAME with those arguments (no tab: {})
//   @now SECONDS       fix the clock for everything after it
//   @offset SECONDS    fix the local UTC offset, seconds east of UTC
//   @observe JSON      hand one foreground sample {"program", "title",
//                      "location" (text or null), "idle"} to the engine at
//                      the clock, after the client-hint lookup, as a tick does
//   @flush             store the stretch being tracked, up to the clock
//   @session JSON      store a sign-in {"token", "email", "orgs": [[id, name],
//                      ...], "orgId"} as signing in does, the token sealed
//                      for this user, so that a data folder can be prepared
//                      for a program that requires one
// and answers one output line: "ok<TAB>" and the reply's JSON or "refused<TAB>"
// and the sentence; a directive answers "ok". Empty lines and lines starting
// with "#" are skipped. Without @now and @offset the real clock and offset
// are used.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "base/heap.hpp"
#include "base/json.hpp"
#include "base/settings_int.hpp"
#include "capture/client_hints.hpp"
#include "capture/foreground.hpp"
#include "commands/app_state.hpp"
#include "commands/dispatch.hpp"
#include "engine/engine.hpp"
#include "engine/engine_ticks.hpp"
#include "platform/token_protection.hpp"

using namespace tidemark;

namespace {

// A clock that reads the system until a script fixes it.
struct ScriptClock {
    std::atomic<bool> now_fixed{false};
    std::atomic<int64_t> now{0};
    std::atomic<bool> offset_fixed{false};
    std::atomic<int64_t> offset{0};
};

CommandClock script_clock(std::shared_ptr<ScriptClock> fixed) {
    CommandClock system = system_command_clock();
    return {
        [fixed, system] { return fixed->now_fixed ? fixed->now.load() : system.now(); },
        [fixed, system](int64_t t) {
            return fixed->offset_fixed ? fixed->offset.load() : system.utc_offset(t);
        },
    };
}

void write_line(std::string_view status, std::string_view text) {
    std::string line;
    line.reserve(status.size() + text.size() + 2);
    line.append(status).append("\t").append(text).append("\n");
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void write_answer(const CommandAnswer& answer) {
    write_line(answer.ok ? "ok" : "refused", answer.text);
}

CommandAnswer run_command(const CommandState& state, std::string_view line) {
    size_t tab = line.find('\t');
    std::string_view name = line.substr(0, tab);
    CommandArgs args = tab == std::string_view::npos ? CommandArgs(nlohmann::json::object())
                                                     : CommandArgs::from_text(line.substr(tab + 1));
    // Commands that a window runs off its message thread are simply waited for.
    return dispatch_command(state, name, args);
}

// The sample of an @observe line, or nothing when it is not one.
std::optional<ForegroundSample> read_sample(std::string_view text, int64_t now) {
    auto json = parse_json(text);
    if (!json || !json->is_object()) return std::nullopt;
    auto program = json->find("program");
    auto title = json->find("title");
    auto location = json->find("location");
    auto idle = json->find("idle");
    if (program == json->end() || !program->is_string() || title == json->end() ||
        !title->is_string() || idle == json->end() || !idle->is_number_unsigned()) {
        return std::nullopt;
    }
    ForegroundSample sample;
    sample.program = program->get<std::string>();
    sample.title = title->get<std::string>();
    if (location != json->end() && !location->is_null()) {
        if (!location->is_string()) return std::nullopt;
        sample.location = location->get<std::string>();
    }
    sample.time = now;
    sample.idle_secs = idle->get<uint64_t>();
    return sample;
}

// The client a hint file names for the sample, found as the tick finds it.
std::optional<int64_t> hint_for(EngineTicks& engine, const ForegroundSample& sample) {
    auto folder = hints_folder([](const char* name) -> const char* { return std::getenv(name); });
    if (!folder) return std::nullopt;
    auto clients = engine.hint_clients();
    if (!clients) return std::nullopt;
    return find_client_hint(
        *folder, sample.program, sample.title, *clients,
        std::chrono::system_clock::time_point(std::chrono::seconds(sample.time)));
}

CommandAnswer engine_answer(const std::expected<void, std::string>& done) {
    return done ? CommandAnswer{true, ""} : CommandAnswer{false, done.error()};
}

CommandAnswer store_session(Engine& engine, std::string_view text) {
    const CommandAnswer refused{false,
                                "@session needs {\"token\", \"email\", \"orgs\", \"orgId\"}"};
    auto json = parse_json(text);
    if (!json || !json->is_object()) return refused;
    const auto token = json->find("token");
    const auto email = json->find("email");
    const auto orgs = json->find("orgs");
    const auto org_id = json->find("orgId");
    if (token == json->end() || !token->is_string() || email == json->end() ||
        !email->is_string() || orgs == json->end() || !orgs->is_array() || org_id == json->end() ||
        !org_id->is_string()) {
        return refused;
    }
    auto sealed = protect_secret(user_token_protection(), token->get<std::string>());
    if (!sealed) return {false, sealed.error()};
    return engine_answer(engine.save_session(*sealed, email->get<std::string>(),
                                             parse_session_orgs(orgs->dump()),
                                             org_id->get<std::string>()));
}

CommandAnswer run_directive(const CommandState& state, ScriptClock& clock, std::string_view line) {
    size_t space = line.find(' ');
    std::string_view word = line.substr(0, space);
    std::string_view rest = space == std::string_view::npos ? "" : line.substr(space + 1);
    if (word == "@now" || word == "@offset") {
        auto secs = parse_setting_int(rest);
        if (!secs) return {false, std::string(word) + " needs a whole number of seconds"};
        if (word == "@now") {
            clock.now = *secs;
            clock.now_fixed = true;
        } else {
            clock.offset = *secs;
            clock.offset_fixed = true;
        }
        return {true, ""};
    }
    if (word == "@observe") {
        auto sample = read_sample(rest, now_secs(state.clock));
        if (!sample) {
            return {false, "@observe needs {\"program\", \"title\", \"location\", \"idle\"}"};
        }
        EngineTicks ticks(state.engine);
        return engine_answer(ticks.observe(*sample, hint_for(ticks, *sample)));
    }
    if (word == "@flush")
        return engine_answer(state.engine->flush_open_session(now_secs(state.clock)));
    if (word == "@session") return store_session(*state.engine, rest);
    return {false, "Unknown directive " + std::string(word)};
}

int usage() {
    std::fputs("usage: tidemark-cmd --data-dir DIR [--no-sign-in] < script\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    tidemark::keep_heap_pad();
    AppOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--data-dir" && i + 1 < argc) {
            options.data_dir = argv[++i];
        } else if (arg == "--no-sign-in") {
            options.require_sign_in = false;
        } else {
            return usage();
        }
    }
    if (options.data_dir.empty()) return usage();
    // No program: consent here registers nothing to start at login; only
    // the program itself does that.

    auto opened = open_app_state(options);
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().c_str());
        return 1;
    }
    CommandState& state = **opened;
    auto clock = std::make_shared<ScriptClock>();
    state.clock = script_clock(clock);

    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        CommandAnswer answer =
            line.front() == '@' ? run_directive(state, *clock, line) : run_command(state, line);
        if (answer.ok && line.front() == '@') {
            std::fputs("ok\n", stdout);
            std::fflush(stdout);
        } else {
            write_answer(answer);
        }
    }
    return 0;
}
