/* Doubly linked circular lists with a head node and inline element data.

   Every node, head or element, starts with a link header (LL_NODE); an
   element's data follows it at the fixed distance LL_HEADER_SIZE. A list is
   handed over as the address of its head node; an element as the address of
   its data. The head is the one node of size 0, and the list is circular
   through it, so every walk ends when it comes back to the head:

       for (p = FirstElmLL(list); IsElmLL(p); p = NextElmLL(p)) ...

   Stepping off either end of the list gives the end marker, the head's
   pseudo data pointer (head + LL_HEADER_SIZE), for which IsElmLL is 0.

   Header size: a header holds two pointers and a 32-bit size, padded to the
   alignment of max_align_t so that element data is as aligned as a block from
   malloc: 16 bytes in a 32-bit build, 32 bytes on x86-64. An element the
   caller links itself (LinkFirstLL ... LinkInsBefLLf) must have
   LL_HEADER_SIZE bytes reserved in front of its data, for example as
       struct { LL_NODE tLink; struct MyData tData; }
   and it may only be deleted through the library when it is a malloc block
   starting at that header. Bytes of the header beyond next, prev and size are
   never read or written.

   Elements made by the copying inserts (InsLLf family) belong to the list and
   are given back with free by DelElmLL, EmptyLL and DestLL. Every element needs
   a non-zero size: an element of size 0 is taken for the end of the list.

   Allocation failures of ConsLL, ConsPtrLL, ConsCopyLL, LookInLL and the
   copying inserts print "In <name>: malloc returned NULL \n" to standard
   error and end the process with exit status -1; these functions never
   return a failure. SysSortLL that cannot get its array sorts with
   MergeSortLL instead.

   No function checks its arguments. No locking: a list must not be changed
   by two threads at once. */
#ifndef VD_LIST_H
#define VD_LIST_H

#include "vd_api.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define VD_LL_ALIGNED alignas(max_align_t)
#else
#define VD_LL_ALIGNED _Alignas(max_align_t)
#endif

VD_EXTERN_C_BEGIN

typedef struct LL_NODE {
    VD_LL_ALIGNED struct LL_NODE *next; /* last element: the head */
    struct LL_NODE *prev;               /* first element: the head */
    uint32_t size;                      /* data bytes; 0 for the head */
} LL_NODE;

#undef VD_LL_ALIGNED

/* Distance from a node to its data, in bytes. */
#define LL_HEADER_SIZE sizeof(LL_NODE)

/* Links a node at a position node: l_lafter or l_lbefore. */
typedef void (*LL_LINK_FN)(LL_NODE *spPos, LL_NODE *spNode);
/* Compares two data pointers, with results as for qsort. */
typedef int (*LL_COMPARE_FN)(const void *vpA, const void *vpB);
/* Called with an element's data pointer by ApplyLL; non-zero stops the walk. */
typedef int (*LL_APPLY_FN)(void *vpElm);

/* Primitives on nodes. l_unlink leaves the node's own links as they were. */
VD_API void l_lafter(LL_NODE *spPos, LL_NODE *spNode);
VD_API void l_lbefore(LL_NODE *spPos, LL_NODE *spNode);
VD_API void l_unlink(LL_NODE *spNode);
VD_API void l_linit(LL_NODE *spNode);

/* Lists. InitLL makes a head out of caller storage of LL_HEADER_SIZE bytes;
   DestLL also frees the head, so it is only for heads made by ConsLL. */
VD_API LL_NODE *InitLL(LL_NODE *spList);
VD_API LL_NODE *ConsLL(void);
VD_API int IsEmptyLL(LL_NODE *spList);
VD_API int SizeLL(LL_NODE *spList);
VD_API LL_NODE *EmptyLL(LL_NODE *spList);
VD_API int DestLL(LL_NODE *spList);
VD_API LL_NODE *ReverseLL(LL_NODE *spList);

/* Linking elements the caller made. The first four keep the size the element
   already carries; LinkInsLLf and the four built on it set it. LinkInsLLf
   takes nodes and returns the node's data pointer; the others take and
   return data pointers. */
VD_API void *LinkFirstLL(LL_NODE *spList, void *vpElm);
VD_API void *LinkLastLL(LL_NODE *spList, void *vpElm);
VD_API void *LinkAftLL(void *vpPos, void *vpElm);
VD_API void *LinkBefLL(void *vpPos, void *vpElm);
VD_API void *LinkInsLLf(LL_NODE *spPos, uint32_t iSize, LL_NODE *spNode, LL_LINK_FN fLink);
VD_API void *LinkInsFirstLLf(LL_NODE *spList, uint32_t iSize, void *vpElm);
VD_API void *LinkInsLastLLf(LL_NODE *spList, uint32_t iSize, void *vpElm);
VD_API void *LinkInsAftLLf(void *vpPos, uint32_t iSize, void *vpElm);
VD_API void *LinkInsBefLLf(void *vpPos, uint32_t iSize, void *vpElm);

