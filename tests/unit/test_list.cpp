// The linked-list family: links stay consistent after every operation, the
// sorts agree with std::stable_sort, and the edges callers walk into.
#include <gtest/gtest.h>

#include "vd_list.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <list>
#include <random>
#include <string>
#include <vector>

namespace {

// A key to sort by and an id that is unique per item, so that two items with equal keys can still
// be told apart when checking stability and order.
struct Item {
  int iKey;
  int iId;
};

// Compares both fields, so a sort that swaps two equal-key items fails an equality check against
// the expected order.
bool operator==(const Item &a, const Item &b) { return a.iKey == b.iKey && a.iId == b.iId; }

// Steps back from an element's data address to its node header, which starts the malloc block; the
// test frees unlinked elements through this.
LL_NODE *NodeOf(void *vpElm) { return reinterpret_cast<LL_NODE *>(static_cast<char *>(vpElm) - LL_HEADER_SIZE); }
// The head's data address. Navigation calls return it when they walk off either end of the list,
// and IsElmLL reports 0 for it.
void *EndMarker(LL_NODE *spList) { return reinterpret_cast<char *>(spList) + LL_HEADER_SIZE; }
// Copies the bytes out instead of dereferencing the element pointer, so the element needs no
// particular alignment or type.
Item ItemAt(void *vpElm) {
  Item t;
  memcpy(&t, vpElm, sizeof t);
  return t;
}

// Walks the list from its head, checking both links of every node and that
// the head is the only node of size 0; returns the items in order.
::testing::AssertionResult ReadList(LL_NODE *spList, std::vector<Item> *vpItems, size_t iBound = 10000) {
  // Cleared first. On a failure the vector holds the items read before the break.
  vpItems->clear();
  // The head is the one node recognised by size 0; everything else in the walk relies on that.
  if (spList->size != 0) return ::testing::AssertionFailure() << "head size " << spList->size;
  LL_NODE *sp = spList;
  // Allows iBound + 1 steps. With a model of 2 items and a bound of 3, steps 0 and 1 read the
  // items and step 2 returns to the head, so a list longer than its model fails early instead of
  // being walked in full.
  for (size_t iSteps = 0; iSteps <= iBound; ++iSteps) {
    // Both links of the current node are checked before moving on, so a one-sided splice shows at
    // the step where it happened.
    if (sp->next->prev != sp) return ::testing::AssertionFailure() << "next.prev broken at " << iSteps;
    if (sp->prev->next != sp) return ::testing::AssertionFailure() << "prev.next broken at " << iSteps;
    sp = sp->next;
    if (sp == spList) return ::testing::AssertionSuccess();
    // A second size-0 node would be another list's head that got spliced into this one.
    if (sp->size == 0) return ::testing::AssertionFailure() << "second node of size 0 at " << iSteps;
    // Only lists of Item are read here. A node whose size was never set (a LinkIns* call that left
    // the caller's preset 0) also fails here.
    if (sp->size != sizeof(Item)) return ::testing::AssertionFailure() << "element size " << sp->size;
    vpItems->push_back(ItemAt(reinterpret_cast<char *>(sp) + LL_HEADER_SIZE));
  }
  // The bound ran out without returning to the head, so the links form a cycle that misses it, or
  // the list is longer than allowed.
  return ::testing::AssertionFailure() << "no way back to the head";
}

::testing::AssertionResult Matches(LL_NODE *spList, const std::list<Item> &tModel) {
  std::vector<Item> vItems;
  ::testing::AssertionResult r = ReadList(spList, &vItems, tModel.size() + 1);
  if (!r) return r;
  // The four-iterator std::equal also fails when the lengths differ.
  if (!std::equal(vItems.begin(), vItems.end(), tModel.begin(), tModel.end()))
    return ::testing::AssertionFailure() << "order differs from the model";
  // Cross-checks the counting calls against the model, as well as the links.
  if (SizeLL(spList) != static_cast<int>(tModel.size())) return ::testing::AssertionFailure() << "SizeLL";
  if (IsEmptyLL(spList) != (tModel.empty() ? 1 : 0)) return ::testing::AssertionFailure() << "IsEmptyLL";
  return ::testing::AssertionSuccess();
}

// Orders by key alone and returns -1, 0 or 1 without subtracting, so large keys cannot overflow.
// Equal keys tie, which the stability tests need.
int CompareKeys(const void *vpA, const void *vpB) {
  int a = static_cast<const Item *>(vpA)->iKey, b = static_cast<const Item *>(vpB)->iKey;
  return (a > b) - (a < b);
}

bool KeyLess(const Item &a, const Item &b) { return a.iKey < b.iKey; }

// An element in caller storage: a malloc block that starts at the header, so
// the list may free it like its own.
void *CallerElement(const Item &t, uint32_t iPresetSize) {
  char *cp = static_cast<char *>(malloc(LL_HEADER_SIZE + sizeof(Item)));
  // The preset size is written into the caller's header. Link* calls keep it, so a wrong preset or
  // a LinkIns* call that does not overwrite the 0 is caught by ReadList.
  reinterpret_cast<LL_NODE *>(cp)->size = iPresetSize;
  memcpy(cp + LL_HEADER_SIZE, &t, sizeof t);
  // Returns the data address, which is the form every list call takes and returns.
  return cp + LL_HEADER_SIZE;
}

// Two lists (one on the heap, one in caller storage) under random
// operations, each checked against a std::list after every step.
class RandomOps {
 public:
  // A fixed seed makes every run take the same steps, so a reported step number can be reproduced.
  RandomOps() : m_rng(20240611) {
    // List 0 gets a heap head from ConsLL. List 1's head is the member m_tHead, set up in place by
    // InitLL.
    m_spList[0] = ConsLL();
    m_spList[1] = InitLL(&m_tHead);
  }
  // m_tHead is a member, not a malloc block, so list 1 is only emptied while list 0 is destroyed
  // whole.
  ~RandomOps() {
    DestLL(m_spList[0]);
    EmptyLL(m_spList[1]);
  }

