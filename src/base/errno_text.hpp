// The system's sentence for an errno value ("No such file or directory"), for
// the messages that say why a file or process call failed. Safe from any
// thread (unlike strerror) and never throws.
#pragma once

#include <string>

namespace tidemark {

std::string errno_text(int err);

}  // namespace tidemark
