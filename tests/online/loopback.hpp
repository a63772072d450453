// Helpers for tests that talk to a fake server on 127.0.0.1.
#pragma once

#include <cstdlib>
#include <string>

#include "fake_server/fake_server.hpp"

namespace tidemark {

// A proxy set in the environment must not swallow loopback requests.
inline void bypass_proxies_for_loopback() {
    setenv("NO_PROXY", "127.0.0.1", 1);
    setenv("no_proxy", "127.0.0.1", 1);
}

// The base address of a port a fake server held and gave back: nothing
// listens there any more.
inline std::string unreachable_base() {
    FakeServer gone;
    return gone.base();
}

}  // namespace tidemark
