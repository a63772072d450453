// The configuration built into the program: identity, the one window, its
// program and the scheme its page is served from (the version is the
// build's: base/version.hpp). Constants only; safe from any thread.
#pragma once

namespace tidemark::shell {

inline constexpr const char* kProductName = "Marrowfen Tidemark";
inline constexpr const char* kIdentifier = "com.marrowfen.tidemark";

inline constexpr int kWindowWidth = 1040;
inline constexpr int kWindowHeight = 760;
inline constexpr int kWindowMinWidth = 720;
inline constexpr int kWindowMinHeight = 560;

// The page is served as tidemark://app/...; only that origin gets the bridge.
inline constexpr const char* kPageScheme = "tidemark";
inline constexpr const char* kPageHost = "app";
inline constexpr const char* kPageEntry = "tidemark://app/index.html";

// The window's own program, beside this one.
inline constexpr const char* kWindowProgram = "tidemark-window";
// The program that draws other programs' pictures, one process each, beside this one.
inline constexpr const char* kPictureProgram = "tidemark-picture";

// Exit code of a start that failed.
inline constexpr int kStartFailed = 101;

}  // namespace tidemark::shell