  // Performs one random operation on one list and stores its name in spWhat for the failure
  // message.
  void Step(std::string *spWhat);
  LL_NODE *List(int i) { return m_spList[i]; }
  const std::list<Item> &Model(int i) { return m_tModel[i]; }

 private:
  // iBelow must be positive. Pick(1) is always 0.
  int Pick(int iBelow) { return static_cast<int>(m_rng() % static_cast<unsigned>(iBelow)); }
  // Keys 0..5 give many ties for the sorts, and the id increases with every item, so no two items
  // compare equal.
  Item NewItem() { return Item{Pick(6), ++m_iLastId}; }
  // The element at 0-based index i of list l, and its model iterator.
  void *Elm(int l, int i) { return NthElmLL(m_spList[l], i + 1); }
  // Walks i steps from the front of the model. The lists are kept short, so this stays cheap.
  std::list<Item>::iterator It(int l, int i) { return std::next(m_tModel[l].begin(), i); }
  int Size(int l) { return static_cast<int>(m_tModel[l].size()); }

  void Insert(int l, int iHow, std::string *spWhat);
  void Remove(int l, int iHow, std::string *spWhat);
  void MoveChain(int l, std::string *spWhat);
  void Navigate(int l);

  // Drives every choice in Step and its helpers.
  std::mt19937 m_rng;
  LL_NODE m_tHead;
  // Index 0 is the heap-headed list and index 1 the one headed by m_tHead; m_tModel holds the
  // expected contents of each at the same index.
  LL_NODE *m_spList[2];
  std::list<Item> m_tModel[2];
  int m_iLastId = 0;
};

void RandomOps::Insert(int l, int iHow, std::string *spWhat) {
  static const char *cpNames[] = {"InsFirstLLf",     "InsLastLLf",      "InsAftLLf",     "InsBefLLf",
                                  "LinkFirstLL",     "LinkLastLL",      "LinkAftLL",     "LinkBefLL",
                                  "LinkInsFirstLLf", "LinkInsLastLLf",  "LinkInsAftLLf", "LinkInsBefLLf"};
  *spWhat = cpNames[iHow];
  LL_NODE *spList = m_spList[l];
  Item t = NewItem();
  // -1 marks an empty list, where no element can serve as the anchor.
  int iPos = Size(l) > 0 ? Pick(Size(l)) : -1;
  int iPlace = iHow % 4;  // first, last, after, before
  // After and before need an existing element, so on an empty list they fall back to first and
  // last. For example, iHow 6 becomes place 0 and runs LinkFirstLL.
  if (iPlace >= 2 && iPos < 0) iPlace -= 2;
  void *vpPos = iPos >= 0 ? Elm(l, iPos) : nullptr;
  void *vpNew = nullptr;
  // Link* keep the size the element carries; LinkIns* must set it.
  void *vpOwn = iHow >= 4 ? CallerElement(t, iHow < 8 ? sizeof(Item) : 0) : nullptr;
  // Flattens the family and the place into one case. For example, iHow 10 with place 2 gives case
  // 10 (LinkInsAftLLf), and iHow 2 with place 2 gives case 2.
  switch (iHow < 4 ? iPlace : (iHow < 8 ? 4 + iPlace : 8 + iPlace)) {
    case 0: vpNew = InsFirstLLf(spList, sizeof t, &t); break;
    case 1: vpNew = InsLastLLf(spList, sizeof t, &t); break;
    case 2: vpNew = InsAftLLf(vpPos, sizeof t, &t); break;
    case 3: vpNew = InsBefLLf(vpPos, sizeof t, &t); break;
    case 4: vpNew = LinkFirstLL(spList, vpOwn); break;
    case 5: vpNew = LinkLastLL(spList, vpOwn); break;
    case 6: vpNew = LinkAftLL(vpPos, vpOwn); break;
    case 7: vpNew = LinkBefLL(vpPos, vpOwn); break;
    case 8: vpNew = LinkInsFirstLLf(spList, sizeof t, vpOwn); break;
    case 9: vpNew = LinkInsLastLLf(spList, sizeof t, vpOwn); break;
    case 10: vpNew = LinkInsAftLLf(vpPos, sizeof t, vpOwn); break;
    case 11: vpNew = LinkInsBefLLf(vpPos, sizeof t, vpOwn); break;
  }
  if (iHow >= 4) {
    // Link calls must hand back the caller's own element rather than a copy of it.
    EXPECT_EQ(vpNew, vpOwn) << *spWhat;
  }
  EXPECT_EQ(ItemAt(vpNew), t) << *spWhat;
  // The model is updated from iPlace, after the fallback, so it matches the call that really ran.
  switch (iPlace) {
    case 0: m_tModel[l].push_front(t); break;
    case 1: m_tModel[l].push_back(t); break;
    // Inserting after position iPos is done in std::list by inserting before the element that
    // follows it.
    case 2: m_tModel[l].insert(std::next(It(l, iPos)), t); break;
    case 3: m_tModel[l].insert(It(l, iPos), t); break;
  }
}

// iHow 0..2 only unlink, and the test then frees the block. iHow 3..5 delete the element through
// the list.
void RandomOps::Remove(int l, int iHow, std::string *spWhat) {
  static const char *cpNames[] = {"UnlinkLL", "UnlinkNeLL", "UnlinkPrLL", "DelElmLL", "DelElmNeLL", "DelElmPrLL"};
  *spWhat = cpNames[iHow];
  // An empty list is left as it is. The name is still recorded for the message.
  if (Size(l) == 0) return;
  int iPos = Pick(Size(l));
  void *vpElm = Elm(l, iPos);
  // Neighbours are read before the removal because they are the expected return values of the Ne
  // and Pr variants.
  void *vpNext = NextElmLL(vpElm);
  void *vpPrev = PrevElmLL(vpElm);
  void *vpResult = nullptr;
  switch (iHow) {
    // Both copied and caller elements are single malloc blocks starting at the header, so freeing
    // through NodeOf covers either kind.
    case 0: vpResult = UnlinkLL(vpElm); free(NodeOf(vpElm)); break;
    case 1: vpResult = UnlinkNeLL(vpElm); free(NodeOf(vpElm)); break;
    case 2: vpResult = UnlinkPrLL(vpElm); free(NodeOf(vpElm)); break;
    case 3: DelElmLL(vpElm); break;
    case 4: vpResult = DelElmNeLL(vpElm); break;
    case 5: vpResult = DelElmPrLL(vpElm); break;
  }
  // UnlinkLL returns the element itself, the Ne variants return the next element and the Pr
  // variants the previous one. DelElmLL has no result to check.
  void *vpWant = iHow == 0 ? vpElm : (iHow == 1 || iHow == 4) ? vpNext : vpPrev;
  if (iHow != 3) {
    EXPECT_EQ(vpResult, vpWant) << *spWhat;
  }
  m_tModel[l].erase(It(l, iPos));
}

// Moves a chain of list l: into the other list, or within l to a place
// outside the chain.
void RandomOps::MoveChain(int l, std::string *spWhat) {
  LL_NODE *spSource = m_spList[l];
  int iKind = Pick(3);  // whole list, head chain, tail chain
  int iPlace = Pick(4);  // first, last, after, before
  // A whole-list move always goes to the other list. Head and tail chains move within the same
  // list half the time.
  bool bSame = iKind != 0 && Pick(2) == 0;
  int d = bSame ? l : 1 - l;
  int n = Size(l);
  // The chain is model [iFrom, iTo) of list l.
  int iFrom = 0, iTo = n;
  // A head chain is [0, iTo). It may be empty (iTo 0) or the whole list (iTo n).
  if (iKind == 1) iTo = Pick(n + 1);
  if (iKind == 2) {
    if (n == 0) {
      *spWhat = "no tail to move";
      return;
    }
    // A tail chain is [iFrom, n), which is never empty because iFrom < n.
    iFrom = Pick(n);
  }
  // Positions in the destination that lie outside the chain.
  int iLow = 0, iHigh = Size(d);
  // Within one list the anchor must lie outside the chain. With n 5 and a head chain ending at iTo
  // 2, the anchor is chosen from positions 2..4.
  if (bSame) {
    if (iKind == 1) iLow = iTo;
    if (iKind == 2) iHigh = iFrom;
  }
  // If no element lies outside the chain, after and before fall back to first and last.
  if (iPlace >= 2 && iLow >= iHigh) iPlace -= 2;
  int iPos = iPlace >= 2 ? iLow + Pick(iHigh - iLow) : -1;
  void *vpPos = iPos >= 0 ? Elm(d, iPos) : nullptr;
  // A head chain is bounded by the first element it leaves behind, and a tail chain by its own
  // first element. Whole-list moves take no bound.
  void *vpBound = iKind == 1 ? Elm(l, iTo) : Elm(l, iFrom);  // Elm(l, n) is the end marker
  LL_NODE *spDest = m_spList[d];

  static const char *cpNames[3][4] = {
      {"MoveListFirstLL", "MoveListLastLL", "MoveListAftLL", "MoveListBefLL"},
      {"MoveHeadFirstLL", "MoveHeadLastLL", "MoveHeadAftLL", "MoveHeadBefLL"},
      {"MoveTailFirstLL", "MoveTailLastLL", "MoveTailAftLL", "MoveTailBefLL"}};
  *spWhat = std::string(cpNames[iKind][iPlace]) + (bSame ? " within a list" : " between lists");
  void *vpResult = nullptr;
  // First and last moves return the destination head, while after and before moves return the
  // anchor element.
  void *vpExpected = iPlace >= 2 ? vpPos : static_cast<void *>(spDest);
  switch (iKind * 4 + iPlace) {
    case 0: vpResult = MoveListFirstLL(spDest, spSource); break;
    case 1: vpResult = MoveListLastLL(spDest, spSource); break;
    case 2: vpResult = MoveListAftLL(vpPos, spSource); break;
    case 3: vpResult = MoveListBefLL(vpPos, spSource); break;
    case 4: vpResult = MoveHeadFirstLL(spDest, spSource, vpBound); break;
    case 5: vpResult = MoveHeadLastLL(spDest, spSource, vpBound); break;
    case 6: vpResult = MoveHeadAftLL(vpPos, spSource, vpBound); break;
    case 7: vpResult = MoveHeadBefLL(vpPos, spSource, vpBound); break;
    case 8: vpResult = MoveTailFirstLL(spDest, spSource, vpBound); break;
    case 9: vpResult = MoveTailLastLL(spDest, spSource, vpBound); break;
    case 10: vpResult = MoveTailAftLL(vpPos, spSource, vpBound); break;
    case 11: vpResult = MoveTailBefLL(vpPos, spSource, vpBound); break;
  }
  EXPECT_EQ(vpResult, vpExpected) << *spWhat;

  // The model's insertion point is worked out the same way as in Insert: after an element means
  // before its successor.
  std::list<Item>::iterator itTarget;
  switch (iPlace) {
    case 0: itTarget = m_tModel[d].begin(); break;
    case 1: itTarget = m_tModel[d].end(); break;
    case 2: itTarget = std::next(It(d, iPos)); break;
    case 3: itTarget = It(d, iPos); break;
  }
  // A chain moved to where it starts stays (std::list forbids that splice).
  if (!(bSame && itTarget == It(l, iFrom))) m_tModel[d].splice(itTarget, m_tModel[l], It(l, iFrom), It(l, iTo));
}

// The navigation answers agree with the model at a random place.
void RandomOps::Navigate(int l) {
  LL_NODE *spList = m_spList[l];
  int n = Size(l);
  // Draws from -(n+2) to n+2. For n 3 that is Pick(11) - 5, a value in -5..5, which reaches past
  // both ends.
  int iN = Pick(2 * n + 5) - (n + 2);  // both directions, past the ends too
  // Counts n + 1 slots, the head plus n elements, and keeps the result non-negative. For n 3: -1
  // gives 3 (the last element), 4 gives 0 (the end marker) and 5 gives 1, as NavigationAtTheEnds
  // expects.
  int iWrapped = ((iN % (n + 1)) + (n + 1)) % (n + 1);  // 0 is the head
  void *vpNth = NthElmLL(spList, iN);
  if (iWrapped == 0) {
    EXPECT_EQ(vpNth, EndMarker(spList));
    // IsElmLL answers with the element's size, so 0 identifies the head.
    EXPECT_EQ(IsElmLL(vpNth), 0u);
    return;
  }
  EXPECT_EQ(ItemAt(vpNth), *It(l, iWrapped - 1));
  EXPECT_EQ(IndexElmLL(spList, vpNth), iWrapped);
  EXPECT_EQ(IsNthElmLL(spList, iWrapped, vpNth), 1);
  EXPECT_EQ(IsFirstElmLL(vpNth), iWrapped == 1 ? 1 : 0);
  EXPECT_EQ(IsLastElmLL(vpNth), iWrapped == n ? 1 : 0);
  // RelNthElmLL must wrap through the head the same way NthElmLL does, so it is compared with an
  // absolute index, not with the model.
  int iRel = Pick(2 * n + 1) - n;
  EXPECT_EQ(RelNthElmLL(vpNth, iRel), NthElmLL(spList, iWrapped + iRel));
  void *vpNextC = NextCElmLL(vpNth);
  // The circular step skips the head: after the last element comes the first.
  EXPECT_EQ(vpNextC, iWrapped == n ? FirstElmLL(spList) : NextElmLL(vpNth));
  void *vpPrevC = PrevCElmLL(vpNth);
  EXPECT_EQ(vpPrevC, iWrapped == 1 ? LastElmLL(spList) : PrevElmLL(vpNth));
}

// The bands are 45% inserts, 25% removals, 15% chain moves, 3% reverse, 3% merge sort, 3% system
// sort, 1% empty and 5% navigation.
void RandomOps::Step(std::string *spWhat) {
  int l = Pick(2);
  // Once the two lists hold 48 items together, inserts are moved to other bands (45..89). This
  // stops growth and keeps the model walks short.
  bool bFull = Size(0) + Size(1) >= 48;
  int iOp = Pick(100);
  if (bFull && iOp < 45) iOp += 45;
  if (iOp < 45) {
    // iOp % 12 spreads the draw over the twelve insert kinds.
    Insert(l, iOp % 12, spWhat);
  } else if (iOp < 70) {
    Remove(l, iOp % 6, spWhat);
  } else if (iOp < 85) {
    MoveChain(l, spWhat);
  } else if (iOp < 88) {
    *spWhat = "ReverseLL";
    EXPECT_EQ(ReverseLL(m_spList[l]), m_spList[l]);
    m_tModel[l].reverse();
  } else if (iOp < 91) {
    *spWhat = "MergeSortLL";
    EXPECT_EQ(MergeSortLL(m_spList[l], CompareKeys), m_spList[l]);
    m_tModel[l].sort(KeyLess);  // std::list::sort is stable
  } else if (iOp < 94) {
    // Equal keys may change places: take the list's order once the keys
    // are seen to be sorted and the elements to be the same.
    *spWhat = "SysSortLL";
    EXPECT_EQ(SysSortLL(m_spList[l], CompareKeys), m_spList[l]);
    std::vector<Item> vGot;
    // An ASSERT in this void method only leaves Step. The caller's HasFailure check then stops the
    // test.
    ASSERT_TRUE(ReadList(m_spList[l], &vGot));
    std::vector<Item> vWant(m_tModel[l].begin(), m_tModel[l].end());
    std::stable_sort(vWant.begin(), vWant.end(), KeyLess);
    // Position by position only the keys must match, because the order within equal keys is free
    // here.
    for (size_t i = 0; i < vWant.size() && i < vGot.size(); ++i) EXPECT_EQ(vGot[i].iKey, vWant[i].iKey);
    // The same items, compared by both key and id, must all still be present.
    EXPECT_TRUE(std::is_permutation(vGot.begin(), vGot.end(), vWant.begin(), vWant.end()));
    // The model adopts the list's order so that later steps can compare exactly again.
    m_tModel[l].assign(vGot.begin(), vGot.end());
  } else if (iOp < 95) {
    *spWhat = "EmptyLL";
    EXPECT_EQ(EmptyLL(m_spList[l]), m_spList[l]);
    m_tModel[l].clear();
  } else {
    *spWhat = "navigation";
    Navigate(l);
  }
}

// After every step both lists are compared with their models. The HasFailure check also catches
// EXPECT failures inside Step and reports the step and its name.
TEST(List, RandomOperationsKeepTheLinksAndFollowTheModel) {
  RandomOps tOps;
  for (int iStep = 0; iStep < 20000; ++iStep) {
    std::string sWhat;
    tOps.Step(&sWhat);
    ASSERT_TRUE(Matches(tOps.List(0), tOps.Model(0))) << "step " << iStep << " " << sWhat;
    ASSERT_TRUE(Matches(tOps.List(1), tOps.Model(1))) << "step " << iStep << " " << sWhat;
    if (::testing::Test::HasFailure()) FAIL() << "step " << iStep << " " << sWhat;
  }
}

// A list of the items, built with InsLastLLf.
LL_NODE *Build(const std::vector<Item> &vItems) {
  LL_NODE *spList = ConsLL();
  for (const Item &t : vItems) InsLastLLf(spList, sizeof t, &t);
  return spList;
}

std::vector<Item> Items(LL_NODE *spList) {
  std::vector<Item> v;
  EXPECT_TRUE(ReadList(spList, &v));
  return v;
}

// Each id is the item's original position, so a stable sort has a single correct result. "all
// equal" matches no branch and gets key 0. The generator is used only by the two random shapes, so
// nullptr works for the others.
std::vector<Item> Shaped(const std::string &sShape, int n, std::mt19937 *spRng) {
  std::vector<Item> v;
  for (int i = 0; i < n; ++i) {
    int iKey = 0;
    if (sShape == "few keys") iKey = static_cast<int>((*spRng)() % 5);
    if (sShape == "many keys") iKey = static_cast<int>((*spRng)() % 1000000);
    // i / 3 gives runs of three equal keys, and (n - i) / 3 in the descending shape does the same.
    if (sShape == "ascending") iKey = i / 3;
    if (sShape == "descending") iKey = (n - i) / 3;
    v.push_back(Item{iKey, i});
  }
  return v;
}

// Reset before each sort and read after it to bound the work MergeSortLL does.
long g_iComparisons = 0;
int CountingCompare(const void *vpA, const void *vpB) {
  ++g_iComparisons;
  return CompareKeys(vpA, vpB);
}

TEST(List, MergeSortIsStableAndAgreesWithStableSort) {
  std::mt19937 tRng(7);
  for (const char *cpShape : {"few keys", "many keys", "all equal", "ascending", "descending"}) {
    // The sizes lie on and around powers of two, where merge splits change shape.
    for (int n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 31, 33, 100, 1000, 4097}) {
      SCOPED_TRACE(std::string(cpShape) + " n=" + std::to_string(n));
      std::vector<Item> vItems = Shaped(cpShape, n, &tRng);
      LL_NODE *spList = Build(vItems);
      g_iComparisons = 0;
      EXPECT_EQ(MergeSortLL(spList, CountingCompare), spList);
      std::stable_sort(vItems.begin(), vItems.end(), KeyLess);
      EXPECT_EQ(Items(spList), vItems);
      // iLog is ceil(log2 n). For n 5 that is 3, so at most 15 comparisons are allowed. For n 0
      // and 1 the bound is 0, so no comparison may happen at all.
      long iLog = 0;
      while ((1L << iLog) < n) ++iLog;
      EXPECT_LE(g_iComparisons, n * iLog);
      DestLL(spList);
    }
  }
}

