// The exported list family as a sequence of operations decoded from the
// input, on three lists (two made by ConsLL, one on caller storage) and a
// pool of unlinked elements. After every operation each list is walked link
// by link and compared with a shadow model of what it must hold: the next
// and prev links agree, the walk comes back to the head, sizes, contents
// and counts are those expected. Every element is a malloc block of its
// exact size, so a read or write past an element is a finding too.
#include "fuzz_check.h"

#include "vd_list.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Each pass of the loop picks one of six kinds of change, and the chosen routine reads its own
// further bytes from Input, calls the list routine and makes the same change to the matching model
// vector in State. A model vector holds its list's Elem records in link order, so a vector index
// is a list position and an index equal to the count stands for the head. After every pass
// vCheckList walks all three lists against their models. Unlinked elements move to vecLoose until
// they are linked again or freed at the end, and deleted ones simply leave the model.
constexpr int kLists = 3;
// iTotal counts linked and loose elements together; at this cap inserts and links are skipped
// while the other kinds of change still run.
constexpr size_t kMaxElements = 120;
constexpr int kMaxOps = 120;

// An element's data: id, key (what the sorts compare), then filler bytes
// that follow from the id.
struct Elem {
  // Points at the element's data, just past its LL_NODE header; nullptr until the element is
  // inserted or made by sCallerElem.
  void *vp;
  uint32_t iId;
  uint32_t iKey;
  // Between 8 and 40 bytes: 8 for id and key, and up to 32 bytes of filler.
  uint32_t iSize;
};

struct Input {
  const unsigned char *ucp;
  size_t iLen;
  size_t iPos;
  bool bEmpty() const { return iPos >= iLen; }
  // Past the end it yields 0, so a truncated operation still decodes, with zero for each missing
  // byte.
  unsigned uByte() { return iPos < iLen ? ucp[iPos++] : 0; }
};

struct State {
  LL_NODE *aspList[kLists];
  std::vector<Elem> avecModel[kLists];
  std::vector<Elem> vecLoose;  // unlinked, still ours to free
  // Ids are unique within a run, and the filler depends on the id, so two elements of the same key
  // and size still differ in content.
  uint32_t iNextId = 1;
};

LL_NODE *spNode(void *vp) {
  // The inverse of vpData: steps back from the data pointer to the node header.
  return reinterpret_cast<LL_NODE *>(static_cast<char *>(vp) - LL_HEADER_SIZE);
}
void *vpData(LL_NODE *sp) { return reinterpret_cast<char *>(sp) + LL_HEADER_SIZE; }
// The head's own data address serves as the end marker that navigation returns; the head carries
// no data (its size is checked to be 0).
void *vpEnd(LL_NODE *spList) { return vpData(spList); }

void vFill(unsigned char *ucp, uint32_t iId, uint32_t iKey, uint32_t iSize) {
  memcpy(ucp, &iId, 4);
  memcpy(ucp + 4, &iKey, 4);
  // For example, with id 3 byte 8 is 3*7+8 = 29 and byte 9 is 30, truncated to a byte.
  for (uint32_t i = 8; i < iSize; ++i) ucp[i] = static_cast<unsigned char>(iId * 7 + i);
}

bool bContentIntact(const Elem &e) {
  // 40 bytes is the largest iSize, so any element's expected image fits.
  unsigned char auc[8 + 32];
  vFill(auc, e.iId, e.iKey, e.iSize);
  return memcmp(e.vp, auc, e.iSize) == 0;
}

// Compares the 32-bit keys at data offset 4 as unsigned values, returning -1, 0 or 1.
int iCompareKeys(const void *vpA, const void *vpB) {
  uint32_t a, b;
  memcpy(&a, static_cast<const char *>(vpA) + 4, 4);
  memcpy(&b, static_cast<const char *>(vpB) + 4, 4);
  return a < b ? -1 : a > b ? 1 : 0;
}

size_t iTotal(const State &s) {
  size_t n = s.vecLoose.size();
  for (const auto &vec : s.avecModel) n += vec.size();
  return n;
}

