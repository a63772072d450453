// Seconds added up per name (a program, title or place), kept in the order
// the names were first seen, so that a later stable sort never depends on a
// hash map's order.
//
// A plain value; the names it is given must outlive it (it holds them by
// view, and copies only the names it hands out). Not shared between threads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/time.hpp"
#include "store/orders.hpp"

namespace tidemark {

class NameTotals {
  public:
    void add(std::string_view name, int64_t secs) {
        Entry& entry = entry_of(name);
        entry.secs = saturating_add(entry.secs, secs);
    }

    // The totals in first-seen order; the object is left empty.
    std::vector<NamedSeconds> take() {
        std::vector<NamedSeconds> out;
        out.reserve(list_.size());
        for (const Entry& e : list_) out.push_back({std::string(e.name), e.secs});
        clear();
        return out;
    }

    // The names of the `n` entries with the most seconds, most first, ties by
    // name in byte order; the object is left empty.
    std::vector<std::string> top(size_t n) {
        // Each name occurs once, so the order is total and a partial sort
        // gives what a full stable sort would.
        const size_t kept = std::min(n, list_.size());
        std::partial_sort(list_.begin(), list_.begin() + static_cast<std::ptrdiff_t>(kept),
                          list_.end(), [](const Entry& a, const Entry& b) {
                              if (a.secs != b.secs) return a.secs > b.secs;
                              return byte_less(a.name, b.name);
                          });
        std::vector<std::string> names;
        names.reserve(kept);
        for (size_t i = 0; i < kept; ++i) names.emplace_back(list_[i].name);
        clear();
        return names;
    }

    // Forgets every name, keeping the room already made for them.
    void clear() {
        list_.clear();
        index_.clear();
    }

  private:
    struct Entry {
        std::string_view name;
        int64_t secs = 0;
    };
    // Most lists (the programs and titles of one block) hold a few names: a
    // scan finds them sooner than a hash map, which is built only once the
    // list outgrows this.
    static constexpr size_t kScanMax = 16;

    Entry& entry_of(std::string_view name) {
        if (index_.empty()) {
            for (Entry& e : list_) {
                if (e.name == name) return e;
            }
            list_.push_back({name, 0});
            if (list_.size() > kScanMax) {
                for (size_t i = 0; i < list_.size(); ++i) index_.emplace(list_[i].name, i);
            }
            return list_.back();
        }
        auto [it, fresh] = index_.try_emplace(name, list_.size());
        if (fresh) list_.push_back({name, 0});
        return list_[it->second];
    }

    std::vector<Entry> list_;
    std::unordered_map<std::string_view, size_t> index_;
};

}  // namespace tidemark
