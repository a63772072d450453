#include "base/heap.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tidemark {

void keep_heap_pad() {
#if defined(__GLIBC__)
    mallopt(M_TOP_PAD, 2 * 1024 * 1024);
#endif
}

}  // namespace tidemark
