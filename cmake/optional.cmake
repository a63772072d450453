# Dependencies of the libraries that reach outside this process (X11, HTTP,
# Qt). Each is linked where found, so that the core still builds without them.
pkg_check_modules(XCB IMPORTED_TARGET xcb xcb-ewmh xcb-screensaver xcb-res x11 x11-xcb)
if(XCB_FOUND AND TARGET platform)
  get_target_property(_ptype platform TYPE)
  if(NOT _ptype STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(platform PUBLIC PkgConfig::XCB)
  endif()
endif()

# The accessibility bus, for browser addresses and file-manager folders.
pkg_check_modules(DBUS IMPORTED_TARGET dbus-1)
if(DBUS_FOUND AND TARGET platform)
  target_link_libraries(platform PUBLIC PkgConfig::DBUS)
endif()

find_package(CURL)
if(CURL_FOUND AND TARGET online)
  get_target_property(_otype online TYPE)
  if(NOT _otype STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(online PUBLIC CURL::libcurl)
  endif()
endif()

# The business server the program talks to unless TIDEMARK_API says otherwise.
set(TIDEMARK_DEFAULT_API "https://app.marrowfen.com" CACHE STRING
    "Built-in base address of the business server")
if(TARGET online)
  get_target_property(_otype online TYPE)
  if(NOT _otype STREQUAL "INTERFACE_LIBRARY")
    target_compile_definitions(online PRIVATE TIDEMARK_DEFAULT_API="${TIDEMARK_DEFAULT_API}")
  endif()
endif()
