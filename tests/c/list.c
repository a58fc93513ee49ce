/* A C program of the installation using the list family through the shared
   library: own heads and elements, copying inserts, both sorts, deleting
   while walking. */
#include "vd_list.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include "check.h"

typedef struct {
    int iKey;
    int iId;
} ITEM;

/* An element the program links itself: the header reserved in front. */
typedef struct {
    LL_NODE tLink;
    ITEM tItem;
} OWN_ITEM;

static int iCompareKeys(const void *vpA, const void *vpB)
{
    const ITEM *spA = (const ITEM *)vpA;
    const ITEM *spB = (const ITEM *)vpB;
    return (spA->iKey > spB->iKey) - (spA->iKey < spB->iKey);
}

static int iSumKeys(void *vpElm)
{
    static int iSum = 0;
    iSum += ((ITEM *)vpElm)->iKey;
    return iSum >= 1000 ? iSum : 0;
}

/* Keys and ids of the list in order, as "key.id,key.id,...". */
static void vDescribe(LL_NODE *spList, char *cpOut, size_t iSize)
{
    void *vp;
    size_t iUsed = 0;
    cpOut[0] = '\0';
    for (vp = FirstElmLL(spList); IsElmLL(vp) && iUsed < iSize; vp = NextElmLL(vp)) {
        const ITEM *sp = (const ITEM *)vp;
        int n = snprintf(cpOut + iUsed, iSize - iUsed, "%s%d.%d", iUsed ? "," : "", sp->iKey, sp->iId);
        if (n < 0) break;
        iUsed += (size_t)n;
    }
}

int main(void)
{
    static const int iKeys[] = {3, 1, 2, 1, 3, 0};
    LL_NODE tHead;
    LL_NODE *spList = InitLL(&tHead);
    LL_NODE *spCopy;
    OWN_ITEM tOwn;
    char szOrder[256];
    void *vp;
    int i;

    CHECK(offsetof(OWN_ITEM, tItem) == LL_HEADER_SIZE);
    CHECK(IsEmptyLL(spList) == 1);
    CHECK(IsElmLL(FirstElmLL(spList)) == 0);

    for (i = 0; i < 6; ++i) {
        ITEM t;
        t.iKey = iKeys[i];
        t.iId = i;
        CHECK(((ITEM *)InsLastLLf(spList, sizeof t, &t))->iId == i);
    }
    tOwn.tItem.iKey = 2;
    tOwn.tItem.iId = 6;
    CHECK(LinkInsFirstLLf(spList, sizeof tOwn.tItem, &tOwn.tItem) == &tOwn.tItem);
    CHECK(SizeLL(spList) == 7);
    CHECK(IndexElmLL(spList, &tOwn.tItem) == 1);

    spCopy = ConsCopyLL(spList);
    MergeSortLL(spList, iCompareKeys);
    vDescribe(spList, szOrder, sizeof szOrder);
    CHECK(strcmp(szOrder, "0.5,1.1,1.3,2.6,2.2,3.0,3.4") == 0);

    SysSortLL(spCopy, iCompareKeys);
    for (i = 0, vp = FirstElmLL(spCopy); IsElmLL(vp); vp = NextElmLL(vp), ++i) {
        CHECK(((ITEM *)vp)->iKey == ((ITEM *)NthElmLL(spList, i + 1))->iKey);
    }
    CHECK(i == 7);

    CHECK(ApplyLL(spCopy, iSumKeys) == 0);
    CHECK(IsLastElmLL(LastElmLL(spList)) == 1);
    CHECK(NthElmLL(spList, 8) == (char *)spList + LL_HEADER_SIZE);

    /* The caller's element goes back to the caller; the rest are freed
       while walking. */
    UnlinkLL(&tOwn.tItem);
    for (vp = FirstElmLL(spList); IsElmLL(vp);) {
        vp = DelElmNeLL(vp);
    }
    CHECK(IsEmptyLL(spList) == 1);
    CHECK(DestLL(spCopy) == 0);

    if (iFailures != 0) {
        fprintf(stderr, "%d check(s) failed\n", iFailures);
        return 1;
    }
    return 0;
}
