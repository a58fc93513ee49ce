// Stepping through a list and asking where an element stands.
#include "list_node.h"

namespace {

// n steps along next (n > 0) or prev (n < 0); the head counts as a step.
LL_NODE *spStep(LL_NODE *sp, int iN) {
  // The head counts as a step: from the head 1 reaches the first element, 0 the head's own data
  // address, and a count beyond the size wraps past the head.
  for (; iN > 0; --iN) sp = sp->next;
  for (; iN < 0; ++iN) sp = sp->prev;
  return sp;
}

}  // namespace

extern "C" {

void *FirstElmLL(LL_NODE *spList) { return vpDataOf(spList->next); }

void *LastElmLL(LL_NODE *spList) { return vpDataOf(spList->prev); }

void *NextElmLL(void *vpElm) { return vpDataOf(spNodeOf(vpElm)->next); }

void *PrevElmLL(void *vpElm) { return vpDataOf(spNodeOf(vpElm)->prev); }

// Skips the head once, so the walk cycles; in a list of one element it returns that same element.
void *NextCElmLL(void *vpElm) {
  LL_NODE *sp = spNodeOf(vpElm)->next;
  if (sp->size == 0) sp = sp->next;
  return vpDataOf(sp);
}

void *PrevCElmLL(void *vpElm) {
  LL_NODE *sp = spNodeOf(vpElm)->prev;
  if (sp->size == 0) sp = sp->prev;
  return vpDataOf(sp);
}

void *NthElmLL(LL_NODE *spList, int iN) { return vpDataOf(spStep(spList, iN)); }

void *RelNthElmLL(void *vpElm, int iN) { return vpDataOf(spStep(spNodeOf(vpElm), iN)); }

// Nonzero means a real element; 0 means the address is the head's, as FirstElmLL gives on an empty
// list or NextElmLL after the last.
uint32_t IsElmLL(void *vpElm) { return spNodeOf(vpElm)->size; }

int IsLastElmLL(void *vpElm) { return spNodeOf(vpElm)->next->size == 0 ? 1 : 0; }

int IsFirstElmLL(void *vpElm) { return spNodeOf(vpElm)->prev->size == 0 ? 1 : 0; }

int IsNthElmLL(LL_NODE *spList, int iN, void *vpElm) { return NthElmLL(spList, iN) == vpElm ? 1 : 0; }

// Positions count from 1, so 0 can mean the element was not found before the head.
int IndexElmLL(LL_NODE *spList, void *vpElm) {
  int iIndex = 1;
  for (LL_NODE *sp = spList->next; sp->size != 0; sp = sp->next, ++iIndex) {
    if (vpDataOf(sp) == vpElm) return iIndex;
  }
  return 0;
}

}  // extern "C"
