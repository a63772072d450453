// For the stand-in servers' programs: they serve until SIGINT or SIGTERM.
#pragma once

#include <pthread.h>

#include <csignal>

namespace tidemark {

// Blocks the stop signals; call before any thread starts, so every thread
// inherits the mask and only `wait_for_stop_signal` receives them.
inline sigset_t block_stop_signals() {
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    return stop_signals;
}

inline void wait_for_stop_signal(const sigset_t& stop_signals) {
    int sig = 0;
    sigwait(&stop_signals, &sig);
}

}  // namespace tidemark
