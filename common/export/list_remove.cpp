// Taking elements out of a list, with or without freeing them.
#include "list_node.h"

#include <cstdlib>

extern "C" {

void *UnlinkLL(void *vpElm) {
  l_unlink(spNodeOf(vpElm));
  return vpElm;
}

// The neighbour is read before the element goes, so a walk can go on from it.
void *UnlinkNeLL(void *vpElm) {
  LL_NODE *spNode = spNodeOf(vpElm);
  LL_NODE *spNext = spNode->next;
  l_unlink(spNode);
  return vpDataOf(spNext);
}

void *UnlinkPrLL(void *vpElm) {
  LL_NODE *spNode = spNodeOf(vpElm);
  LL_NODE *spPrev = spNode->prev;
  l_unlink(spNode);
  return vpDataOf(spPrev);
}

void DelElmLL(void *vpElm) {
  LL_NODE *spNode = spNodeOf(vpElm);
  l_unlink(spNode);
  free(spNode);
}

void *DelElmNeLL(void *vpElm) {
  void *vpNext = UnlinkNeLL(vpElm);
  free(spNodeOf(vpElm));
  return vpNext;
}

void *DelElmPrLL(void *vpElm) {
  void *vpPrev = UnlinkPrLL(vpElm);
  free(spNodeOf(vpElm));
  return vpPrev;
}

}  // extern "C"
