#include "commands/dispatch.hpp"

#include <array>
#include <exception>

#include "commands/account_bodies.hpp"
#include "commands/bodies.hpp"
#include "commands/calendar_commands.hpp"
#include "commands/call.hpp"
#include "commands/program_commands.hpp"
#include "commands/rule_commands.hpp"
#include "commands/sso_bodies.hpp"
#include "commands/update_commands.hpp"

namespace tidemark {
namespace {

struct CommandEntry {
    std::string_view name;
    CommandMode mode;
    // Empty until the command is built; such a name is answered as unknown.
    CommandBody body;
};

constexpr CommandMode kCaller = CommandMode::caller;
constexpr CommandMode kNet = CommandMode::network;
constexpr CommandMode kTask = CommandMode::task;

constexpr std::array kCommands = {
    CommandEntry{"get_status", kCaller, commands::get_status},
    CommandEntry{"accept_consent", kCaller, commands::accept_consent},
    CommandEntry{"pause", kCaller, commands::pause},
    CommandEntry{"resume", kCaller, commands::resume},
    CommandEntry{"delete_today", kCaller, commands::delete_today},
    CommandEntry{"delete_everything", kNet, commands::delete_everything},
    CommandEntry{"now_on", kCaller, commands::now_on},
    CommandEntry{"get_reminder", kCaller, commands::get_reminder},
    CommandEntry{"set_reminder", kCaller, commands::set_reminder},
    CommandEntry{"get_welcome_back", kCaller, commands::get_welcome_back},
    CommandEntry{"set_welcome_back", kCaller, commands::set_welcome_back},
    CommandEntry{"pending_return", kCaller, commands::pending_return},
    CommandEntry{"dismiss_return", kCaller, commands::dismiss_return},
    CommandEntry{"day_view", kCaller, commands::day_view},
    CommandEntry{"assign", kCaller, commands::assign},
    CommandEntry{"clear_assignment", kCaller, commands::clear_assignment},
    CommandEntry{"delete_sessions", kCaller, commands::delete_sessions},
    CommandEntry{"recycle_bin", kCaller, commands::recycle_bin},
    CommandEntry{"restore_session", kCaller, commands::restore_session},
    CommandEntry{"empty_recycle_bin", kCaller, commands::empty_recycle_bin},
    CommandEntry{"accept_suggestions", kCaller, commands::accept_suggestions},
    CommandEntry{"confirm_day", kCaller, commands::confirm_day},
    CommandEntry{"week_view", kCaller, commands::week_view},
    CommandEntry{"block_detail", kCaller, commands::block_detail},
    CommandEntry{"set_block_note", kCaller, commands::set_block_note},
    CommandEntry{"add_time", kCaller, commands::add_time},
    CommandEntry{"add_meeting", kCaller, commands::add_meeting},
    CommandEntry{"search_days", kCaller, commands::search_days},
    CommandEntry{"list_rules", kCaller, commands::list_rules},
    CommandEntry{"delete_rule", kCaller, commands::delete_rule},
    CommandEntry{"save_rule", kCaller, commands::save_rule},
    CommandEntry{"enable_rule", kCaller, commands::enable_rule},
    CommandEntry{"move_rule", kCaller, commands::move_rule},
    CommandEntry{"preview_rule", kCaller, commands::preview_rule},
    CommandEntry{"apply_rules_to_past", kCaller, commands::apply_rules_to_past},
    CommandEntry{"suggest_rules_from_history", kCaller, commands::suggest_rules_from_history},
    CommandEntry{"export_rules", kCaller, commands::export_rules},
    CommandEntry{"import_rules", kCaller, commands::import_rules},
    CommandEntry{"set_rule_client", kCaller, commands::set_rule_client},
    CommandEntry{"propose_rules", kCaller, commands::propose_rules},
    CommandEntry{"accept_rule", kCaller, commands::accept_rule},
    CommandEntry{"clients", kNet, commands::clients},
    CommandEntry{"clients_left_out", kNet, commands::clients_left_out},
    CommandEntry{"add_client", kCaller, commands::add_client},
    CommandEntry{"create_client", kNet, commands::create_client},
    CommandEntry{"account_info", kCaller, commands::account_info},
    CommandEntry{"send_code", kNet, commands::send_code},
    CommandEntry{"verify_code", kNet, commands::verify_code},
    CommandEntry{"choose_business", kNet, commands::choose_business},
    CommandEntry{"sign_out", kNet, commands::sign_out},
    CommandEntry{"send_state", kCaller, commands::send_state},
    CommandEntry{"send_day", kNet, commands::send_day},
    CommandEntry{"send_feedback", kNet, commands::send_feedback},
    CommandEntry{"live_shared", kCaller, commands::live_shared},
    CommandEntry{"set_live_sharing", kNet, commands::set_live_sharing},
    CommandEntry{"sso_discover", kNet, commands::sso_discover},
    CommandEntry{"sso_cancel", kCaller, commands::sso_cancel},
    CommandEntry{"sso_sign_in", kTask, commands::sso_sign_in},
    CommandEntry{"calendar_status", kCaller, commands::calendar_status},
    CommandEntry{"calendar_connect", kTask, commands::calendar_connect},
    CommandEntry{"calendar_disconnect", kCaller, commands::calendar_disconnect},
    CommandEntry{"calendar_meetings", kTask, commands::calendar_meetings},
    CommandEntry{"google_status", kCaller, commands::google_status},
    CommandEntry{"google_connect", kTask, commands::google_connect},
    CommandEntry{"google_disconnect", kCaller, commands::google_disconnect},
    CommandEntry{"check_update", kTask, commands::check_update},
    CommandEntry{"install_update", kTask, commands::install_update},
    CommandEntry{"program_names", kCaller, commands::program_names},
    CommandEntry{"program_icons", kCaller, commands::program_icons},
    CommandEntry{"ignored_programs", kCaller, commands::ignored_programs},
    CommandEntry{"ignore_program", kCaller, commands::ignore_program},
    CommandEntry{"unignore_program", kCaller, commands::unignore_program},
    CommandEntry{"enter_mini", kCaller, commands::enter_mini},
    CommandEntry{"exit_mini", kCaller, commands::exit_mini},
};
static_assert(kCommands.size() == 74);

// Every command name is 5 to 26 bytes long, so other lengths are unknown
// without comparing.
constexpr size_t kShortestName = 5;
constexpr size_t kLongestName = 26;

const CommandEntry* find_command(std::string_view name) {
    if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
    for (const auto& entry : kCommands) {
        if (entry.name == name) return entry.body ? &entry : nullptr;
    }
    return nullptr;
}

CommandAnswer run_guarded(const CommandEntry& entry, const CommandState& state,
                          const CommandArgs& args) {
    try {
        return {true, entry.body(Call(state, entry.name, args))};
    } catch (const Refusal& refusal) {
        return {false, refusal.sentence};
    } catch (const std::exception& e) {
        return {false, "Tidemark could not finish " + std::string(entry.name) + ": " + e.what()};
    } catch (...) {
        return {false, "Tidemark could not finish " + std::string(entry.name) + "."};
    }
}

[[noreturn]] void refuse_unmanaged(std::string_view command, std::string_view state) {
    throw Refusal{"command `" + std::string(command) + "` takes the state `" + std::string(state) +
                  "`, which is not managed"};
}

}  // namespace

std::atomic<bool>& Call::sso_cancel() const {
    if (!state_.sso_cancel) refuse_unmanaged(name_, "SsoCancel");
    return *state_.sso_cancel;
}

BrowserOpener Call::browser() const {
    return state_.browser ? state_.browser : BrowserOpener(open_in_browser);
}

Engine& Call::engine() const {
    if (!state_.engine) refuse_unmanaged(name_, "Engine");
    return *state_.engine;
}

Autostart* Call::autostart() const { return state_.autostart.get(); }

WindowControl* Call::window() const { return state_.window.get(); }

update::Updater* Call::updater() const { return state_.updater.get(); }
ApiTransport& Call::api() const {
    if (!state_.api) refuse_unmanaged(name_, "ServerApi");
    return *state_.api;
}

int64_t Call::now() const { return now_secs(state_.clock); }

int64_t Call::offset_at(int64_t t) const { return refresh_utc_offset(state_.clock, t); }

int64_t Call::offset() const { return offset_at(now()); }

Today Call::today() const { return take_today(state_.clock); }

std::optional<CommandMode> command_mode(std::string_view name) {
    const CommandEntry* entry = find_command(name);
    if (!entry) return std::nullopt;
    return entry->mode;
}

std::vector<std::string_view> command_names() {
    std::vector<std::string_view> names;
    for (const auto& entry : kCommands) {
        if (entry.body) names.push_back(entry.name);
    }
    return names;
}

CommandAnswer dispatch_command(const CommandState& state, std::string_view name,
                               const CommandArgs& args) {
    const CommandEntry* entry = find_command(name);
    if (!entry) return {false, "Command " + std::string(name) + " not found"};
    return run_guarded(*entry, state, args);
}

}  // namespace tidemark
