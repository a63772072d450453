// The Engine: the one object through which every thread reaches tracked
// time. It owns the Store, the stretch being tracked and the tracking values
// behind a single mutex.
//
// Locking: every public operation first checks its arguments, then holds the
// mutex for the rest of its body. Nothing inside takes another lock of the
// program, waits for another thread or makes a network request, and no
// operation calls another public one (the mutex is not recursive): they
// share unlocked internals that work on `EngineState`. Results are plain
// values; nothing handed out refers into the state.
//
// Time: callers pass `now` (whole Unix seconds) and, where a local day
// matters, the local midnight or the UTC offset. The engine never reads the
// clock or the time zone.
//
// Errors: every operation returns its result or one sentence: the failing
// Store operation's text, or the operation's own refusal.
#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/foreground.hpp"
#include "engine/day_send.hpp"
#include "engine/editing.hpp"
#include "engine/repairs.hpp"
#include "engine/services.hpp"
#include "engine/session.hpp"
#include "engine/stretch_builder.hpp"
#include "engine/view_records.hpp"
#include "platform/token_protection.hpp"
#include "rules/exchange.hpp"
#include "rules/history.hpp"
#include "rules/learning.hpp"
#include "rules/preview.hpp"
#include "rules/rule.hpp"
#include "store/store.hpp"

namespace tidemark {

template <typename T>
using EngineResult = std::expected<T, std::string>;

// The tracking state of one local day, as the tray and the page show it.
struct DayStatus {
    bool consented = false;
    std::optional<int64_t> paused_until;  // only while a pause is in force
    bool running = false;
    int64_t noted_secs_today = 0;
    bool needs_sign_in = false;
    // A sentence on something wrong that the user must know of (the
    // database file is damaged); none when all is well.
    std::optional<std::string> problem;
    bool operator==(const DayStatus&) const = default;
};

inline constexpr std::string_view kDamagedDatabase =
    "Tidemark's data file is damaged, so time may not be saved: quit Tidemark and put back a "
    "copy of the file from a backup.";

// How long a pause lasts: ten minutes, an hour, or until the next local midnight.
enum class PauseLength { TenMinutes, OneHour, UntilTomorrow };

// Everything the engine's mutex guards.
struct EngineState {
    // As given at start-up, never re-read; the tracker holds their lower case.
    std::vector<std::string> excluded_programs;
    Tracker tracker;
    Store store;
    int64_t last_purge = 0;  // time of the last retention purge
    bool sign_in_required = false;
    // Finished stretches whose write failed, oldest first: they are kept and
    // written before anything else at the next write, so no time is lost.
    std::vector<FinishedSession> unwritten;
    TokenProtection* protection = nullptr;
};

class Engine {
  public:
    // `excluded_programs` are noted as private for the life of the process.
    // The open stretch starts empty, last_seen and last_purge at 0, sign-in
    // not required. `protection` opens the stored session token and must
    // outlive the Engine.
    Engine(Store store, std::vector<std::string> excluded_programs, TrackingValues values,
           TokenProtection& protection = user_token_protection());

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // --- State and status ---------------------------------------------
    void set_sign_in_required(bool required);
    // Records consent version 4 accepted at `now`.
    EngineResult<void> accept_consent(int64_t now);
    // The status of the local day that starts at `day_start`.
    EngineResult<DayStatus> status(int64_t now, int64_t day_start);

    // --- Tracking -----------------------------------------------------
    // One tick's sample and the client hint found for it (now = sample.time).
    EngineResult<void> observe(const ForegroundSample& sample, std::optional<int64_t> hint);
    // Ends the open stretch at `now` and writes it; needs no consent.
    EngineResult<void> close_open_session(int64_t now);
    // Writes the open stretch up to `now` and lets it go on, so that a view
    // of today includes the current activity.
    EngineResult<void> flush_open_session(int64_t now);