// Every link of list iList against its model.
void vCheckList(State &s, int iList) {
  LL_NODE *spHead = s.aspList[iList];
  const std::vector<Elem> &vec = s.avecModel[iList];
  FUZZ_CHECK(spHead->size == 0);
  LL_NODE *spPrev = spHead;
  LL_NODE *sp = spHead->next;
  for (const Elem &e : vec) {
    FUZZ_CHECK(sp != spHead);
    FUZZ_CHECK(vpData(sp) == e.vp);
    FUZZ_CHECK(sp->prev == spPrev);
    FUZZ_CHECK(sp->size == e.iSize);
    FUZZ_CHECK(bContentIntact(e));
    spPrev = sp;
    sp = sp->next;
  }
  FUZZ_CHECK(sp == spHead);
  FUZZ_CHECK(spHead->prev == spPrev);
  // Counts and end-marker answers come from the model, so an empty list must report the head's
  // marker as both first and last.
  FUZZ_CHECK(SizeLL(spHead) == static_cast<int>(vec.size()));
  FUZZ_CHECK(IsEmptyLL(spHead) == (vec.empty() ? 1 : 0));
  FUZZ_CHECK(FirstElmLL(spHead) == (vec.empty() ? vpEnd(spHead) : vec.front().vp));
  FUZZ_CHECK(LastElmLL(spHead) == (vec.empty() ? vpEnd(spHead) : vec.back().vp));
}

Elem sNewElem(State &s, Input &in) {
  Elem e;
  e.iId = s.iNextId++;
  e.iKey = in.uByte() % 8;  // few keys: ties show whether a sort is stable
  // At least 8 bytes, so the id and key always fit.
  e.iSize = 8 + in.uByte() % 33;
  e.vp = nullptr;
  return e;
}

// A malloc'd element the caller links itself: header, then data.
Elem sCallerElem(State &s, Input &in) {
  Elem e = sNewElem(s, in);
  // Only the header's size is set here; the links are left for the Link routine to fill in.
  LL_NODE *sp = static_cast<LL_NODE *>(malloc(LL_HEADER_SIZE + e.iSize));
  FUZZ_CHECK(sp != nullptr);
  sp->size = e.iSize;
  e.vp = vpData(sp);
  vFill(static_cast<unsigned char *>(e.vp), e.iId, e.iKey, e.iSize);
  return e;
}

// A position in list iList: index iCount stands for the end marker.
size_t iPick(Input &in, size_t iCount) { return in.uByte() % (iCount + 1); }

void *vpAt(State &s, int iList, size_t i) {
  const auto &vec = s.avecModel[iList];
  // Any index at or past the count gives the end marker of that list.
  return i < vec.size() ? vec[i].vp : vpEnd(s.aspList[iList]);
}

// The model's insertion: after (bAfter) or before the element at index i
// (the end marker when i is the count: after it is the front, before it
// the back).
size_t iInsertIndex(size_t i, size_t iCount, bool bAfter) {
  if (i >= iCount) return bAfter ? 0 : iCount;
  return bAfter ? i + 1 : i;
}

void vInsert(State &s, Input &in) {
  const int iList = static_cast<int>(in.uByte() % kLists);
  auto &vec = s.avecModel[iList];
  LL_NODE *spList = s.aspList[iList];
  // Six forms: first, last, after, before, and InsLLf after or before, which takes the position as
  // a node rather than a data pointer.
  const unsigned uHow = in.uByte() % 6;
  Elem e = sNewElem(s, in);
  unsigned char auc[8 + 32];
  // vCheckList later compares the new element with vFill's image, so the data copied in must be
  // exactly this.
  vFill(auc, e.iId, e.iKey, e.iSize);
  // The position byte is read for every form, even the first and last forms that ignore it.
  const size_t i = iPick(in, vec.size());
  size_t iAt = 0;
  switch (uHow) {
    case 0: e.vp = InsFirstLLf(spList, e.iSize, auc); iAt = 0; break;
    case 1: e.vp = InsLastLLf(spList, e.iSize, auc); iAt = vec.size(); break;
    case 2:
      e.vp = InsAftLLf(vpAt(s, iList, i), e.iSize, auc);
      iAt = iInsertIndex(i, vec.size(), true);
      break;
    case 3:
      e.vp = InsBefLLf(vpAt(s, iList, i), e.iSize, auc);
      iAt = iInsertIndex(i, vec.size(), false);
      break;
    case 4:
      e.vp = InsLLf(spNode(vpAt(s, iList, i)), e.iSize, auc, l_lafter);
      iAt = iInsertIndex(i, vec.size(), true);
      break;
    default:
      e.vp = InsLLf(spNode(vpAt(s, iList, i)), e.iSize, auc, l_lbefore);
      iAt = iInsertIndex(i, vec.size(), false);
      break;
  }
  // iAt was computed from the size before this insertion, so the model changes only after the list
  // call.
  vec.insert(vec.begin() + static_cast<long>(iAt), e);
}

