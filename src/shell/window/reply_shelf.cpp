#include "shell/window/reply_shelf.hpp"

namespace tidemark::shell {

void ReplyShelf::put(uint64_t call, QByteArray reply) {
    held_[call] = std::move(reply);
    // Call numbers only grow, so the first is the oldest.
    while (held_.size() > kMostShelved) held_.erase(held_.begin());
}

std::optional<QByteArray> ReplyShelf::take(uint64_t call) {
    const auto it = held_.find(call);
    if (it == held_.end()) return std::nullopt;
    QByteArray reply = std::move(it->second);
    held_.erase(it);
    return reply;
}

}  // namespace tidemark::shell
