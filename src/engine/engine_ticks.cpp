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

std::optional<std::vector<std::pair<std::string, std::string>>> EngineIconStore::program_labels() {
    auto labels = engine_->program_labels();
    if (!labels) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(labels->size());
    for (ProgramName& n : *labels) out.emplace_back(std::move(n.program), std::move(n.label));
    return out;
}

bool EngineIconStore::put_program_label(std::string_view program, std::string_view label) {
    return engine_->put_program_label(program, label).has_value();
}

std::optional<bool> EngineIconStore::has_program_icon(std::string_view program) {
    auto has = engine_->has_program_icon(program);
    if (!has) return std::nullopt;
    return *has;
}

bool EngineIconStore::put_program_icon(std::string_view program, const PngBytes& png) {
    return engine_->put_program_icon(program, png).has_value();
}

std::optional<std::vector<std::string>> EngineIconStore::programs_without_icon() {
    auto programs = engine_->programs_without_icon();
    if (!programs) return std::nullopt;
    return std::move(*programs);
}

std::optional<bool> EngineIconStore::icon_failed_lately(std::string_view program) {
    auto failed = engine_->icon_failed_lately(program, now_());
    if (!failed) return std::nullopt;
    return *failed;
}

bool EngineIconStore::note_icon_failure(std::string_view program) {
    return engine_->note_icon_failure(program, now_()).has_value();
}

EngineIconSteps engine_icon_steps(std::shared_ptr<Engine> engine,
                                  std::shared_ptr<ProgramCatalog> catalog,
                                  std::shared_ptr<PictureDecoder> pictures) {
    auto store = std::make_shared<EngineIconStore>(std::move(engine), unix_now);
    auto work = std::make_shared<IconWork>(std::move(pictures));
    return EngineIconSteps{
        .queue_missing_icons =
            [store, catalog, work](IconQueue& queue) {
                // Made in the same pass: no tick has to hand them on.
                std::vector<IconJob> jobs = work->queue_missing_icons(*store, *catalog, queue);
                if (!jobs.empty()) work->make_icons(*store, *catalog, std::move(jobs));
            },
        .make_icons =
            [store, catalog, work](std::vector<IconJob> jobs) {
                work->make_icons(*store, *catalog, std::move(jobs));
            },
    };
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

std::unique_ptr<BackgroundLoops> start_background_loops(std::shared_ptr<Engine> engine,
                                                        TraySink& tray, Notifier& notifier,
                                                        OnlineSteps online, CaptureParts capture) {
    std::shared_ptr<ProgramCatalog> catalog =
        capture.catalog ? std::move(capture.catalog) : make_program_catalog();
    EngineIconSteps icons =
        engine_icon_steps(engine, std::move(catalog), std::move(capture.pictures));
    return std::make_unique<BackgroundLoops>(std::make_shared<EngineTicks>(std::move(engine)),
                                             std::move(icons), tray, notifier, std::move(online),
                                             std::move(capture.make_desktop));
}

}  // namespace tidemark
