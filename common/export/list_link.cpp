// Linking elements whose storage the caller owns.
#include "list_node.h"

extern "C" {

// The element must lie LL_HEADER_SIZE bytes into the caller's storage; its size is not set here,
// so the walks that stop at size 0 rely on what the caller left there.
void *LinkFirstLL(LL_NODE *spList, void *vpElm) {
  l_lafter(spList, spNodeOf(vpElm));
  return vpElm;
}

void *LinkLastLL(LL_NODE *spList, void *vpElm) {
  l_lbefore(spList, spNodeOf(vpElm));
  return vpElm;
}

// Positions are given as elements and turned back into nodes with spNodeOf.
void *LinkAftLL(void *vpPos, void *vpElm) {
  l_lafter(spNodeOf(vpPos), spNodeOf(vpElm));
  return vpElm;
}

void *LinkBefLL(void *vpPos, void *vpElm) {
  l_lbefore(spNodeOf(vpPos), spNodeOf(vpElm));
  return vpElm;
}

// Links without allocating or copying, then sets the size, so the LinkIns forms mark the element
// as a real one for the walks.
void *LinkInsLLf(LL_NODE *spPos, uint32_t iSize, LL_NODE *spNode, LL_LINK_FN fLink) {
  fLink(spPos, spNode);
  spNode->size = iSize;
  return vpDataOf(spNode);
}

void *LinkInsFirstLLf(LL_NODE *spList, uint32_t iSize, void *vpElm) {
  return LinkInsLLf(spList, iSize, spNodeOf(vpElm), l_lafter);
}

void *LinkInsLastLLf(LL_NODE *spList, uint32_t iSize, void *vpElm) {
  return LinkInsLLf(spList, iSize, spNodeOf(vpElm), l_lbefore);
}

void *LinkInsAftLLf(void *vpPos, uint32_t iSize, void *vpElm) {
  return LinkInsLLf(spNodeOf(vpPos), iSize, spNodeOf(vpElm), l_lafter);
}

void *LinkInsBefLLf(void *vpPos, uint32_t iSize, void *vpElm) {
  return LinkInsLLf(spNodeOf(vpPos), iSize, spNodeOf(vpElm), l_lbefore);
}

}  // extern "C"