    // --- Pause, daily reminder and welcome back ------------------------
    // Stores the end of the pause (replacing one in force, even by an
    // earlier end), then ends and writes the open stretch; returns the end.
    // The pause stays stored when the write fails.
    EngineResult<int64_t> pause(PauseLength length, int64_t now, int64_t offset);
    EngineResult<void> resume();
    // Seconds after local midnight; 61200 (17:00) when unset or not a number.
    EngineResult<int64_t> reminder_secs();
    // Refuses a value outside 0..86399 with "Pick a time of day".
    EngineResult<void> set_reminder_secs(int64_t secs);
    // True at most once per local day: on the first call at or after the
    // reminder time while tracking is allowed and the day holds unconfirmed
    // time. Answering true records the day.
    EngineResult<bool> reminder_due(int64_t now, int64_t offset);
    // Welcome back is off only when stored as exactly "0".
    EngineResult<bool> welcome_back_on();
    // Switching off also forgets the away period waiting for an answer.
    EngineResult<bool> set_welcome_back(bool on);
    // The away period to announce now: today's last one, when it ended
    // (where tracking resumed) within 90 s before now (or up to 5 s after)
    // and started after the last one announced; it is then recorded as
    // announced and as waiting for an answer. Nothing while tracking is off,
    // paused or welcome back is switched off.
    EngineResult<std::optional<PendingReturn>> check_welcome_back(int64_t now, int64_t offset);
    // The away period waiting for an answer, while it is still today's last.
    EngineResult<std::optional<PendingReturn>> pending_return(int64_t now, int64_t offset);
    EngineResult<void> dismiss_return();

    // --- Ignored programs ---------------------------------------------
    // Trims the name (refusing a blank one with "Which app?"), ends and
    // writes the open stretch, adds the name unless listed (ASCII case
    // ignored), sorts and stores the list; with `remove_past` also erases the
    // program's unconfirmed stretches for good. Returns the new list.
    EngineResult<std::vector<std::string>> ignore_program(std::string_view name, bool remove_past,
                                                          int64_t now);
    EngineResult<std::vector<std::string>> ignored_programs();
    // Removes every entry equal to `name` (untrimmed) ignoring ASCII case.
    EngineResult<std::vector<std::string>> unignore_program(std::string_view name);

    // --- Day editing (engine/editing.cpp) -------------------------------
    // Each checks its arguments in a fixed order and answers the first
    // refusal; a day start with no end in range is refused before anything
    // else. Operations on one day answer that day afterwards.
    //
    // Gives [from, to) of the day to the client: stretches without a client
    // take it, with the job, note and kind of work; stretches with a client
    // keep theirs; uncovered time becomes new stretches of `program` and the
    // trimmed `title`. The client must exist; the job is not checked.
    EngineResult<AddTimeResult> add_time(int64_t day_start, int64_t offset, int64_t from,
                                         int64_t to, int64_t client_id,
                                         const std::optional<std::string>& project_id,
                                         std::string_view note, std::string_view activity_type,
                                         int64_t now, std::string_view program,
                                         std::string_view title);
    // Assigns (and unconfirms) every range, all or none: a range not in the
    // day is refused before anything changes.
    EngineResult<DayView> assign(int64_t day_start, int64_t offset,
                                 const std::vector<Range>& ranges, int64_t client_id,
                                 const std::optional<std::string>& project_id);
    EngineResult<DayView> clear_assignment(int64_t day_start, int64_t offset, int64_t from,
                                           int64_t to);
    // Checks every range (in the day, no confirmed time) before moving any to
    // the recycle bin, deleted at `now`; all move or none does.
    EngineResult<DayView> delete_ranges(int64_t day_start, int64_t offset,
                                        const std::vector<Range>& ranges, int64_t now);
    // Brings back every deleted stretch that starts in [from, to).
    EngineResult<DayView> restore_sessions(int64_t day_start, int64_t offset, int64_t from,
                                           int64_t to);
    // Confirms the day's stretches that have a client.
    EngineResult<DayView> confirm_day(int64_t day_start, int64_t offset);
    // Checks the texts' lengths first; then writes both (trimmed, blank as
    // none) onto the live stretches that start in [from, to).
    EngineResult<DayView> set_block_note(int64_t day_start, int64_t offset, int64_t from,
                                         int64_t to, std::string_view note,
                                         std::string_view activity_type);
    // Each answers the number of stretches erased for good.
    EngineResult<int64_t> empty_recycle_bin();
    // The two below also forget the activity of what they erase that is not
    // yet written: the open stretch then goes on from `now`.
    EngineResult<int64_t> delete_day(int64_t day_start, int64_t now);
    // Every stretch, program icon and name; clients, rules and settings stay.
    EngineResult<int64_t> delete_everything(int64_t now);
    // Gives the day's suggested blocks (only `client_id`'s when given) to
    // their suggested client, all or none.
    EngineResult<DayView> accept_suggestions(int64_t day_start, int64_t offset,
                                             std::optional<int64_t> client_id);