void vLink(State &s, Input &in) {
  const int iList = static_cast<int>(in.uByte() % kLists);
  auto &vec = s.avecModel[iList];
  LL_NODE *spList = s.aspList[iList];
  Elem e;
  const size_t iLoose = in.uByte();
  // Byte values below 200 reuse a loose element when one exists; otherwise a new caller element is
  // made.
  if (!s.vecLoose.empty() && iLoose < 200) {
    e = s.vecLoose[iLoose % s.vecLoose.size()];
    s.vecLoose.erase(s.vecLoose.begin() + static_cast<long>(iLoose % s.vecLoose.size()));
  } else {
    e = sCallerElem(s, in);
  }
  const unsigned uHow = in.uByte() % 9;
  const size_t i = iPick(in, vec.size());
  // The sizing links set the size: any that the element's storage holds.
  const uint32_t iNewSize = 8 + in.uByte() % (e.iSize - 8 + 1);
  size_t iAt = 0;
  void *vpRet = nullptr;
  switch (uHow) {
    case 0: vpRet = LinkFirstLL(spList, e.vp); iAt = 0; break;
    case 1: vpRet = LinkLastLL(spList, e.vp); iAt = vec.size(); break;
    case 2:
      vpRet = LinkAftLL(vpAt(s, iList, i), e.vp);
      iAt = iInsertIndex(i, vec.size(), true);
      break;
    case 3:
      vpRet = LinkBefLL(vpAt(s, iList, i), e.vp);
      iAt = iInsertIndex(i, vec.size(), false);
      break;
    case 4: vpRet = LinkInsFirstLLf(spList, iNewSize, e.vp); iAt = 0; break;
    case 5: vpRet = LinkInsLastLLf(spList, iNewSize, e.vp); iAt = vec.size(); break;
    case 6:
      vpRet = LinkInsAftLLf(vpAt(s, iList, i), iNewSize, e.vp);
      iAt = iInsertIndex(i, vec.size(), true);
      break;
    case 7:
      vpRet = LinkInsBefLLf(vpAt(s, iList, i), iNewSize, e.vp);
      iAt = iInsertIndex(i, vec.size(), false);
      break;
    default:
      // LinkInsLLf works on nodes, not data pointers, and is tried only in its before form.
      vpRet = LinkInsLLf(spNode(vpAt(s, iList, i)), iNewSize, spNode(e.vp), l_lbefore);
      iAt = iInsertIndex(i, vec.size(), false);
      break;
  }
  // Every link form must return the linked element's data pointer.
  FUZZ_CHECK(vpRet == e.vp);
  // Forms 4 to 8 set the element's size, so the model takes iNewSize; for an element of 20 bytes
  // it is 8 + byte % 13, from 8 to 20, never past its malloc block.
  if (uHow >= 4) e.iSize = iNewSize;
  vec.insert(vec.begin() + static_cast<long>(iAt), e);
}

void vRemove(State &s, Input &in) {
  const int iList = static_cast<int>(in.uByte() % kLists);
  auto &vec = s.avecModel[iList];
  const unsigned uHow = in.uByte() % 6;
  // The form byte is read even for an empty list, before leaving.
  if (vec.empty()) return;
  const size_t i = in.uByte() % vec.size();
  const Elem e = vec[i];
  // Both neighbours are found before the removal, for the forms that return the next or previous
  // node; at either end that is the head's marker.
  void *vpNext = vpAt(s, iList, i + 1);
  void *vpPrev = i == 0 ? vpEnd(s.aspList[iList]) : vec[i - 1].vp;
  void *vpRet = nullptr;
  switch (uHow) {
    case 0: vpRet = UnlinkLL(e.vp); FUZZ_CHECK(vpRet == e.vp); break;
    case 1: vpRet = UnlinkNeLL(e.vp); FUZZ_CHECK(vpRet == vpNext); break;
    case 2: vpRet = UnlinkPrLL(e.vp); FUZZ_CHECK(vpRet == vpPrev); break;
    case 3: DelElmLL(e.vp); break;
    case 4: vpRet = DelElmNeLL(e.vp); FUZZ_CHECK(vpRet == vpNext); break;
    default: vpRet = DelElmPrLL(e.vp); FUZZ_CHECK(vpRet == vpPrev); break;
  }
  vec.erase(vec.begin() + static_cast<long>(i));
  // Forms 0 to 2 only unlink, so the element stays ours and joins vecLoose; forms 3 to 5 delete
  // it, so it is just dropped.
  if (uHow < 3) s.vecLoose.push_back(e);
}

