// The updater: asks the update feed for a newer release, keeps the one it
// found waiting, and installs it on request, restarting the program.
//
// `check` never fails: whatever goes wrong (no network, a bad manifest, an
// older release) it answers nothing and leaves the waiting release as it
// was. `install` takes the waiting release, downloads it, verifies its
// signature against the configured public key, unpacks it beside the
// running release, stores the open stretch of activity, switches the
// installation to it and ends the program, which starts again as the new
// release with the same arguments. Any failure before the switch leaves the
// running release in place, removes what was unpacked and puts the release
// back to wait, so the user can try again.
//
// All members are safe from several threads at once. The waiting release
// sits behind its own lock, held only to put it in or take it out, never
// during a request.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "update/fetch.hpp"
#include "update/installation.hpp"
#include "update/manifest.hpp"
#include "update/semver.hpp"

namespace tidemark::update {

struct UpdaterConfig {
    std::string feed_url;
    // The base64 form of the public key file that releases are signed for.
    std::string public_key;
    SemVer running;
    // The release download's limits, and the check's (the manifest's).
    HttpLimits limits = kDownloadLimits;
    HttpLimits check_limits = kManifestLimits;
    // Authorities to trust for the feed and downloads instead of the
    // system's; empty: the system's.
    std::string ca_file;
    Installation installation;
    // The program's own arguments, without the program path.
    std::vector<std::string> arguments;
};

struct UpdaterHooks {
    // Stores the activity tracked so far; called just before the switch.
    std::function<void()> store_open_stretch;
    // Ends the program in an orderly way; called after the switch, from the
    // installing thread. The new release starts once the program has ended.
    std::function<void()> end_program;
};

// What the banner shows of a found release.
struct UpdateInfo {
    std::string version;
    std::vector<std::string> notes;
};

class Updater {
  public:
    Updater(UpdaterConfig config, UpdaterHooks hooks);

    // The newer release the feed offers, which now waits for `install`
    // (replacing any that waited), or nothing.
    std::optional<UpdateInfo> check();

    // Installs the waiting release. Success ends the program (through the
    // hook); otherwise the sentence for the user: "There is no update
    // waiting." or "The update could not be installed: " and the reason.
    std::expected<void, std::string> install();

  private:
    std::expected<void, std::string> install_found(const FoundUpdate& found);

    const UpdaterConfig config_;
    const UpdaterHooks hooks_;
    std::mutex pending_mutex_;
    std::optional<FoundUpdate> pending_;
    // One install at a time: two would race for the installation's link.
    std::mutex install_mutex_;
};

// The download's limits, with the environment's settings in place of the
// defaults where they are whole numbers in range: TIDEMARK_UPDATE_MAX_MB
// (the largest body, in MiB) and TIDEMARK_UPDATE_MAX_SECS (the longest a
// request may take, in seconds).
HttpLimits fetch_limits_from_environment();

// The updater for the running program, configured from the build settings
// and the environment (TIDEMARK_UPDATE_FEED, TIDEMARK_UPDATE_KEY,
// TIDEMARK_UPDATE_CA_FILE and the limits above); nothing when the program
// is no installation or no usable feed address or key is set.
std::shared_ptr<Updater> make_updater(const std::filesystem::path& executable,
                                      std::string_view running_version,
                                      std::vector<std::string> arguments, UpdaterHooks hooks);

}  // namespace tidemark::update
