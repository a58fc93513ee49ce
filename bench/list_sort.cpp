// Sorting a list of 1,000,000 elements: MergeSortLL and SysSortLL against
// std::stable_sort of the same keys in a vector, in one run. Every iteration
// starts from the same shuffled order.
#include <benchmark/benchmark.h>

#include "vd_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kElements = 1000000;

// Built once on the first call with the fixed seed 4711, so every benchmark and iteration sorts
// the same million keys in 0..999999, duplicates included.
const std::vector<int> &Keys() {
  static const std::vector<int> vKeys = [] {
    std::mt19937 tRng(4711);
    std::vector<int> v(kElements);
    for (int &i : v) i = static_cast<int>(tRng() % 1000000);
    return v;
  }();
  return vKeys;
}

int CompareInts(const void *vpA, const void *vpB) {
  int a = *static_cast<const int *>(vpA), b = *static_cast<const int *>(vpB);
  // Gives -1, 0 or 1 by comparison alone, so no pair of ints can overflow as a subtraction could.
  return (a > b) - (a < b);
}

// The elements in their original order, to relink before every sort.
struct KeyList {
  // The head exists before the constructor body starts appending copies of the keys.
  LL_NODE *spList = ConsLL();
  // Data pointers in insertion order, which Restore relinks to undo a sort without allocating.
  std::vector<void *> vElements;
  KeyList() {
    for (int iKey : Keys()) vElements.push_back(InsLastLLf(spList, sizeof iKey, &iKey));
  }
  ~KeyList() { DestLL(spList); }
  void Restore() {
    // Only the head is reset; each node's stale links are overwritten as l_lbefore appends it at
    // the tail.
    l_linit(spList);
    for (void *vp : vElements) l_lbefore(spList, reinterpret_cast<LL_NODE *>(static_cast<char *>(vp) - LL_HEADER_SIZE));
  }
  bool Sorted() {
    int iLast = -1;
    for (void *vp = FirstElmLL(spList); IsElmLL(vp); vp = NextElmLL(vp)) {
      if (*static_cast<int *>(vp) < iLast) return false;
      iLast = *static_cast<int *>(vp);
    }
    // The size check catches a sort that lost or repeated nodes, which the order check alone would
    // pass.
    return SizeLL(spList) == kElements;
  }
};

void SortList(benchmark::State &state, LL_NODE *(*fSort)(LL_NODE *, LL_COMPARE_FN)) {
  KeyList tList;
  for (auto _ : state) {
    // Relinking stays out of the measured time.
    state.PauseTiming();
    tList.Restore();
    state.ResumeTiming();
    benchmark::DoNotOptimize(fSort(tList.spList, CompareInts));
  }
  // Only the result of the last iteration is checked.
  if (!tList.Sorted()) state.SkipWithError("the list is not sorted");
  state.SetItemsProcessed(state.iterations() * kElements);
}

void BM_MergeSortLL(benchmark::State &state) { SortList(state, MergeSortLL); }
void BM_SysSortLL(benchmark::State &state) { SortList(state, SysSortLL); }

void BM_StableSortVector(benchmark::State &state) {
  std::vector<int> vKeys;
  for (auto _ : state) {
    state.PauseTiming();
    // Copying the keys back restores the unsorted order outside the timing.
    vKeys = Keys();
    state.ResumeTiming();
    std::stable_sort(vKeys.begin(), vKeys.end());
    benchmark::DoNotOptimize(vKeys.data());
  }
  if (!std::is_sorted(vKeys.begin(), vKeys.end())) state.SkipWithError("the vector is not sorted");
  state.SetItemsProcessed(state.iterations() * kElements);
}

BENCHMARK(BM_MergeSortLL)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SysSortLL)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StableSortVector)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
