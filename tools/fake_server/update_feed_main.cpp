// tidemark-fake-update-feed: the stand-in update host as a program.
//
//   tidemark-fake-update-feed CERT KEY FOLDER
//
// Serves every file of FOLDER (not below it) over HTTPS with the given
// certificate, each "@HOST@" in them replaced by the feed's own host and port
// (so a manifest can name downloads on it), prints its base address as the first
// line of output, then serves until it gets SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "fake_server/stop_signals.hpp"
#include "fake_server/update_feed.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s CERT KEY FOLDER\n", argv[0]);
        return 2;
    }
    const sigset_t stop_signals = tidemark::block_stop_signals();
    try {
        tidemark::FakeUpdateFeed feed(argv[1], argv[2]);
        for (const auto& entry : std::filesystem::directory_iterator(argv[3])) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream body;
            body << in.rdbuf();
            std::string text = body.str();
            const std::string host = feed.base().substr(std::string_view("https://").size());
            for (size_t at = text.find("@HOST@"); at != std::string::npos;
                 at = text.find("@HOST@", at + host.size())) {
                text.replace(at, 6, host);
            }
            feed.serve("/" + entry.path().filename().string(), 200, std::move(text));
        }
        std::printf("%s\n", feed.base().c_str());
        std::fflush(stdout);
        tidemark::wait_for_stop_signal(stop_signals);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
