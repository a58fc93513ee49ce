// Moving chains of elements between lists or within one, in constant time.
#include "list_node.h"

namespace {

// Inserting "before pos" is CutPaste after pos.prev. When pos is the node
// that ends the chain, pos.prev is the chain's own last node and CutPaste
// would tie the chain into a loop of its own, losing it from the list; the
// chain already stands before pos then, so there is nothing to do.
void vCutPasteBefore(LL_NODE *spFirst, LL_NODE *spEnd, LL_NODE *spPos) {
  if (spFirst == spEnd || spPos == spEnd) return;
  CutPaste(spFirst, spEnd, spPos->prev);
}

}  // namespace

extern "C" {

void CutPaste(LL_NODE *spFirst, LL_NODE *spEnd, LL_NODE *spPos) {
  if (spFirst == spEnd) return;
  LL_NODE *spLast = spEnd->prev;
  spFirst->prev->next = spEnd;
  spEnd->prev = spFirst->prev;
  spLast->next = spPos->next;
  spFirst->prev = spPos;
  spPos->next->prev = spLast;
  spPos->next = spFirst;
}

LL_NODE *MoveListFirstLL(LL_NODE *spDest, LL_NODE *spSource) {
  CutPaste(spSource->next, spSource, spDest);
  return spDest;
}

LL_NODE *MoveListLastLL(LL_NODE *spDest, LL_NODE *spSource) {
  vCutPasteBefore(spSource->next, spSource, spDest);
  return spDest;
}

void *MoveListAftLL(void *vpPos, LL_NODE *spSource) {
  CutPaste(spSource->next, spSource, spNodeOf(vpPos));
  return vpPos;
}

void *MoveListBefLL(void *vpPos, LL_NODE *spSource) {
  vCutPasteBefore(spSource->next, spSource, spNodeOf(vpPos));
  return vpPos;
}

LL_NODE *MoveHeadFirstLL(LL_NODE *spDest, LL_NODE *spSource, void *vpEnd) {
  CutPaste(spSource->next, spNodeOf(vpEnd), spDest);
  return spDest;
}

LL_NODE *MoveHeadLastLL(LL_NODE *spDest, LL_NODE *spSource, void *vpEnd) {
  vCutPasteBefore(spSource->next, spNodeOf(vpEnd), spDest);
  return spDest;
}

void *MoveHeadAftLL(void *vpPos, LL_NODE *spSource, void *vpEnd) {
  CutPaste(spSource->next, spNodeOf(vpEnd), spNodeOf(vpPos));
  return vpPos;
}

void *MoveHeadBefLL(void *vpPos, LL_NODE *spSource, void *vpEnd) {
  vCutPasteBefore(spSource->next, spNodeOf(vpEnd), spNodeOf(vpPos));
  return vpPos;
}

LL_NODE *MoveTailFirstLL(LL_NODE *spDest, LL_NODE *spSource, void *vpStart) {
  CutPaste(spNodeOf(vpStart), spSource, spDest);
  return spDest;
}

LL_NODE *MoveTailLastLL(LL_NODE *spDest, LL_NODE *spSource, void *vpStart) {
  vCutPasteBefore(spNodeOf(vpStart), spSource, spDest);
  return spDest;
}

void *MoveTailAftLL(void *vpPos, LL_NODE *spSource, void *vpStart) {
  CutPaste(spNodeOf(vpStart), spSource, spNodeOf(vpPos));
  return vpPos;
}

void *MoveTailBefLL(void *vpPos, LL_NODE *spSource, void *vpStart) {
  vCutPasteBefore(spNodeOf(vpStart), spSource, spNodeOf(vpPos));
  return vpPos;
}

}  // extern "C"
