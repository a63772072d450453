#include "engine/tray_picture.hpp"

#include <algorithm>

namespace tidemark {
namespace {

struct Rgb {
    uint8_t r, g, b;
};

Rgb disc_colour(TrayIconState state) {
    switch (state) {
        case TrayIconState::Running:
            return {22, 163, 74};
        case TrayIconState::Paused:
            return {217, 119, 6};
        case TrayIconState::Off:
            break;
    }
    return {120, 120, 120};
}

// Squared distance from (x, y) to the segment from the centre to (dx, dy).
// Single precision throughout, so the pixels on a hand's edge fall the same
// way on every platform.
float hand_distance_sq(float x, float y, float dx, float dy) {
    float t = (x * dx + y * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = x - t * dx;
    const float ey = y - t * dy;
    return ex * ex + ey * ey;
}

bool in_pause_bars(int row, int col) {
    return row >= 9 && row <= 22 && ((col >= 10 && col <= 13) || (col >= 18 && col <= 21));
}

bool in_clock_hands(float x, float y) {
    constexpr float kHalfWidthSq = 1.69f;
    return hand_distance_sq(x, y, 0.0f, -9.0f) <= kHalfWidthSq ||
           hand_distance_sq(x, y, 5.5f, 3.5f) <= kHalfWidthSq;
}

}  // namespace

TrayPicture draw_tray_icon(TrayIconState state) {
    TrayPicture pixels{};
    const Rgb disc = disc_colour(state);
    for (int row = 0; row < kTrayIconSize; ++row) {
        for (int col = 0; col < kTrayIconSize; ++col) {
            const float x = static_cast<float>(col) - 15.5f;
            const float y = static_cast<float>(row) - 15.5f;
            const float d2 = x * x + y * y;
            if (d2 > 210.25f) continue;
            const bool ring = d2 >= 144.0f && d2 <= 184.96f;
            const bool figure =
                state == TrayIconState::Paused ? in_pause_bars(row, col) : in_clock_hands(x, y);
            const Rgb c = (ring || figure) ? Rgb{255, 255, 255} : disc;
            uint8_t* p = &pixels[static_cast<size_t>(row * kTrayIconSize + col) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = 255;
        }
    }
    return pixels;
}

TrayIconState tray_icon_state(const DayStatus& status) {
    if (!status.consented || status.needs_sign_in || status.problem) return TrayIconState::Off;
    if (status.paused_until) return TrayIconState::Paused;
    return TrayIconState::Running;
}

std::string tray_status_text(const DayStatus& status) {
    if (status.needs_sign_in) return "Sign in to start";
    if (status.problem) return "Data file damaged: open Tidemark";
    if (!status.consented) return "Not started";
    // Truncating division on purpose: left-over seconds are dropped.
    const int64_t s = status.noted_secs_today;
    const int64_t h = s / 3600;
    const int64_t m = (s - 3600 * h) / 60;
    const std::string amount = s < 3600 ? std::to_string(m) + "m today"
                                        : std::to_string(h) + "h " + std::to_string(m) + "m today";
    return (status.paused_until ? "Paused, " : "Running, ") + amount;
}

std::string tray_tooltip(const std::string& status_text) {
    return "Marrowfen Tidemark: " + status_text;
}

std::string live_status_line(bool signed_in, const std::expected<bool, std::string>& share_on,
                             const std::expected<LiveLineFacts, std::string>& live) {
    if (!signed_in || !share_on || !*share_on || !live) return "Nothing is shared live";
    if (!live->state) return "Your business can see which client you are on";
    if (*live->state == "working" && live->client_name && !live->client_name->empty()) {
        return "Your business can see you are on: " + *live->client_name;
    }
    if (*live->state == "paused") return "Your business can see you are paused";
    return "Your business can see you are away from clients";
}

}  // namespace tidemark
