// Absorbs a storm of changes from outside (signals, property changes, file
// events): keeps only the latest value offered, lets it through at most
// once every `gap`, and only when it differs from the value let through
// last. The first change after a quiet spell goes through at once; later
// ones wait out the rest of the gap, and whatever is latest then goes.
//
//   offers:   a b a b a b ........ c
//   let out:  a ....... b ........ c      (b: the latest once the gap ended)
//
// Pure: the caller passes the time in, so tests step it by hand. Not safe
// from several threads at once; the caller locks.
#pragma once

#include <chrono>
#include <optional>
#include <utility>

namespace tidemark {

template <typename T>
class LatestThrottle {
  public:
    using Clock = std::chrono::steady_clock;

    // `applied` is what holds before any change, as if let through long ago.
    LatestThrottle(Clock::duration gap, T applied) : gap_(gap), applied_(std::move(applied)) {}

    // Notes `value` as the latest; an earlier one not yet let through is
    // dropped.
    void offer(T value) { latest_ = std::move(value); }

    // When the latest may be let through; nothing when there is nothing new
    // (no offer, or the latest equals what was let through last).
    std::optional<Clock::time_point> due() const {
        if (!latest_ || *latest_ == applied_) return std::nullopt;
        return let_through_ ? last_ + gap_ : Clock::time_point::min();
    }

    // The latest, when it is due by `now`; it counts as applied from then
    // on, and the next one waits a gap from `now`.
    std::optional<T> take(Clock::time_point now) {
        const std::optional<Clock::time_point> when = due();
        if (!when) {
            latest_.reset();
            return std::nullopt;
        }
        if (now < *when) return std::nullopt;
        applied_ = std::move(*latest_);
        latest_.reset();
        last_ = now;
        let_through_ = true;
        return applied_;
    }

    // `value` was applied at `now` by other means (the first look, given
    // at once): changes are measured from it.
    void mark_applied(T value, Clock::time_point now) {
        applied_ = std::move(value);
        latest_.reset();
        last_ = now;
        let_through_ = true;
    }

    const T& applied() const { return applied_; }

  private:
    Clock::duration gap_;
    T applied_;
    std::optional<T> latest_;
    bool let_through_ = false;  // once anything was, `last_` says when
    Clock::time_point last_{};
};

}  // namespace tidemark