// The system sort is not required to be stable, so only the key sequence and the set of items are
// checked.
TEST(List, SysSortOrdersTheKeysAndKeepsTheElements) {
  std::mt19937 tRng(11);
  for (const char *cpShape : {"few keys", "many keys", "all equal", "descending"}) {
    for (int n : {0, 1, 2, 3, 17, 1000}) {
      SCOPED_TRACE(std::string(cpShape) + " n=" + std::to_string(n));
      std::vector<Item> vItems = Shaped(cpShape, n, &tRng);
      LL_NODE *spList = Build(vItems);
      EXPECT_EQ(SysSortLL(spList, CompareKeys), spList);
      std::vector<Item> vGot = Items(spList);
      std::stable_sort(vItems.begin(), vItems.end(), KeyLess);
      ASSERT_EQ(vGot.size(), vItems.size());
      for (size_t i = 0; i < vGot.size(); ++i) EXPECT_EQ(vGot[i].iKey, vItems[i].iKey) << i;
      EXPECT_TRUE(std::is_permutation(vGot.begin(), vGot.end(), vItems.begin(), vItems.end()));
      DestLL(spList);
    }
  }
}

// Fails the test if a sort calls the comparison on a list with nothing in it.
int NeverCalled(const void *, const void *) {
  ADD_FAILURE() << "an empty list has nothing to compare";
  return 0;
}

