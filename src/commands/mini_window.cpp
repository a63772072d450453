#include "commands/mini_window.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tidemark {
namespace {

constexpr const char* kNoWindow = "No window";

int32_t to_int32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The three steps that make the window small, in this order; the first
// failure ends them.
std::expected<void, std::string> make_small(WindowOps& window) {
    if (auto done = window.set_decorations(false); !done) return done;
    if (auto done = window.set_inner_size(kMiniSize); !done) return done;
    return window.set_always_on_top(true);
}

}  // namespace

PhysicalPoint mini_corner_position(const Monitor& monitor, PhysicalSize outer) {
    const double margin_px =
        std::clamp(kMiniMargin * monitor.scale, double(std::numeric_limits<int32_t>::min()),
                   double(std::numeric_limits<int32_t>::max()));
    const int64_t margin = std::lround(margin_px);
    const int64_t x =
        int64_t{monitor.work_origin.x} + monitor.work_size.width - (int64_t{outer.width} + margin);
    const int64_t y = int64_t{monitor.work_origin.y} + monitor.work_size.height -
                      (int64_t{outer.height} + margin);
    return {to_int32(x), to_int32(y)};
}

std::expected<void, std::string> enter_mini(WindowOps* window, SavedWindowState& saved) {
    if (window == nullptr) return std::unexpected(std::string(kNoWindow));
    const bool maximized = window->is_maximized().value_or(false);
    const auto position = window->outer_position();
    const auto size = window->inner_size();
    if (position && size) {
        // A second enter_mini in a row keeps the normal window's geometry
        // saved by the first; the small one is not worth returning to.
        std::lock_guard lock(saved.mutex);
        if (!saved.geometry) saved.geometry = SavedGeometry{*position, *size, maximized};
    }
    if (maximized) (void)window->unmaximize();
    (void)window->set_min_inner_size(kMiniMinSize);
    if (auto done = make_small(*window); !done) return done;

    place_mini(*window);
    return {};
}

bool place_mini(WindowOps& window) {
    const auto monitor = window.monitor();
    const auto outer = window.outer_size();
    if (!monitor || !outer) return false;
    const PhysicalPoint target = mini_corner_position(*monitor, *outer);
    const auto at = window.outer_position();
    if (at && *at == target) return true;
    (void)window.move_to(target);
    return false;
}

std::expected<void, std::string> exit_mini(WindowOps* window, SavedWindowState& saved) {
    if (window == nullptr) return std::unexpected(std::string(kNoWindow));
    (void)window->set_always_on_top(false);
    (void)window->set_decorations(true);
    (void)window->set_min_inner_size(kNormalMinSize);
    {
        std::lock_guard lock(saved.mutex);
        const std::optional<SavedGeometry> geometry = std::exchange(saved.geometry, std::nullopt);
        if (geometry) {
            (void)window->set_inner_size(geometry->inner_size);
            (void)window->move_to(geometry->outer_position);
            if (geometry->maximized) (void)window->maximize();
        } else {
            (void)window->set_inner_size(kNormalSize);
            (void)window->center();
        }
    }
    (void)window->focus();
    return {};
}

}  // namespace tidemark
