#include "capture/icon_queue.hpp"

#include <utility>

namespace tidemark {

bool IconQueue::claim(const std::string& program) {
    std::lock_guard lock(queued_mutex_);
    return queued_programs_.insert(program).second;
}

void IconQueue::queue_icon(std::string program, std::string path, std::optional<WindowId> window) {
    if (!claim(program)) return;
    std::lock_guard lock(pending_mutex_);
    pending_icons_.push_back({std::move(program), std::move(path), window});
}

std::vector<IconRequest> IconQueue::take_icon_requests() {
    std::lock_guard lock(pending_mutex_);
    return std::exchange(pending_icons_, {});
}

}  // namespace tidemark