TEST(List, EmptyListAnswers) {
  LL_NODE *spList = ConsLL();
  EXPECT_EQ(FirstElmLL(spList), EndMarker(spList));
  EXPECT_EQ(LastElmLL(spList), EndMarker(spList));
  EXPECT_EQ(IsElmLL(FirstElmLL(spList)), 0u);
  EXPECT_EQ(SizeLL(spList), 0);
  EXPECT_EQ(IsEmptyLL(spList), 1);
  EXPECT_EQ(MergeSortLL(spList, NeverCalled), spList);
  EXPECT_EQ(SysSortLL(spList, NeverCalled), spList);
  // Slot 0 of the table is the head (later slots hold the elements, as
  // CopiesKeepSizesBytesAndOrder shows). The caller frees the table.
  void **vpTable = LookInLL(spList);
  EXPECT_EQ(vpTable[0], static_cast<void *>(spList));
  free(vpTable);
  std::vector<Item> v;
  EXPECT_TRUE(ReadList(spList, &v));
  // DestLL reports 0 for the head it released.
  EXPECT_EQ(DestLL(spList), 0);
}

TEST(List, NavigationAtTheEnds) {
  LL_NODE *spList = Build({{1, 1}, {2, 2}, {3, 3}});
  void *vpFirst = FirstElmLL(spList), *vpLast = LastElmLL(spList);
  struct {
    int iN;
    void *vpWant;
  } tCases[] = {{1, vpFirst}, {-1, vpLast}, {0, EndMarker(spList)}, {4, EndMarker(spList)}, {5, vpFirst},
                {-4, EndMarker(spList)}, {-5, vpLast}, {3, vpLast}};
  for (const auto &c : tCases) EXPECT_EQ(NthElmLL(spList, c.iN), c.vpWant) << c.iN;
  EXPECT_EQ(RelNthElmLL(vpFirst, 0), vpFirst);
  // Three steps from the first of three elements land on the end marker, not back on the first.
  EXPECT_EQ(RelNthElmLL(vpFirst, 3), EndMarker(spList));
  EXPECT_EQ(NextElmLL(vpLast), EndMarker(spList));
  EXPECT_EQ(PrevElmLL(vpFirst), EndMarker(spList));
  EXPECT_EQ(NextCElmLL(vpLast), vpFirst);
  EXPECT_EQ(PrevCElmLL(vpFirst), vpLast);
  EXPECT_EQ(IndexElmLL(spList, vpFirst), 1);
  EXPECT_EQ(IndexElmLL(spList, vpLast), 3);

  LL_NODE *spOther = Build({{9, 9}});
  void *vpOnly = FirstElmLL(spOther);
  // An element of another list and the end marker both have index 0, meaning not an element of
  // this list.
  EXPECT_EQ(IndexElmLL(spList, vpOnly), 0);
  EXPECT_EQ(IndexElmLL(spList, EndMarker(spList)), 0);
  // With a single element, the circular steps come back to that element.
  EXPECT_EQ(NextCElmLL(vpOnly), vpOnly);
  EXPECT_EQ(PrevCElmLL(vpOnly), vpOnly);
  EXPECT_EQ(IsFirstElmLL(vpOnly), 1);
  EXPECT_EQ(IsLastElmLL(vpOnly), 1);
  DestLL(spOther);
  DestLL(spList);
}