/* Copying inserts: a new element of iSize bytes copied from vpSource. */
VD_API void *InsLLf(LL_NODE *spPos, uint32_t iSize, const void *vpSource, LL_LINK_FN fLink);
VD_API void *InsFirstLLf(LL_NODE *spList, uint32_t iSize, const void *vpSource);
VD_API void *InsLastLLf(LL_NODE *spList, uint32_t iSize, const void *vpSource);
VD_API void *InsAftLLf(void *vpPos, uint32_t iSize, const void *vpSource);
VD_API void *InsBefLLf(void *vpPos, uint32_t iSize, const void *vpSource);

/* Removing. The Ne and Pr forms return the neighbour taken before removal
   (or the end marker), so they serve to delete while walking. */
VD_API void *UnlinkLL(void *vpElm);
VD_API void *UnlinkNeLL(void *vpElm);
VD_API void *UnlinkPrLL(void *vpElm);
VD_API void DelElmLL(void *vpElm);
VD_API void *DelElmNeLL(void *vpElm);
VD_API void *DelElmPrLL(void *vpElm);

/* Navigation and tests. NthElmLL and RelNthElmLL count the head as a step
   like any other node, so counts beyond the length wrap around; n = 0 gives
   the end marker (NthElmLL) or the element itself (RelNthElmLL). IsElmLL
   gives the node's size. IndexElmLL is 1-based, 0 when elm is not there. */
VD_API void *FirstElmLL(LL_NODE *spList);
VD_API void *LastElmLL(LL_NODE *spList);
VD_API void *NextElmLL(void *vpElm);
VD_API void *PrevElmLL(void *vpElm);
VD_API void *NextCElmLL(void *vpElm);
VD_API void *PrevCElmLL(void *vpElm);
VD_API void *NthElmLL(LL_NODE *spList, int iN);
VD_API void *RelNthElmLL(void *vpElm, int iN);
VD_API uint32_t IsElmLL(void *vpElm);
VD_API int IsLastElmLL(void *vpElm);
VD_API int IsFirstElmLL(void *vpElm);
VD_API int IsNthElmLL(LL_NODE *spList, int iN, void *vpElm);
VD_API int IndexElmLL(LL_NODE *spList, void *vpElm);

/* Whole lists. ApplyLL returns the first non-zero result of fApply, else 0;
   fApply may delete the element it is given. ConsPtrLL makes a list whose
   elements hold the data pointers (sizeof(void *) bytes each) of the given
   list's elements. LookInLL returns a malloc'd array of SizeLL + 1 entries:
   the list, then the data pointers in order; the caller frees it. */
VD_API int ApplyLL(LL_NODE *spList, LL_APPLY_FN fApply);
VD_API LL_NODE *ConsPtrLL(LL_NODE *spList);
VD_API LL_NODE *ConsCopyLL(LL_NODE *spList);
VD_API void **LookInLL(LL_NODE *spList);

/* Moving chains [first, end) of nodes; no element is copied or freed. The
   insertion point must not lie inside the chain. CutPaste inserts after
   spPos and does nothing when spFirst is spEnd. The Move functions return
   their first argument; Head chains run from the source's first element up to,
   not including, vpEnd; Tail chains from vpStart to the source's last. */
VD_API void CutPaste(LL_NODE *spFirst, LL_NODE *spEnd, LL_NODE *spPos);
VD_API LL_NODE *MoveListFirstLL(LL_NODE *spDest, LL_NODE *spSource);
VD_API LL_NODE *MoveListLastLL(LL_NODE *spDest, LL_NODE *spSource);
VD_API void *MoveListAftLL(void *vpPos, LL_NODE *spSource);
VD_API void *MoveListBefLL(void *vpPos, LL_NODE *spSource);
VD_API LL_NODE *MoveHeadFirstLL(LL_NODE *spDest, LL_NODE *spSource, void *vpEnd);
VD_API LL_NODE *MoveHeadLastLL(LL_NODE *spDest, LL_NODE *spSource, void *vpEnd);
VD_API void *MoveHeadAftLL(void *vpPos, LL_NODE *spSource, void *vpEnd);
VD_API void *MoveHeadBefLL(void *vpPos, LL_NODE *spSource, void *vpEnd);
VD_API LL_NODE *MoveTailFirstLL(LL_NODE *spDest, LL_NODE *spSource, void *vpStart);
VD_API LL_NODE *MoveTailLastLL(LL_NODE *spDest, LL_NODE *spSource, void *vpStart);
VD_API void *MoveTailAftLL(void *vpPos, LL_NODE *spSource, void *vpStart);
VD_API void *MoveTailBefLL(void *vpPos, LL_NODE *spSource, void *vpStart);

/* Sorting by a comparison of data pointers; both return the list.
   MergeSortLL is stable, allocates nothing and takes O(n log n) comparisons.
   SysSortLL sorts with qsort through IntCompare, so equal elements may change
   their order; a comparison function must not start another SysSortLL on
   the same thread. IntCompare compares two addresses of array entries that
   hold data pointers, with the function of the running SysSortLL. */
VD_API LL_NODE *SysSortLL(LL_NODE *spList, LL_COMPARE_FN fCompare);
VD_API LL_NODE *MergeSortLL(LL_NODE *spList, LL_COMPARE_FN fCompare);
VD_API int IntCompare(const void *vpA, const void *vpB);

VD_EXTERN_C_END

#endif
