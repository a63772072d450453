// tidemark-fake-server: the stand-in business server as a program of its own.
// Prints its base address as the first line of output, then serves until it
// gets SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <exception>

#include "fake_server/fake_server.hpp"
#include "fake_server/stop_signals.hpp"

int main() {
    const sigset_t stop_signals = tidemark::block_stop_signals();

    try {
        tidemark::FakeServer server;
        std::printf("%s\n", server.base().c_str());
        std::fflush(stdout);
        tidemark::wait_for_stop_signal(stop_signals);
        server.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
