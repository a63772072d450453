// Seconds added up per name (a program, title or place), kept in the order
// the names were first seen, so that a later stable sort never depends on a
// hash map's order.
//
// A plain value; the names it is given must outlive it (it indexes them by
// view) until `take`. Not shared between threads.
#pragma once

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
        auto [it, fresh] = index_.try_emplace(name, list_.size());
        if (fresh) list_.push_back({std::string(name), 0});
        list_[it->second].secs = saturating_add(list_[it->second].secs, secs);
    }
    // The totals in first-seen order; the object is left empty.
    std::vector<NamedSeconds> take() {
        index_.clear();
        return std::move(list_);
    }

  private:
    std::unordered_map<std::string_view, size_t> index_;
    std::vector<NamedSeconds> list_;
};

}  // namespace tidemark
