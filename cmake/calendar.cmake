# Build settings of the calendar connections: the built-in application ids
# (empty here, so the calendars are offered only when the environment names
# an application) and the services' addresses, each overridable from the
# environment at run time (see the README's list of settings).
set(TIDEMARK_BUILTIN_MS_CLIENT_ID "" CACHE STRING
    "Built-in Microsoft application id; empty: only TIDEMARK_MS_CLIENT_ID enables the calendar")
set(TIDEMARK_BUILTIN_GOOGLE_CLIENT_ID "" CACHE STRING
    "Built-in Google OAuth client id; empty: only TIDEMARK_GOOGLE_CLIENT_ID enables the calendar")
set(TIDEMARK_BUILTIN_GOOGLE_CLIENT_SECRET "" CACHE STRING
    "Built-in Google OAuth client secret of an installed application")
set(TIDEMARK_MS_LOGIN_URL "https://login.microsoftonline.com" CACHE STRING
    "Microsoft sign-in host (authorize and token endpoints below it)")
set(TIDEMARK_MS_GRAPH_URL "https://graph.microsoft.com/v1.0" CACHE STRING
    "Microsoft Graph service root")
set(TIDEMARK_GOOGLE_ACCOUNTS_URL "https://accounts.google.com" CACHE STRING
    "Google accounts host (the authorization endpoint)")
set(TIDEMARK_GOOGLE_OAUTH_URL "https://oauth2.googleapis.com" CACHE STRING
    "Google OAuth 2.0 host (the token endpoint)")
set(TIDEMARK_GOOGLE_API_URL "https://www.googleapis.com" CACHE STRING
    "Google APIs host (the calendar API, and the calendar scope's address)")

if(TARGET online)
  get_target_property(_ctype online TYPE)
  if(NOT _ctype STREQUAL "INTERFACE_LIBRARY")
    set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/src/online/calendar_config.cpp
                 TARGET_DIRECTORY online APPEND PROPERTY COMPILE_DEFINITIONS
      TIDEMARK_BUILTIN_MS_CLIENT_ID="${TIDEMARK_BUILTIN_MS_CLIENT_ID}"
      TIDEMARK_BUILTIN_GOOGLE_CLIENT_ID="${TIDEMARK_BUILTIN_GOOGLE_CLIENT_ID}"
      TIDEMARK_BUILTIN_GOOGLE_CLIENT_SECRET="${TIDEMARK_BUILTIN_GOOGLE_CLIENT_SECRET}"
      TIDEMARK_MS_LOGIN_URL="${TIDEMARK_MS_LOGIN_URL}"
      TIDEMARK_MS_GRAPH_URL="${TIDEMARK_MS_GRAPH_URL}"
      TIDEMARK_GOOGLE_ACCOUNTS_URL="${TIDEMARK_GOOGLE_ACCOUNTS_URL}"
      TIDEMARK_GOOGLE_OAUTH_URL="${TIDEMARK_GOOGLE_OAUTH_URL}"
      TIDEMARK_GOOGLE_API_URL="${TIDEMARK_GOOGLE_API_URL}")
  endif()
endif()
