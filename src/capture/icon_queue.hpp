// The queue of programs whose icon and display name are still to be fetched.
// Every foreground sample offers its program here; each program name (exact
// bytes, so letter case counts) is queued at most once per run, whatever
// became of its request. The tick thread drains the queue once per tick.
//
// Thread-safe: the set of queued names and the pending list each have their
// own lock, never held together and never while calling out.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/desktop.hpp"

namespace tidemark {

struct IconRequest {
    std::string program;  // as program_from_path names it, letter case kept
    std::string path;     // the executable's (or script's) full path
    // The window the program was seen with, whose class and icon tell more
    // about it; nothing for a program known only from stored activity.
    std::optional<WindowId> window;
};

class IconQueue {
  public:
    // Queues (program, path, window) unless the program was queued before in
    // this run.
    void queue_icon(std::string program, std::string path,
                    std::optional<WindowId> window = std::nullopt);

    // Every pending request in queue order; the queue is left empty.
    std::vector<IconRequest> take_icon_requests();

    // Counts the program as queued in this run, without a pending request,
    // for a caller that makes its icon itself; false when it was queued
    // before.
    bool claim(const std::string& program);

  private:
    std::mutex queued_mutex_;
    std::unordered_set<std::string> queued_programs_;
    std::mutex pending_mutex_;
    std::vector<IconRequest> pending_icons_;
};

}  // namespace tidemark