    // --- Sending days (engine/day_send.cpp) ------------------------------
    // No request is made here: the online flows call one of these, release
    // the lock, talk to the server, and store the answer with the next.

    // The day's stretches, whether any is confirmed with a client, the
    // sign-in, the day's send state, and (only when the day has confirmed
    // time and a sign-in exists) every client; `offset` dates the day.
    EngineResult<DaySendInputs> day_send_inputs(int64_t day_start, int64_t offset);
    // Stores the hash of an attempt at the day with its idempotency key and
    // returns the key: the stored one when the stored hash is this hash,
    // else a new random one. One locked step, so two senders of the same
    // payload never use two keys. Fails, storing nothing, when no random
    // key can be had.
    EngineResult<std::string> save_day_sync(int64_t day_start, std::string_view hash);
    // Stores what the server's answer to `attempt` came to
    // (day_send_outcome), unless the day was saved under another key or
    // hash since; a 401 first deletes the session token.
    EngineResult<void> record_day_send(const ApiReply& reply, const DayAttempt& attempt,
                                       int64_t sent_at);
    // The days in [from, to) that have a send state, newest first.
    EngineResult<std::vector<int64_t>> days_with_send_state(int64_t from, int64_t to);

    // --- Stored sign-in -----------------------------------------------
    // The stored sign-in, or nothing when nobody is signed in (no token, or
    // one that cannot be opened).
    EngineResult<std::optional<Session>> session();
    EngineResult<std::optional<SessionInfo>> session_info();
    // Stores a sign-in whose token the caller already protected (hex text).
    EngineResult<void> save_session(std::string_view token_hex, std::string_view email,
                                    const std::vector<Org>& orgs, std::string_view org_id);
    EngineResult<void> set_session_org(std::string_view org_id);
    // Signs out after the server refused the token; e-mail and businesses stay.
    EngineResult<void> clear_session_token();
    EngineResult<void> clear_session();

    // --- Clients ------------------------------------------------------
    EngineResult<Client> add_client(std::string_view name);
    // The clients the user may pick: while signed in, only the pseudo-clients
    // and the chosen business's clients.
    EngineResult<std::vector<Client>> clients();
    // Stores the business's clients; one whose name another client holds
    // is left out, and the rest are stored. The names left out are kept
    // until a refresh leaves none out.
    EngineResult<void> save_server_clients(std::string_view org_id,
                                           const std::vector<ServerClient>& clients);
    // As above for one client, refusing with a sentence when it was left out.
    EngineResult<void> save_server_client(std::string_view org_id, const ServerClient& client);
    // The names of the chosen business's clients its last full refresh left
    // out (each held by another client); none while signed out.
    EngineResult<std::vector<std::string>> clients_left_out();

    // --- Calendar sign-ins (refresh tokens already protected, hex text) --
    EngineResult<void> save_calendar_sign_in(std::string_view refresh, std::string_view email);
    // Replaces the stored refresh token with the one the provider rotated to,
    // only while the stored one is still `used` (both protected hex text): a
    // disconnect or a new connect that came in between wins. Answers whether
    // it replaced the token.
    EngineResult<bool> set_calendar_refresh(std::string_view used, std::string_view rotated);
    EngineResult<void> mark_calendar_expired();
    EngineResult<void> save_google_sign_in(std::string_view refresh, std::string_view email);
    EngineResult<void> mark_google_expired();
    // Forgets the calendar's refresh token, e-mail and expired mark.
    EngineResult<void> forget_calendar_sign_in();
    EngineResult<void> forget_google_sign_in();

    // --- Live status --------------------------------------------------
    EngineResult<bool> live_share_on();
    EngineResult<void> set_live_share(bool on);
    EngineResult<std::optional<std::string>> live_state();
    EngineResult<LiveStatus> live_status(bool on);
    EngineResult<void> set_live_try_at(int64_t now);
    EngineResult<void> save_live_sent(const LiveSent& sent);
    EngineResult<void> clear_live_keys();
    // One stored setting, for the live-status sender's own reads.
    EngineResult<std::optional<std::string>> setting(std::string_view key);

