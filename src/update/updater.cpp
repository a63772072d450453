#include "update/updater.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/settings_int.hpp"
#include "update/release_notes.hpp"
#include "update/signature.hpp"

#ifndef TIDEMARK_UPDATE_FEED
#define TIDEMARK_UPDATE_FEED ""
#endif
#ifndef TIDEMARK_UPDATE_KEY
#define TIDEMARK_UPDATE_KEY ""
#endif

namespace tidemark::update {
namespace {

constexpr const char* kFailurePrefix = "The update could not be installed: ";

std::string setting(const char* name, const char* built_in) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(built_in);
}

// Why the download brought no release, as the user reads it after
// `kFailurePrefix`.
std::string download_failure(const HttpFailure& failed, const HttpLimits& limits) {
    switch (failed.kind) {
        case HttpFailure::Kind::too_large:
            return "the download is larger than the limit of " + std::to_string(limits.max_bytes) +
                   " bytes";
        case HttpFailure::Kind::refused_status:
            return "`Download request failed with status: " + status_line(failed.status) + "`";
        default:
            return failed.detail;
    }
}

}  // namespace

Updater::Updater(UpdaterConfig config, UpdaterHooks hooks)
    : config_(std::move(config)), hooks_(std::move(hooks)) {}

std::optional<UpdateInfo> Updater::check() {
    auto reply =
        https_get(config_.feed_url, "application/json", config_.check_limits, config_.ca_file);
    if (!reply || reply->status == 204) return std::nullopt;
    auto found = read_manifest(reply->body, config_.running, kPlatformKeys);
    if (!found || !*found) return std::nullopt;
    UpdateInfo info{(*found)->version, release_note_lines((*found)->notes.value_or(""))};
    {
        std::lock_guard lock(pending_mutex_);
        pending_ = std::move(**found);
    }
    return info;
}

std::expected<void, std::string> Updater::install() {
    std::optional<FoundUpdate> found;
    {
        std::lock_guard lock(pending_mutex_);
        found.swap(pending_);
    }
    if (!found) return std::unexpected("There is no update waiting.");
    auto installed = install_found(*found);
    if (!installed) {
        std::lock_guard lock(pending_mutex_);
        pending_ = std::move(*found);
        return std::unexpected(kFailurePrefix + installed.error());
    }
    return {};
}

std::expected<void, std::string> Updater::install_found(const FoundUpdate& found) {
    std::lock_guard one_at_a_time(install_mutex_);
    auto reply = https_get(found.url, "application/octet-stream", config_.limits, config_.ca_file);
    if (!reply) return std::unexpected(download_failure(reply.error(), config_.limits));
    if (auto ok = verify_signature(reply->body, found.signature, config_.public_key, found.version);
        !ok) {
        return std::unexpected(ok.error());
    }
    // An archive may unpack to several times its size; the cap keeps a
    // hostile one from filling the disk.
    auto release = unpack_release(config_.installation, reply->body, found.version,
                                  config_.limits.max_bytes * 8);
    if (!release) return std::unexpected(release.error());
    auto discard = [&](std::string reason) -> std::expected<void, std::string> {
        std::error_code ec;
        std::filesystem::remove_all(*release, ec);
        return std::unexpected(std::move(reason));
    };

    auto launch = LaunchAfterExit::prepare(config_.installation.launcher(), config_.arguments);
    if (!launch) return discard(launch.error());
    if (hooks_.store_open_stretch) hooks_.store_open_stretch();
    if (auto switched = switch_current(config_.installation, *release); !switched) {
        launch->cancel();
        return discard(switched.error());
    }
    if (hooks_.end_program) hooks_.end_program();
    return {};
}

HttpLimits fetch_limits_from_environment() {
    HttpLimits limits = kDownloadLimits;
    if (auto mb = parse_setting_int(setting("TIDEMARK_UPDATE_MAX_MB", ""));
        mb && *mb > 0 && *mb < (1 << 20)) {
        limits.max_bytes = *mb * 1024 * 1024;
    }
    // Up to thirty days; curl takes the limit in milliseconds, as a long.
    if (auto secs = parse_setting_int(setting("TIDEMARK_UPDATE_MAX_SECS", ""));
        secs && *secs > 0 && *secs <= 30 * 86400) {
        limits.total = std::chrono::seconds(*secs);
    }
    return limits;
}

std::shared_ptr<Updater> make_updater(const std::filesystem::path& executable,
                                      std::string_view running_version,
                                      std::vector<std::string> arguments, UpdaterHooks hooks) {
    auto installation = find_installation(executable);
    auto running = parse_semver(running_version);
    if (!installation || !running) return nullptr;
    UpdaterConfig config;
    config.feed_url = setting("TIDEMARK_UPDATE_FEED", TIDEMARK_UPDATE_FEED);
    config.public_key = setting("TIDEMARK_UPDATE_KEY", TIDEMARK_UPDATE_KEY);
    if (!config.feed_url.starts_with("https://") || config.public_key.empty()) return nullptr;
    config.ca_file = setting("TIDEMARK_UPDATE_CA_FILE", "");
    config.limits = fetch_limits_from_environment();
    config.running = *running;
    config.installation = std::move(*installation);
    config.arguments = std::move(arguments);
    return std::make_shared<Updater>(std::move(config), std::move(hooks));
}

}  // namespace tidemark::update
