#include "base/heap.hpp"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace tidemark {

void keep_heap_pad() {
#ifdef M_TOP_PAD
    mallopt(M_TOP_PAD, 2 * 1024 * 1024);
#endif
}

}  // namespace tidemark