void vNavigate(State &s, Input &in) {
  const int iList = static_cast<int>(in.uByte() % kLists);
  const auto &vec = s.avecModel[iList];
  LL_NODE *spList = s.aspList[iList];
  const long lRing = static_cast<long>(vec.size()) + 1;  // the head is a step too
  // Node at ring position r: 0 the head, 1..n the elements.
  auto vpRing = [&](long r) {
    // The double modulo maps negative positions onto the ring: with two elements lRing is 3, and r
    // = -1 gives ((-1 % 3) + 3) % 3 = 2, the last element.
    r = ((r % lRing) + lRing) % lRing;
    return r == 0 ? vpEnd(spList) : vec[static_cast<size_t>(r - 1)].vp;
  };
  // Read as signed char, from -128 to 127, so negative counts and counts that wrap several times
  // are both tried.
  const int iN = static_cast<int>(static_cast<signed char>(in.uByte()));
  FUZZ_CHECK(NthElmLL(spList, iN) == vpRing(iN));
  FUZZ_CHECK(IsNthElmLL(spList, iN, vpRing(iN)) == 1);
  if (vec.empty()) return;
  const size_t i = in.uByte() % vec.size();
  void *vp = vec[i].vp;
  const long r = static_cast<long>(i) + 1;
  FUZZ_CHECK(NextElmLL(vp) == vpRing(r + 1));
  FUZZ_CHECK(PrevElmLL(vp) == vpRing(r - 1));
  // The circular forms skip the head: from the last element they go to the first, and back.
  FUZZ_CHECK(NextCElmLL(vp) == (i + 1 < vec.size() ? vec[i + 1].vp : vec.front().vp));
  FUZZ_CHECK(PrevCElmLL(vp) == (i > 0 ? vec[i - 1].vp : vec.back().vp));
  FUZZ_CHECK(RelNthElmLL(vp, iN) == vpRing(r + iN));
  // IsElmLL must give an element's size and 0 for the head, which the walking loops below rely on
  // to stop.
  FUZZ_CHECK(IsElmLL(vp) == vec[i].iSize);
  FUZZ_CHECK(IsElmLL(vpEnd(spList)) == 0);
  FUZZ_CHECK(IsFirstElmLL(vp) == (i == 0 ? 1 : 0));
  FUZZ_CHECK(IsLastElmLL(vp) == (i + 1 == vec.size() ? 1 : 0));
  // IndexElmLL counts from 1 and must give 0 for an element of another list.
  FUZZ_CHECK(IndexElmLL(spList, vp) == static_cast<int>(i) + 1);
  for (int k = 0; k < kLists; ++k)
    if (k != iList) FUZZ_CHECK(IndexElmLL(s.aspList[k], vp) == 0);
}

// ApplyLL's walk: what it was given, which it deleted, where it stopped.
struct ApplyRun {
  std::vector<void *> vecSeen;
  uint32_t iDeleteKey;
  uint32_t iStopKey;
};
// Only set while ApplyLL runs, since the callback takes no context argument.
ApplyRun *gspApply = nullptr;

int iApplyOne(void *vpElm) {
  gspApply->vecSeen.push_back(vpElm);
  uint32_t iKey;
  memcpy(&iKey, static_cast<char *>(vpElm) + 4, 4);
  if (iKey == gspApply->iDeleteKey) DelElmLL(vpElm);
  // Keys run from 0 to 7, so a stop always returns a nonzero 100 to 107, which tells the stopping
  // element apart.
  return iKey == gspApply->iStopKey ? static_cast<int>(iKey) + 100 : 0;
}

