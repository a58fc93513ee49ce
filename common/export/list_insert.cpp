// Copying inserts: the list allocates the element and owns it.
#include "list_node.h"

#include <cstring>

extern "C" {

// One allocation holds the header and iSize data bytes; the node is linked first, then the data
// copied and size set. size_t{iSize} keeps the sum in size_t.
void *InsLLf(LL_NODE *spPos, uint32_t iSize, const void *vpSource, LL_LINK_FN fLink) {
  LL_NODE *spNode = static_cast<LL_NODE *>(vpListAlloc(LL_HEADER_SIZE + size_t{iSize}, "InsLLf"));
  fLink(spPos, spNode);
  memcpy(vpDataOf(spNode), vpSource, iSize);
  spNode->size = iSize;
  return vpDataOf(spNode);
}

// First means after the head; InsLastLLf links before the head, which is the tail.
void *InsFirstLLf(LL_NODE *spList, uint32_t iSize, const void *vpSource) {
  return InsLLf(spList, iSize, vpSource, l_lafter);
}

void *InsLastLLf(LL_NODE *spList, uint32_t iSize, const void *vpSource) {
  return InsLLf(spList, iSize, vpSource, l_lbefore);
}

void *InsAftLLf(void *vpPos, uint32_t iSize, const void *vpSource) {
  return InsLLf(spNodeOf(vpPos), iSize, vpSource, l_lafter);
}

void *InsBefLLf(void *vpPos, uint32_t iSize, const void *vpSource) {
  return InsLLf(spNodeOf(vpPos), iSize, vpSource, l_lbefore);
}

}  // extern "C"
