// Stable in-place merge sort of a list: O(n log n) comparisons, no memory
// beyond a recursion of depth log2(n).
#include "list_node.h"

namespace {

// Sorts the iCount nodes behind spPred as a chain of next links and returns
// the last node of the sorted run; the node after the run stays linked
// behind it. prev links are left stale and mended by the caller.
LL_NODE *spSortRun(LL_NODE *spPred, size_t iCount, LL_COMPARE_FN fCompare) {
  if (iCount == 0) return spPred;
  if (iCount == 1) return spPred->next;
  if (iCount == 2) {
    LL_NODE *spA = spPred->next;
    LL_NODE *spB = spA->next;
    if (fCompare(vpDataOf(spA), vpDataOf(spB)) <= 0) return spB;
    spA->next = spB->next;
    spB->next = spA;
    spPred->next = spB;
    return spA;
  }
  size_t iCountB = iCount / 2;
  size_t iCountA = iCount - iCountB;
  LL_NODE *spLastA = spSortRun(spPred, iCountA, fCompare);
  LL_NODE *spLastB = spSortRun(spLastA, iCountB, fCompare);
  LL_NODE *spAfter = spLastB->next;

  // Nodes of the first run stay where they are while they compare less or
  // equal (this keeps equal elements in order); nodes of the second run are
  // spliced in front of the first run's current node.
  LL_NODE *spPrev = spPred;
  LL_NODE *spA = spPred->next;
  LL_NODE *spB = spLastA->next;
  while (iCountA > 0 && iCountB > 0) {
    if (fCompare(vpDataOf(spA), vpDataOf(spB)) <= 0) {
      spPrev = spA;
      spA = spA->next;
      --iCountA;
    } else {
      LL_NODE *spNextB = spB->next;
      spPrev->next = spB;
      spB->next = spA;
      spPrev = spB;
      spB = spNextB;
      --iCountB;
    }
  }
  if (iCountA == 0) {
    // spPrev is the first run's last node; the rest of the second run
    // already ends in spAfter.
    spPrev->next = spB;
    return spLastB;
  }
  spLastA->next = spAfter;
  return spLastA;
}

}  // namespace

extern "C" {

LL_NODE *MergeSortLL(LL_NODE *spList, LL_COMPARE_FN fCompare) {
  size_t iCount = iCountElements(spList);
  if (iCount < 2) return spList;
  spSortRun(spList, iCount, fCompare);
  LL_NODE *spPrev = spList;
  for (LL_NODE *sp = spList->next; sp != spList; sp = sp->next) {
    sp->prev = spPrev;
    spPrev = sp;
  }
  spList->prev = spPrev;
  return spList;
}

}  // extern "C"