    // --- Program icons and labels -------------------------------------
    EngineResult<std::vector<std::string>> programs_without_icon();
    EngineResult<bool> has_program_icon(std::string_view program);
    EngineResult<void> put_program_icon(std::string_view program, const Blob& png);
    EngineResult<std::vector<ProgramIcon>> program_icons();
    EngineResult<void> put_program_label(std::string_view program, std::string_view label);
    EngineResult<std::vector<ProgramName>> program_labels();
    // Programs whose picture failed to draw, remembered for a day.
    EngineResult<void> note_icon_failure(std::string_view program, int64_t now);
    EngineResult<bool> icon_failed_lately(std::string_view program, int64_t now);

    // --- One-time repairs, run at start-up before the engine is shared --
    EngineResult<void> reset_program_labels();
    EngineResult<void> forget_oversized_icons();
    EngineResult<std::optional<std::string>> tidy_fragments_done();
    // How many fragments were given a client.
    EngineResult<int64_t> tidy_fragments(int64_t offset);
    EngineResult<TidyStep> tidy_fragments_step(int64_t offset);
    EngineResult<void> mark_tidy_fragments_done();

    // --- Views (engine/views.cpp) ---------------------------------------
    // None of them writes out the open stretch first.
    EngineResult<DayView> day_view(int64_t day_start, int64_t offset);
    EngineResult<WeekView> week_view(int64_t week_start);
    // Any range, also one over several days.
    EngineResult<BlockDetail> block_detail(int64_t from, int64_t to);
    EngineResult<std::vector<RecycledBlock>> recycle_bin();
    // A query of fewer than two characters (trimmed) finds nothing, and the
    // lock is not taken for it.
    EngineResult<std::vector<SearchHit>> search(std::string_view query);

    // --- Current activity (engine/current_activity.cpp) -----------------
    EngineResult<CurrentActivity> now_on(int64_t now, int64_t offset);
    // Every client, unfiltered, by name.
    EngineResult<std::vector<Client>> client_rows();

    // --- Rules (engine/rule_ops.cpp) -----------------------------------
    // The rule list in precedence order (order descending, then id).
    EngineResult<std::vector<Rule>> list_rules();
    // Validates and writes a rule (id 0 adds one); refuses an id no rule has
    // with "That rule is gone.". Answers the list afresh.
    EngineResult<std::vector<Rule>> save_rule(const Rule& rule);
    EngineResult<std::vector<Rule>> enable_rule(int64_t rule_id, bool on);
    // Swaps the rule with its neighbour and renumbers the list n..1; without
    // a neighbour nothing is written.
    EngineResult<std::vector<Rule>> move_rule(int64_t rule_id, bool up);
    // An id no rule has succeeds and changes nothing.
    EngineResult<void> delete_rule(int64_t rule_id);
    // Refuses a client not on the list; drops the rule's job unless it is
    // one of the new client's jobs.
    EngineResult<void> set_rule_client(int64_t rule_id, int64_t client_id);
    // What the rule, switched on, catches on the day at `day_start` and the
    // six days before it.
    EngineResult<RulePreview> preview_rule(const Rule& rule, int64_t day_start, int64_t offset);
    EngineResult<std::vector<RuleProposal>> propose_rules(int64_t day_start, int64_t offset,
                                                          const std::vector<Range>& ranges,
                                                          int64_t client_id);
    // Learns the rule (kind as the rule table names it), gives the client the
    // day's open blocks it catches, and answers the day.
    EngineResult<DayView> accept_rule(int64_t day_start, int64_t offset, std::string_view kind,
                                      std::string_view pattern, int64_t client_id);
    EngineResult<std::vector<RuleSuggestion>> suggest_rules_from_history(int64_t today,
                                                                         int64_t offset,
                                                                         int64_t days);
    // Gives the suggested blocks of today and the days before it (days 1 to
    // 14, else "Pick between 1 and 14 days.") their clients, newest day first,
    // each day's writes in one transaction; a dry run only counts.
    EngineResult<ApplyPastResult> apply_rules_to_past(int64_t today, int64_t offset, int64_t days,
                                                      bool dry_run);
    EngineResult<std::string> export_rules();
    EngineResult<ImportResult> import_rules(std::string_view text);

  private:
    std::mutex mutex_;
    EngineState state_;
};

}  // namespace tidemark