TEST(List, DeletingWhileWalkingEndsAtTheEndMarker) {
  LL_NODE *spList = Build({{1, 1}, {2, 2}, {3, 3}});
  // Deleting the last element and going forward ends on the end marker, and so does deleting the
  // first and going back.
  EXPECT_EQ(DelElmNeLL(LastElmLL(spList)), EndMarker(spList));
  EXPECT_EQ(DelElmPrLL(FirstElmLL(spList)), EndMarker(spList));
  EXPECT_EQ(Items(spList), (std::vector<Item>{{2, 2}}));
  int iVisited = 0;
  // A delete-while-walking loop: each deletion returns the next element, and the loop stops at the
  // end marker, where IsElmLL is 0.
  for (void *vp = FirstElmLL(spList); IsElmLL(vp); vp = DelElmNeLL(vp)) ++iVisited;
  EXPECT_EQ(iVisited, 1);
  EXPECT_EQ(IsEmptyLL(spList), 1);
  DestLL(spList);
}

std::vector<int> g_vVisited;
// Deletes the element it is handed. All five ids are seen only if ApplyLL takes the next link
// before calling it.
int DeleteIt(void *vpElm) {
  g_vVisited.push_back(ItemAt(vpElm).iId);
  DelElmLL(vpElm);
  return 0;
}
// A nonzero result stops the walk, and ApplyLL returns that value.
int StopAtThree(void *vpElm) {
  g_vVisited.push_back(ItemAt(vpElm).iId);
  return ItemAt(vpElm).iId == 3 ? 42 : 0;
}