void vWhole(State &s, Input &in) {
  const int iList = static_cast<int>(in.uByte() % kLists);
  auto &vec = s.avecModel[iList];
  LL_NODE *spList = s.aspList[iList];
  switch (in.uByte() % 8) {
    case 0:
      FUZZ_CHECK(EmptyLL(spList) == spList);
      vec.clear();
      break;
    case 1:
      FUZZ_CHECK(ReverseLL(spList) == spList);
      std::reverse(vec.begin(), vec.end());
      break;
    case 2: {
      std::vector<void *> vecBefore;
      for (const Elem &e : vec) vecBefore.push_back(e.vp);
      FUZZ_CHECK(SysSortLL(spList, iCompareKeys) == spList);
      // qsort keeps no order among equals: sorted, and the same elements.
      std::vector<Elem> vecNew;
      for (void *vp = FirstElmLL(spList); IsElmLL(vp); vp = NextElmLL(vp)) {
        auto it = std::find_if(vec.begin(), vec.end(), [&](const Elem &e) { return e.vp == vp; });
        FUZZ_CHECK(it != vec.end());
        vecNew.push_back(*it);
        FUZZ_CHECK(vecNew.size() <= vec.size());
      }
      FUZZ_CHECK(vecNew.size() == vec.size());
      for (size_t i = 1; i < vecNew.size(); ++i) FUZZ_CHECK(vecNew[i - 1].iKey <= vecNew[i].iKey);
      std::vector<void *> vecAfter;
      for (const Elem &e : vecNew) vecAfter.push_back(e.vp);
      std::sort(vecBefore.begin(), vecBefore.end());
      std::sort(vecAfter.begin(), vecAfter.end());
      FUZZ_CHECK(vecBefore == vecAfter);
      vec = vecNew;
      break;
    }
    case 3:
      FUZZ_CHECK(MergeSortLL(spList, iCompareKeys) == spList);
      std::stable_sort(vec.begin(), vec.end(),
                       [](const Elem &a, const Elem &b) { return a.iKey < b.iKey; });
      break;
    case 4: {
      ApplyRun run;
      run.iDeleteKey = in.uByte() % 10;  // 8 and 9: none
      run.iStopKey = in.uByte() % 10;
      gspApply = &run;
      const int iRc = ApplyLL(spList, iApplyOne);
      gspApply = nullptr;
      std::vector<Elem> vecLeft;
      size_t iSeen = 0;
      int iExpected = 0;
      // Replays the walk on the model: every element up to and including the stopping one must be
      // seen in list order, and those after it stay unvisited and kept.
      for (const Elem &e : vec) {
        if (iExpected != 0) {
          vecLeft.push_back(e);
          continue;
        }
        FUZZ_CHECK(iSeen < run.vecSeen.size() && run.vecSeen[iSeen] == e.vp);
        ++iSeen;
        if (e.iKey != run.iDeleteKey) vecLeft.push_back(e);
        // Deletion is checked before the stop, so an element with both keys is deleted and also
        // ends the walk.
        if (e.iKey == run.iStopKey) iExpected = static_cast<int>(e.iKey) + 100;
      }
      FUZZ_CHECK(iSeen == run.vecSeen.size());
      FUZZ_CHECK(iRc == iExpected);
      vec = vecLeft;
      break;
    }
    case 5: {
      // A new list whose elements each hold one pointer to a source element, in the source's
      // order; it is destroyed afterwards and the source model is unchanged.
      LL_NODE *spPtrs = ConsPtrLL(spList);
      size_t i = 0;
      for (void *vp = FirstElmLL(spPtrs); IsElmLL(vp); vp = NextElmLL(vp), ++i) {
        FUZZ_CHECK(i < vec.size());
        FUZZ_CHECK(IsElmLL(vp) == sizeof(void *));
        void *vpHeld;
        memcpy(&vpHeld, vp, sizeof vpHeld);
        FUZZ_CHECK(vpHeld == vec[i].vp);
      }
      FUZZ_CHECK(i == vec.size());
      FUZZ_CHECK(PrevElmLL(FirstElmLL(spPtrs)) == vpEnd(spPtrs));
      FUZZ_CHECK(DestLL(spPtrs) == 0);
      break;
    }
    case 6: {
      // The copy must have distinct storage with the same sizes and bytes, and its prev links must
      // run back through the copy itself.
      LL_NODE *spCopy = ConsCopyLL(spList);
      size_t i = 0;
      void *vpLast = vpEnd(spCopy);
      for (void *vp = FirstElmLL(spCopy); IsElmLL(vp); vp = NextElmLL(vp), ++i) {
        FUZZ_CHECK(i < vec.size());
        FUZZ_CHECK(vp != vec[i].vp);
        FUZZ_CHECK(PrevElmLL(vp) == vpLast);
        FUZZ_CHECK(IsElmLL(vp) == vec[i].iSize);
        FUZZ_CHECK(memcmp(vp, vec[i].vp, vec[i].iSize) == 0);
        vpLast = vp;
      }
      FUZZ_CHECK(i == vec.size());
      FUZZ_CHECK(LastElmLL(spCopy) == vpLast);
      FUZZ_CHECK(DestLL(spCopy) == 0);
      break;
    }
    default: {
      // The array holds the head in slot 0 and then each element in order; it belongs to the
      // caller, who frees it.
      void **vpp = LookInLL(spList);
      FUZZ_CHECK(vpp[0] == spList);
      for (size_t i = 0; i < vec.size(); ++i) FUZZ_CHECK(vpp[i + 1] == vec[i].vp);
      free(vpp);
      break;
    }
  }
}

