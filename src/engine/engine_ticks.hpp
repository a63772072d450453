// The tick loop's view of the real Engine, the tray's live line read
// through it, and the one-time repairs in their start-up order.
// `start_background_loops` (background_loops.hpp) puts them together.
//
// EngineTicks is safe from any thread: every call is one Engine operation,
// which takes the engine's lock for its own body.
#pragma once

#include <functional>
#include <memory>

#include "capture/icon_requests.hpp"
#include "engine/background_loops.hpp"
#include "engine/engine.hpp"
#include "engine/repairs.hpp"
#include "engine/tick_loop.hpp"

namespace tidemark {

class EngineTicks final : public TickEngine {
  public:
    explicit EngineTicks(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}

    std::expected<void, std::string> observe(const ForegroundSample& sample,
                                             std::optional<int64_t> hint) override;
    std::expected<void, std::string> close_open_session(int64_t now) override;
    std::expected<std::vector<HintClient>, std::string> hint_clients() override;
    std::expected<ShownDayStatus, std::string> status(int64_t now, int64_t day_start) override;
    std::string live_status_line() override;
    std::expected<bool, std::string> reminder_due(int64_t now, int64_t offset) override;
    std::expected<std::optional<PendingReturn>, std::string> check_welcome_back(
        int64_t now, int64_t offset) override;

  private:
    std::shared_ptr<Engine> engine_;
};

// The stored program names and icons, through the engine's own operations.
class EngineIconStore final : public ProgramIconStore {
  public:
    // `now` gives the whole Unix seconds the failed-picture memory is dated by.
    EngineIconStore(std::shared_ptr<Engine> engine, std::function<int64_t()> now)
        : engine_(std::move(engine)), now_(std::move(now)) {}

    std::optional<std::vector<std::pair<std::string, std::string>>> program_labels() override;
    bool put_program_label(std::string_view program, std::string_view label) override;
    std::optional<bool> has_program_icon(std::string_view program) override;
    bool put_program_icon(std::string_view program, const PngBytes& png) override;
    std::optional<std::vector<std::string>> programs_without_icon() override;
    std::optional<bool> icon_failed_lately(std::string_view program) override;
    bool note_icon_failure(std::string_view program) override;

  private:
    std::shared_ptr<Engine> engine_;
    std::function<int64_t()> now_;
};

// The real icon and name steps over `engine`, finding what the desktop
// knows in `catalog` and drawing SVG, XPM and large PNG icons with
// `pictures` (may be null). Both steps belong to the icon worker, one at a
// time (the catalog is not thread-safe).
EngineIconSteps engine_icon_steps(std::shared_ptr<Engine> engine,
                                  std::shared_ptr<ProgramCatalog> catalog,
                                  std::shared_ptr<PictureDecoder> pictures = nullptr);

// The tray's live line, read through the engine's own operations; a failed
// read counts as nothing shared.
std::string live_status_line(Engine& engine);

}  // namespace tidemark