TEST(List, ApplyVisitsEveryElementOnceAndStopsAtAResult) {
  // The ascending shape gives ids 0..4 in list order.
  LL_NODE *spList = Build(Shaped("ascending", 5, nullptr));
  g_vVisited.clear();
  EXPECT_EQ(ApplyLL(spList, StopAtThree), 42);
  EXPECT_EQ(g_vVisited, (std::vector<int>{0, 1, 2, 3}));
  g_vVisited.clear();
  EXPECT_EQ(ApplyLL(spList, DeleteIt), 0);
  EXPECT_EQ(g_vVisited, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Items(spList), std::vector<Item>{});
  DestLL(spList);
}

TEST(List, MovingAWholeListLeavesTheSourceEmptyAndUsable) {
  LL_NODE *spDest = Build({{1, 1}, {2, 2}});
  LL_NODE *spSource = Build({{3, 3}, {4, 4}});
  // The source's items go in front of the anchor {2,2}, and the anchor is returned.
  EXPECT_EQ(MoveListBefLL(LastElmLL(spDest), spSource), LastElmLL(spDest));
  EXPECT_EQ(Items(spDest), (std::vector<Item>{{1, 1}, {3, 3}, {4, 4}, {2, 2}}));
  EXPECT_EQ(Items(spSource), std::vector<Item>{});
  Item t{5, 5};
  // The emptied source head still accepts inserts.
  InsLastLLf(spSource, sizeof t, &t);
  EXPECT_EQ(Items(spSource), std::vector<Item>{t});
  DestLL(spSource);
  DestLL(spDest);
}

