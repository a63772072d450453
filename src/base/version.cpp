#include "base/version.hpp"

#ifndef TIDEMARK_VERSION
#error "the build defines TIDEMARK_VERSION"
#endif

namespace tidemark {

std::string_view program_version() { return TIDEMARK_VERSION; }

}  // namespace tidemark
