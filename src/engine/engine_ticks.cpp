#include "engine/engine_ticks.hpp"

#include <utility>

#include "engine/tray_picture.hpp"

namespace tidemark {

std::expected<void, std::string> EngineTicks::observe(const ForegroundSample& sample,
                                                      std::optional<int64_t> hint) {
    return engine_->observe(sample, hint);
}

std::expected<void, std::string> EngineTicks::close_open_session(int64_t now) {
    return engine_->close_open_session(now);
}

std::expected<std::vector<HintClient>, std::string> EngineTicks::hint_clients() {
    auto clients = engine_->client_rows();
    if (!clients) return std::unexpected(std::move(clients.error()));
    std::vector<HintClient> out;
    out.reserve(clients->size());
    for (Client& c : *clients) out.push_back({c.id, std::move(c.name), std::move(c.remote_id)});
    return out;
}

std::expected<ShownDayStatus, std::string> EngineTicks::status(int64_t now, int64_t day_start) {
    return engine_->status(now, day_start);
}

std::string EngineTicks::live_status_line() { return tidemark::live_status_line(*engine_); }

std::expected<bool, std::string> EngineTicks::reminder_due(int64_t now, int64_t offset) {
    return engine_->reminder_due(now, offset);
}

std::expected<std::optional<PendingReturn>, std::string> EngineTicks::check_welcome_back(
    int64_t now, int64_t offset) {
    return engine_->check_welcome_back(now, offset);
}

std::string live_status_line(Engine& engine) {
    auto session = engine.session_info();
    const bool signed_in = session && session->has_value();
    const auto share_on = engine.live_share_on();
    std::expected<LiveLineFacts, std::string> facts = std::unexpected(std::string());
    if (auto live = engine.live_status(share_on && *share_on)) {
        facts = LiveLineFacts{std::move(live->state), std::move(live->client_name)};
    } else {
        facts = std::unexpected(std::move(live.error()));
    }
    return live_status_line(signed_in, share_on, facts);
}

void run_one_time_repairs(Engine& engine) {
    (void)engine.reset_program_labels();
    auto done = engine.tidy_fragments_done();
    if (done && *done == kTidyFragmentsDone) return;
    (void)engine.tidy_fragments();
    (void)engine.mark_tidy_fragments_done();
}

std::unique_ptr<BackgroundLoops> start_background_loops(std::shared_ptr<Engine> engine,
                                                        TraySink& tray, Notifier& notifier,
                                                        OnlineSteps online) {
    return std::make_unique<BackgroundLoops>(std::make_shared<EngineTicks>(std::move(engine)),
                                             EngineIconSteps{}, tray, notifier, std::move(online));
}

}  // namespace tidemark