// Before the node that ends the chain is where the chain already stands: the
// list must stay whole.
TEST(List, MovingAChainBeforeItsOwnEndLeavesTheListAsItWas) {
  // With the ascending shape the chain is the first two elements, and the anchor is the element
  // that bounds them.
  std::vector<Item> vItems = Shaped("ascending", 5, nullptr);
  LL_NODE *spList = Build(vItems);
  void *vpThird = NthElmLL(spList, 3);
  MoveHeadBefLL(vpThird, spList, vpThird);
  EXPECT_EQ(Items(spList), vItems);
  // A head chain bounded by the end marker is the whole list, and here it is moved to the end of
  // that same list.
  MoveHeadLastLL(spList, spList, EndMarker(spList));
  EXPECT_EQ(Items(spList), vItems);
  // A tail chain starting at the third element is moved to the end, where it already stands.
  MoveTailLastLL(spList, spList, vpThird);
  EXPECT_EQ(Items(spList), vItems);
  DestLL(spList);
}

TEST(List, ReverseTwiceRestoresTheOrder) {
  std::vector<Item> vItems = Shaped("ascending", 6, nullptr);
  LL_NODE *spList = Build(vItems);
  ReverseLL(spList);
  std::vector<Item> vReversed(vItems.rbegin(), vItems.rend());
  EXPECT_EQ(Items(spList), vReversed);
  ReverseLL(spList);
  EXPECT_EQ(Items(spList), vItems);
  DestLL(spList);
}

