// Which calendar applications this build may use and where the calendar
// services are.
//
// Application ids and the Google client secret come from the environment
// (TIDEMARK_MS_CLIENT_ID, TIDEMARK_GOOGLE_CLIENT_ID,
// TIDEMARK_GOOGLE_CLIENT_SECRET) when set to valid UTF-8 holding more than
// white space, used as they are (not trimmed); otherwise from the build,
// where they are empty unless a release sets them. An empty id means that
// calendar is not offered.
//
// Every service address is a build setting that an environment variable of
// the same name overrides, so tests and a business's own gateway can stand
// in for the services; trailing "/" are removed. Everything is read afresh
// at each call. Safe from any thread.
#pragma once

#include <string>

namespace tidemark {

std::string microsoft_client_id();
std::string google_client_id();
std::string google_client_secret();

struct MicrosoftAddresses {
    std::string authorize;  // the authorize endpoint, common tenant, v2.0
    std::string token;      // the token endpoint
    std::string graph;      // Graph v1.0 service root; request paths follow it
};

struct GoogleAddresses {
    std::string authorize;  // the OAuth 2.0 authorization endpoint
    std::string token;      // the token endpoint
    std::string calendar;   // Calendar API v3 base; request paths follow it
    // The read-only events scope. It names the built-in APIs host even when
    // requests go elsewhere: it is an identifier that Google checks, not an
    // address that is fetched.
    std::string events_scope;
};

MicrosoftAddresses microsoft_addresses();
GoogleAddresses google_addresses();

}  // namespace tidemark
