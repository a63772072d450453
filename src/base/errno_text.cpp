#include "base/errno_text.hpp"

#include <system_error>

namespace tidemark {

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace tidemark