TEST(List, CopiesKeepSizesBytesAndOrder) {
  LL_NODE *spList = ConsLL();
  const std::string sTexts[] = {"a", "longer text", std::string(300, 'x')};
  // Sizes include the terminating null, so the copies can be read back as C strings.
  for (const std::string &s : sTexts) InsLastLLf(spList, static_cast<uint32_t>(s.size() + 1), s.c_str());

  // ConsCopyLL gives new nodes holding the same bytes. ConsPtrLL gives elements that each hold a
  // pointer to an element of the original list.
  LL_NODE *spCopy = ConsCopyLL(spList);
  LL_NODE *spPtrs = ConsPtrLL(spList);
  void **vpTable = LookInLL(spList);
  EXPECT_EQ(vpTable[0], static_cast<void *>(spList));
  EXPECT_EQ(SizeLL(spCopy), 3);
  EXPECT_EQ(SizeLL(spPtrs), 3);
  void *vpOrig = FirstElmLL(spList), *vpCopy = FirstElmLL(spCopy), *vpPtr = FirstElmLL(spPtrs);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(IsElmLL(vpCopy), IsElmLL(vpOrig));
    EXPECT_NE(vpCopy, vpOrig);
    EXPECT_EQ(std::string(static_cast<char *>(vpCopy)), sTexts[i]);
    // A pointer element's size is that of one pointer.
    EXPECT_EQ(IsElmLL(vpPtr), sizeof(void *));
    void *vpHeld;
    memcpy(&vpHeld, vpPtr, sizeof vpHeld);
    EXPECT_EQ(vpHeld, vpOrig);
    EXPECT_EQ(vpTable[i + 1], vpOrig);
    vpOrig = NextElmLL(vpOrig);
    vpCopy = NextElmLL(vpCopy);
    vpPtr = NextElmLL(vpPtr);
  }
  free(vpTable);
  DestLL(spPtrs);
  DestLL(spCopy);
  DestLL(spList);
}

// Callers that link their own elements rely on the data standing exactly one
// header behind the node, aligned like a malloc block.
TEST(List, DataStandsOneHeaderBehindItsNode) {
  // The link placed directly in front of the data is the layout Link* callers build.
  struct Mine {
    LL_NODE tLink;
    long double dValue;
  };
  static_assert(offsetof(Mine, dValue) == LL_HEADER_SIZE);
  static_assert(LL_HEADER_SIZE % alignof(max_align_t) == 0);
  static_assert(LL_HEADER_SIZE >= 2 * sizeof(void *) + sizeof(uint32_t));

  LL_NODE tHead;
  LL_NODE *spList = InitLL(&tHead);
  // Value-initialized, so the link fields start zeroed before the element is linked.
  Mine tMine{};
  // LinkLastLL keeps the size the element carries, so it has to be set by hand.
  tMine.tLink.size = sizeof tMine.dValue;
  tMine.dValue = 2.5L;
  EXPECT_EQ(LinkLastLL(spList, &tMine.dValue), &tMine.dValue);
  EXPECT_EQ(*static_cast<long double *>(FirstElmLL(spList)), 2.5L);
  EXPECT_EQ(IsElmLL(&tMine.dValue), sizeof tMine.dValue);
  int iValue = 7;
  void *vpNew = InsLastLLf(spList, sizeof iValue, &iValue);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(vpNew) % alignof(max_align_t), 0u);
  // tHead.prev is the last node, which is the one just inserted; its data starts exactly one
  // header after it.
  EXPECT_EQ(static_cast<char *>(vpNew) - reinterpret_cast<char *>(tHead.prev), static_cast<ptrdiff_t>(LL_HEADER_SIZE));
  EXPECT_EQ(SizeLL(spList), 2);
  DelElmLL(vpNew);
  // tMine lives on the stack, so it is only unlinked and never freed.
  UnlinkLL(&tMine.dValue);
  EXPECT_EQ(IsEmptyLL(spList), 1);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

#ifndef _WIN32
// Keeps the blocks that use up the memory from being optimised away.
void *volatile g_vpSink;

// The process's address space is capped so that malloc really fails.
void CapMemory() {
  // Limits the address space to 512 MiB for both the soft and the hard limit.
  struct rlimit tLimit = {512UL << 20, 512UL << 20};
  setrlimit(RLIMIT_AS, &tLimit);
}
#endif

TEST(ListDeathTest, AllocationFailureEndsTheProcessWithTheMessage) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator aborts instead of returning null";
#ifdef _WIN32
  // Windows caps a process's memory only through a job's memory limit, and
  // Wine accepts that limit without enforcing it (measured: a process in a
  // job limited to 512 MB still gets 4 GB from malloc and commits 1 GB), so
  // malloc never fails here and using the memory up would take the machine's.
  GTEST_SKIP() << "no memory limit that makes malloc fail: a job's memory limit is not "
                  "enforced under Wine";
#else
  // The threadsafe style runs the death test in a fresh run of the test binary, so the capped
  // limit affects only that child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A node of UINT32_MAX bytes cannot fit under the cap, so the allocation inside InsLastLLf
  // fails. The process must exit with code 255 and print exactly this line.
  EXPECT_EXIT(
      {
        CapMemory();
        LL_NODE *spList = ConsLL();
        static char cSource[1];
        InsLastLLf(spList, UINT32_MAX, cSource);
      },
      ::testing::ExitedWithCode(255), "^In InsLLf: malloc returned NULL \n$");
  // Memory is used up first in 1 MiB blocks and then in header-sized blocks, so even the small
  // allocation of a new head in ConsLL fails. g_vpSink keeps each block reachable.
  EXPECT_EXIT(
      {
        CapMemory();
        void *vp;
        while ((vp = malloc(1 << 20)) != nullptr) g_vpSink = vp;
        while ((vp = malloc(LL_HEADER_SIZE)) != nullptr) g_vpSink = vp;
        ConsLL();
      },
      ::testing::ExitedWithCode(255), "^In CreatLL: malloc returned NULL \n$");
#endif
}

}  // namespace
