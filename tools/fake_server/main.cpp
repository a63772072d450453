// tidemark-fake-server: the stand-in business server as a program of its own.
// Prints its base address as the first line of output, then serves until it
// gets SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <exception>

#include "fake_server/fake_server.hpp"

int main() {
    // Block the stop signals before any thread starts, so every thread
    // inherits the mask and only sigwait below receives them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    try {
        tidemark::FakeServer server;
        std::printf("%s\n", server.base().c_str());
        std::fflush(stdout);
        int sig = 0;
        sigwait(&stop_signals, &sig);
        server.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
