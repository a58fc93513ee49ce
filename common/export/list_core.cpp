// Node primitives and whole-list housekeeping of the list family.
#include "list_node.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

void *vpListAlloc(size_t iBytes, const char *cpWho) {
  void *vp = malloc(iBytes);
  if (vp == nullptr) {
    fprintf(stderr, "In %s: %s \n", cpWho, "malloc returned NULL");
    exit(-1);
  }
  return vp;
}

// A node of size 0 ends the walk; InitLL gives the head that size, so an empty list counts 0.
size_t iCountElements(LL_NODE *spList) {
  size_t iCount = 0;
  for (LL_NODE *sp = spList->next; sp->size != 0; sp = sp->next) ++iCount;
  return iCount;
}

extern "C" {

// The new node takes its links from spPos->next before that pointer is overwritten; the same order
// holds in l_lbefore.
void l_lafter(LL_NODE *spPos, LL_NODE *spNode) {
  spNode->next = spPos->next;
  spNode->prev = spPos;
  spPos->next->prev = spNode;
  spPos->next = spNode;
}

void l_lbefore(LL_NODE *spPos, LL_NODE *spNode) {
  spNode->next = spPos;
  spNode->prev = spPos->prev;
  spPos->prev->next = spNode;
  spPos->prev = spNode;
}

// The removed node keeps its own next and prev pointing at its old neighbours.
void l_unlink(LL_NODE *spNode) {
  spNode->next->prev = spNode->prev;
  spNode->prev->next = spNode->next;
}

void l_linit(LL_NODE *spNode) {
  spNode->next = spNode;
  spNode->prev = spNode;
}

LL_NODE *InitLL(LL_NODE *spList) {
  l_linit(spList);
  spList->size = 0;
  return spList;
}

LL_NODE *ConsLL(void) {
  // The name in the message is the one the installation's programs have
  // always printed for this function.
  return InitLL(static_cast<LL_NODE *>(vpListAlloc(LL_HEADER_SIZE, "CreatLL")));
}

int IsEmptyLL(LL_NODE *spList) { return spList->next == spList ? 1 : 0; }

int SizeLL(LL_NODE *spList) {
  size_t iCount = iCountElements(spList);
  // Counts above INT_MAX are clamped so the int result never wraps.
  return iCount > INT_MAX ? INT_MAX : static_cast<int>(iCount);
}

// Stops at the head by address, not size, and reads next before each free; the head's size is left
// as it was.
LL_NODE *EmptyLL(LL_NODE *spList) {
  LL_NODE *sp = spList->next;
  while (sp != spList) {
    LL_NODE *spNext = sp->next;
    free(sp);
    sp = spNext;
  }
  l_linit(spList);
  return spList;
}

int DestLL(LL_NODE *spList) {
  EmptyLL(spList);
  free(spList);
  return 0;
}

// Swaps next and prev on every node and on the head itself, so an empty list just swaps the head's
// links to itself.
LL_NODE *ReverseLL(LL_NODE *spList) {
  LL_NODE *sp = spList;
  do {
    LL_NODE *spNext = sp->next;
    sp->next = sp->prev;
    sp->prev = spNext;
    sp = spNext;
  } while (sp != spList);
  return spList;
}

}  // extern "C"