// Moves a chain [iFirst, iEnd) of list iSrc; iPos is a node of list iDest
// (its count: the head) where it goes, after it or before it.
bool bMoveModel(State &s, int iSrc, size_t iFirst, size_t iEnd, int iDest, size_t iPos,
                bool bAfter) {
  auto &vecSrc = s.avecModel[iSrc];
  auto &vecDest = s.avecModel[iDest];
  // The insertion point must not lie inside the chain.
  if (iSrc == iDest && iPos >= iFirst && iPos < iEnd) return false;
  // A position equal to the count is the head, so nullptr stands for it: after the head is the
  // front, before it the back.
  void *vpPos = iPos < vecDest.size() ? vecDest[iPos].vp : nullptr;
  std::vector<Elem> vecChain(vecSrc.begin() + static_cast<long>(iFirst),
                             vecSrc.begin() + static_cast<long>(iEnd));
  // The chain is erased before the position is looked up, because within one list the indices
  // after the chain shift; the position is found again by its pointer.
  vecSrc.erase(vecSrc.begin() + static_cast<long>(iFirst), vecSrc.begin() + static_cast<long>(iEnd));
  size_t iAt;
  if (vpPos == nullptr) {
    iAt = bAfter ? 0 : vecDest.size();
  } else {
    iAt = static_cast<size_t>(std::find_if(vecDest.begin(), vecDest.end(),
                                           [&](const Elem &e) { return e.vp == vpPos; }) -
                              vecDest.begin());
    if (bAfter) ++iAt;
  }
  vecDest.insert(vecDest.begin() + static_cast<long>(iAt), vecChain.begin(), vecChain.end());
  return true;
}

