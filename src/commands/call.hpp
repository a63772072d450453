// What a command body sees of its call: the shared state, the arguments and
// the clock. Used only by the command bodies and the dispatcher.
//
// Bodies are written straight down: each accessor either gives its value or
// throws Refusal, which the dispatcher turns into the call's refusal. The
// exception never leaves the commands library. A body takes the shared state
// it needs before it reads any argument.
#pragma once

#include <atomic>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/args.hpp"
#include "commands/clock.hpp"
#include "online/browser_opener.hpp"

namespace tidemark {

struct CommandState;
class Engine;
class Autostart;
class WindowControl;
class ApiTransport;
namespace update {
class Updater;
}

// A refusal sentence on its way to the caller.
struct Refusal {
    std::string sentence;
};

// The value, or the refusal of its sentence.
template <typename T>
T take(std::expected<T, std::string> result) {
    if (!result) throw Refusal{std::move(result.error())};
    return std::move(*result);
}
inline void take(std::expected<void, std::string> result) {
    if (!result) throw Refusal{std::move(result.error())};
}

class Call {
  public:
    Call(const CommandState& state, std::string_view name, const CommandArgs& args)
        : state_(state), name_(name), args_(args) {}

    std::string_view name() const { return name_; }

    // Shared state; refused when the program did not register it.
    Engine& engine() const;
    // The start-at-login service, or nothing when the program has none.
    Autostart* autostart() const;
    // The program's window, or nothing when there is none.
    WindowControl* window() const;
    // The business server's client; refused when the program did not register it.
    ApiTransport& api() const;
    // The updater, or nothing when this copy does not update itself.
    update::Updater* updater() const;
    // The flag that stops a waiting browser sign-in; refused when the
    // program did not register it.
    std::atomic<bool>& sso_cancel() const;
    // How to open the user's browser: the program's chosen opener, else the
    // desktop's own.
    BrowserOpener browser() const;

    int64_t integer(std::string_view key) const { return take(read_integer(args_, name_, key)); }
    std::optional<int64_t> optional_integer(std::string_view key) const {
        return take(read_optional_integer(args_, name_, key));
    }
    std::string text(std::string_view key) const { return take(read_text(args_, name_, key)); }
    std::optional<std::string> optional_text(std::string_view key) const {
        return take(read_optional_text(args_, name_, key));
    }
    bool on_off(std::string_view key) const { return take(read_switch(args_, name_, key)); }
    std::vector<Range> ranges(std::string_view key) const {
        return take(read_ranges(args_, name_, key));
    }
    Rule rule(std::string_view key) const { return take(read_rule_arg(args_, name_, key)); }

    // The clock, read afresh on every call.
    int64_t now() const;
    // The offset in force at `t`, read afresh.
    int64_t offset_at(int64_t t) const;
    // The offset in force now, read afresh: the one a day the page names is
    // seen at when its rules are matched.
    int64_t offset() const;
    // The time, the offset and the day, afresh.
    Today today() const;

  private:
    const CommandState& state_;
    std::string_view name_;
    const CommandArgs& args_;
};

// A command body: the reply's JSON text.
using CommandBody = std::string (*)(const Call& call);

}  // namespace tidemark
