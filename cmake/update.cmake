# Where installed copies look for new releases, and the public key releases
# must be signed with (the base64 form of the public key file). Without a
# key the program never offers an update.
set(TIDEMARK_UPDATE_FEED "https://updates.marrowfen.com/downloads/mf-tidemark/latest.json"
    CACHE STRING "Address of the update feed's manifest (https)")
set(TIDEMARK_UPDATE_KEY "" CACHE STRING
    "Base64 form of the public key file that releases are signed with")
target_compile_definitions(update PRIVATE TIDEMARK_UPDATE_FEED="${TIDEMARK_UPDATE_FEED}"
                                          TIDEMARK_UPDATE_KEY="${TIDEMARK_UPDATE_KEY}")