void vMove(State &s, Input &in) {
  const int iSrc = static_cast<int>(in.uByte() % kLists);
  const int iDest = static_cast<int>(in.uByte() % kLists);
  const unsigned uHow = in.uByte() % 13;
  LL_NODE *spSrc = s.aspList[iSrc];
  LL_NODE *spDest = s.aspList[iDest];
  const size_t n = s.avecModel[iSrc].size();
  size_t iA = iPick(in, n), iB = iPick(in, n);
  if (iA > iB) std::swap(iA, iB);
  const size_t iPos = iPick(in, s.avecModel[iDest].size());
  void *vpPos = vpAt(s, iDest, iPos);
  const size_t iHead = s.avecModel[iDest].size();
  // The chain per form: whole list, head [0, iB), tail [iA, n), any [iA, iB).
  size_t iFirst = 0, iEnd = n;
  if (uHow >= 4 && uHow < 8) iEnd = iB;
  if (uHow >= 8 && uHow < 12) iFirst = iA;
  if (uHow == 12) iFirst = iA, iEnd = iB;
  // Forms 0, 2, 4, 6, 8, 10 and 12 insert after their position; with the head as position after
  // means the front and before the back.
  const bool bAfter = uHow % 4 == 0 || uHow % 4 == 2 || uHow == 12;
  // First and Last forms go to the destination's head.
  const bool bAtHead = uHow < 12 && uHow % 4 < 2;
  // All pointers are taken before bMoveModel changes the vectors; an index equal to the count
  // gives the head's marker, whose node is the head. For example, with four elements, iA = 1 and
  // iB = 3, form 8 moves [1, 4) starting at element 1.
  void *vpEndAt = vpAt(s, iSrc, iB);
  void *vpStartAt = vpAt(s, iSrc, iA);
  LL_NODE *spFirst = spNode(vpAt(s, iSrc, iFirst));
  LL_NODE *spEndNode = spNode(vpAt(s, iSrc, iEnd));
  // When the model refuses a position inside the chain, the list call is skipped as well.
  if (!bMoveModel(s, iSrc, iFirst, iEnd, iDest, bAtHead ? iHead : iPos, bAfter)) return;
  void *vpRet = nullptr;
  LL_NODE *spRet = nullptr;
  switch (uHow) {
    case 0: spRet = MoveListFirstLL(spDest, spSrc); break;
    case 1: spRet = MoveListLastLL(spDest, spSrc); break;
    case 2: vpRet = MoveListAftLL(vpPos, spSrc); break;
    case 3: vpRet = MoveListBefLL(vpPos, spSrc); break;
    case 4: spRet = MoveHeadFirstLL(spDest, spSrc, vpEndAt); break;
    case 5: spRet = MoveHeadLastLL(spDest, spSrc, vpEndAt); break;
    case 6: vpRet = MoveHeadAftLL(vpPos, spSrc, vpEndAt); break;
    case 7: vpRet = MoveHeadBefLL(vpPos, spSrc, vpEndAt); break;
    case 8: spRet = MoveTailFirstLL(spDest, spSrc, vpStartAt); break;
    case 9: spRet = MoveTailLastLL(spDest, spSrc, vpStartAt); break;
    case 10: vpRet = MoveTailAftLL(vpPos, spSrc, vpStartAt); break;
    case 11: vpRet = MoveTailBefLL(vpPos, spSrc, vpStartAt); break;
    // CutPaste takes nodes: the chain's first node, the node after the chain, and the node it goes
    // after.
    default: CutPaste(spFirst, spEndNode, spNode(vpPos)); break;
  }
  // First and last forms return the destination head; after and before forms return the position.
  if (uHow < 12 && uHow % 4 < 2) FUZZ_CHECK(spRet == spDest);
  if (uHow < 12 && uHow % 4 >= 2) FUZZ_CHECK(vpRet == vpPos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *ucpData, size_t iLen) {
  Input in{ucpData, iLen, 0};
  State s;
  // Static storage for the third head, set up by InitLL; it was never malloc'd, so at the end it
  // is emptied rather than destroyed.
  alignas(LL_NODE) static unsigned char aucHead[LL_HEADER_SIZE];
  s.aspList[0] = ConsLL();
  s.aspList[1] = ConsLL();
  s.aspList[2] = InitLL(reinterpret_cast<LL_NODE *>(aucHead));
  for (int iOp = 0; iOp < kMaxOps && !in.bEmpty(); ++iOp) {
    const unsigned uOp = in.uByte() % 6;
    // The room check uses the count before the operation, so one insert or link may reach the cap
    // exactly.
    const bool bRoom = iTotal(s) < kMaxElements;
    switch (uOp) {
      case 0: if (bRoom) vInsert(s, in); break;
      case 1: if (bRoom) vLink(s, in); break;
      case 2: vRemove(s, in); break;
      case 3: vNavigate(s, in); break;
      case 4: vWhole(s, in); break;
      default: vMove(s, in); break;
    }
    // All three lists are checked, since a move changes two of them and a failed link could touch
    // any.
    for (int k = 0; k < kLists; ++k) vCheckList(s, k);
  }
  FUZZ_CHECK(DestLL(s.aspList[0]) == 0);
  FUZZ_CHECK(DestLL(s.aspList[1]) == 0);
  FUZZ_CHECK(EmptyLL(s.aspList[2]) == s.aspList[2]);
  FUZZ_CHECK(IsEmptyLL(s.aspList[2]) == 1);
  // Loose elements are freed from their header start, which is where their malloc block begins.
  for (const Elem &e : s.vecLoose) free(spNode(e.vp));
  return 0;
}
