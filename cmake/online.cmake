# The business server the program talks to unless TIDEMARK_API says otherwise.
set(TIDEMARK_DEFAULT_API "https://app.marrowfen.com" CACHE STRING
    "Built-in base address of the business server")
target_compile_definitions(online PRIVATE TIDEMARK_DEFAULT_API="${TIDEMARK_DEFAULT_API}")
