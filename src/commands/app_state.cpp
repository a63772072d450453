#include "commands/app_state.hpp"

#include "engine/engine.hpp"
#include "engine/engine_ticks.hpp"
#include "engine/repair_worker.hpp"
#include "engine/state.hpp"
#include "online/api.hpp"
#include "platform/autostart.hpp"
#include "platform/private_files.hpp"
#include "store/store.hpp"

namespace tidemark {

std::expected<std::unique_ptr<CommandState>, std::string> open_app_state(
    const AppOptions& options) {
    if (auto folder = make_private_folder(options.data_dir); !folder) {
        return std::unexpected("Tidemark could not create its data folder " +
                               options.data_dir.string() + ": " + folder.error());
    }
    // The database is made 0600 before the database library opens it, and
    // its logs take the file's mode; files an older build left readable by
    // others are tightened.
    const std::filesystem::path database = options.data_dir / kDatabaseFile;
    for (const char* suffix : {"-wal", "-shm"}) {
        if (auto tight = tighten_file(database.string() + suffix); !tight) {
            return std::unexpected("Tidemark could not open its database: " + tight.error());
        }
    }
    if (auto made = make_private_file(database); !made) {
        return std::unexpected("Tidemark could not open its database: " + made.error());
    }
    auto store = open_store(database.string());
    if (!store) {
        return std::unexpected("Tidemark could not open its database: " + store.error());
    }
    auto excluded = read_excluded_programs(*store);
    if (!excluded) {
        return std::unexpected("Tidemark could not read its settings: " + excluded.error());
    }
    auto engine = std::make_shared<Engine>(
        std::move(*store), std::move(*excluded),
        TrackingValues{.sample_secs = 5, .idle_secs = 180, .gap_secs = 20, .chunk_secs = 300});
    engine->set_sign_in_required(options.require_sign_in);
    auto state = std::make_unique<CommandState>();
    // Beside tracking and the window, not before them; no failure stops the start.
    state->repairs = std::make_shared<RepairWorker>(
        engine, [clock = state->clock] { return clock.utc_offset(now_secs(clock)); });
    state->engine = std::move(engine);
    if (!options.program.empty()) state->autostart = make_autostart(options.program);
    auto api = new_server_api();
    if (!api) return std::unexpected(api.error());
    state->api = std::make_shared<ServerApi>(std::move(*api));
    state->sso_cancel = std::make_shared<std::atomic<bool>>(false);
    state->browser = browser_opener_from_environment(options.data_dir);
    return state;
}

}  // namespace tidemark
