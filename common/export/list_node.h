// Conversions between list nodes and element data, and the allocation that
// ends the process when memory runs out; shared by the list sources only.
#pragma once

#include "vd_list.h"

#include <cstddef>

inline LL_NODE *spNodeOf(void *vpElm) {
  return reinterpret_cast<LL_NODE *>(static_cast<char *>(vpElm) - LL_HEADER_SIZE);
}

inline void *vpDataOf(LL_NODE *spNode) { return reinterpret_cast<char *>(spNode) + LL_HEADER_SIZE; }

// malloc that never returns null: callers of the list family are promised a
// result, so a failure prints "In <cpWho>: malloc returned NULL \n" to
// standard error and ends the process with exit status -1.
void *vpListAlloc(size_t iBytes, const char *cpWho);

// Number of elements, walking from the head until a node of size 0.
size_t iCountElements(LL_NODE *spList);
