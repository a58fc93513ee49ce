// Sorting a list through qsort on an array of its data pointers.
#include "list_node.h"

#include <cstdlib>

namespace {

// qsort gives its comparison no context, so the running sort's function is
// kept here. Per thread, and saved around the sort, so that sorts on other
// threads, or one started by a comparison function, do not take it over.
thread_local LL_COMPARE_FN fSysCompare = nullptr;

}  // namespace

extern "C" {

int IntCompare(const void *vpA, const void *vpB) {
  return fSysCompare(*static_cast<void *const *>(vpA), *static_cast<void *const *>(vpB));
}

LL_NODE *SysSortLL(LL_NODE *spList, LL_COMPARE_FN fCompare) {
  size_t iCount = iCountElements(spList);
  if (iCount < 2) return spList;
  void **vpTable = static_cast<void **>(malloc(iCount * sizeof(void *)));
  if (vpTable == nullptr) return MergeSortLL(spList, fCompare);  // needs no memory
  LL_NODE *sp = spList->next;
  for (size_t i = 0; i < iCount; ++i, sp = sp->next) vpTable[i] = vpDataOf(sp);

  LL_COMPARE_FN fSaved = fSysCompare;
  fSysCompare = fCompare;
  qsort(vpTable, iCount, sizeof(void *), IntCompare);
  fSysCompare = fSaved;

  l_linit(spList);
  for (size_t i = 0; i < iCount; ++i) l_lbefore(spList, spNodeOf(vpTable[i]));
  free(vpTable);
  return spList;
}

}  // extern "C"
