// Making the icons and display names of queued programs, and finding the
// programs of stored activity that still have no icon. Nothing here is
// shown or reported.
//
// The work is split by thread. The tick thread, which owns the desktop,
// only reads what the desktop says of each request's window (its class and
// its own icon: small, bounded reads) and hands the result on as an
// IconJob; everything that reads files or draws pictures runs on a worker,
// so tracking never waits for it.
//
// For each job: a display name when the program has no usable one yet
// (from what the desktop says of the program, else made from its name),
// then, when it has no icon yet, a PNG: the packaged app's logo, else the
// picture the desktop shows for it, else the window's own icon. The
// desktop's picture (the one its menus and docks show, which the program
// declared for itself) comes before the window's because a window manager
// puts a placeholder of its own on windows that have none. A program whose
// picture file failed to draw and that got no icon at all is remembered as
// such for a day (across starts), and its picture files are not tried again
// until then: a bad file costs one attempt. Nothing else of a failed
// attempt is stored, so the next run of the program tries again.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "capture/icon_png.hpp"
#include "capture/icon_queue.hpp"
#include "capture/stored_icons.hpp"
#include "platform/desktop.hpp"
#include "platform/program_catalog.hpp"

namespace tidemark {

// The stored names and icons, reached through the engine (each call takes
// the engine's lock for its own body). Nothing means the store failed.
class ProgramIconStore {
  public:
    virtual ~ProgramIconStore() = default;
    // Every stored (program, label) pair.
    virtual std::optional<std::vector<std::pair<std::string, std::string>>> program_labels() = 0;
    virtual bool put_program_label(std::string_view program, std::string_view label) = 0;
    virtual std::optional<bool> has_program_icon(std::string_view program) = 0;
    virtual bool put_program_icon(std::string_view program, const PngBytes& png) = 0;
    // The programs of stored activity that have no icon.
    virtual std::optional<std::vector<std::string>> programs_without_icon() = 0;
    // Whether a picture of the program failed to draw within the last day
    // (nothing: the store failed), and noting that one did. A store that
    // keeps no such memory tries every picture again.
    virtual std::optional<bool> icon_failed_lately(std::string_view /*program*/) { return false; }
    virtual bool note_icon_failure(std::string_view /*program*/) { return false; }
};

// One request as the tick thread hands it on, with what the desktop said of
// the window the program was seen with (nothing for a program known only
// from stored activity, or a window that says nothing).
struct IconJob {
    std::string program;
    std::string path;
    std::optional<WindowClass> window_class;
    std::optional<IconBitmap> window_icon;
};

// On the thread that owns `desktop`: reads each request's window.
std::vector<IconJob> gather_icon_jobs(Desktop& desktop, std::vector<IconRequest> requests);

// Holds which programs of stored activity were looked up in this run (each
// at most once); safe from any thread, though one worker is its only user.
class IconWork {
  public:
    // Pictures other than PNGs that can be kept as they are are drawn by
    // `pictures`; without one they are passed over.
    explicit IconWork(std::shared_ptr<PictureDecoder> pictures = nullptr)
        : pictures_(std::move(pictures)) {}

    // Makes and stores what each job's program still lacks. The stored
    // labels are read once for the whole list.
    void make_icons(ProgramIconStore& store, ProgramCatalog& catalog, std::vector<IconJob> jobs);

    // Both halves on one thread: gathering, then making.
    void process_icon_requests(ProgramIconStore& store, ProgramCatalog& catalog, Desktop& desktop,
                               std::vector<IconRequest> requests) {
        make_icons(store, catalog, gather_icon_jobs(desktop, std::move(requests)));
    }

    // The programs of stored activity that have no icon and whose
    // executable the catalog can find, each looked up once per run (the
    // Windows shell hosts never), as jobs to make at once on this thread:
    // each is claimed in `queue`, so no other source queues it again in
    // this run. A program queued before is left out.
    std::vector<IconJob> queue_missing_icons(ProgramIconStore& store, ProgramCatalog& catalog,
                                             IconQueue& queue);

  private:
    std::shared_ptr<PictureDecoder> pictures_;
    std::mutex tried_mutex_;
    std::unordered_set<std::string> tried_;
};

}  // namespace tidemark
