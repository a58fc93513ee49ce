// Operations over every element: apply, copy, index.
#include "list_node.h"

extern "C" {

int ApplyLL(LL_NODE *spList, LL_APPLY_FN fApply) {
  // The next node is read before the call, so fApply may delete its element.
  LL_NODE *sp = spList->next;
  while (sp->size != 0) {
    LL_NODE *spNext = sp->next;
    int iResult = fApply(vpDataOf(sp));
    if (iResult != 0) return iResult;
    sp = spNext;
  }
  return 0;
}

LL_NODE *ConsPtrLL(LL_NODE *spList) {
  LL_NODE *spCopy = ConsLL();
  for (LL_NODE *sp = spList->next; sp->size != 0; sp = sp->next) {
    void *vpData = vpDataOf(sp);
    InsLastLLf(spCopy, sizeof vpData, &vpData);
  }
  return spCopy;
}

LL_NODE *ConsCopyLL(LL_NODE *spList) {
  LL_NODE *spCopy = ConsLL();
  for (LL_NODE *sp = spList->next; sp->size != 0; sp = sp->next) {
    InsLastLLf(spCopy, sp->size, vpDataOf(sp));
  }
  return spCopy;
}

void **LookInLL(LL_NODE *spList) {
  size_t iCount = iCountElements(spList);
  void **vpTable = static_cast<void **>(vpListAlloc((iCount + 1) * sizeof(void *), "LookInLL"));
  vpTable[0] = spList;
  size_t i = 1;
  for (LL_NODE *sp = spList->next; sp->size != 0; sp = sp->next) vpTable[i++] = vpDataOf(sp);
  return vpTable;
}

}  // extern "C"
