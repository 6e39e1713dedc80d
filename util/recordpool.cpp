// The record pool: blocks aligned to their size, so a record finds its block
// by its address, each with a header of its free list and counts.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <algorithm>
#include "util/recordpool.h"

enum : size_t { blockbytes = size_t(2) << 20 };

struct recordpool::block
{
    block *prev, *next; // the blocks with room
    void *freed;        // records given back, linked through their first bytes
    int used, carved;   // records in use, records ever carved
    bool listed;
};

// the sanitizers watch each record on its own only when it is allocated alone
#if defined(__SANITIZE_ADDRESS__)
#define RECORDSALONE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define RECORDSALONE 1
#endif
#endif

recordpool::recordpool(size_t bytes, int bound)
    : recordbytes(bytes), firstbyte((sizeof(block) + 63) / 64 * 64), sparebound(bound)
{
    perblock = int((blockbytes - firstbyte) / recordbytes);
    spares = new block *[bound > 0 ? bound : 1];
}

void recordpool::listblock(block *b)
{
    b->prev = nullptr;
    b->next = roomy;
    if(roomy) roomy->prev = b;
    roomy = b;
    b->listed = true;
}

void recordpool::unlistblock(block *b)
{
    if(b->prev) b->prev->next = b->next;
    else roomy = b->next;
    if(b->next) b->next->prev = b->prev;
    b->listed = false;
}

recordpool::block *recordpool::newblock()
{
    block *b;
    // a kept block's header is written anew: the system may have taken its pages
    if(sparecount > 0) b = spares[--sparecount];
    else
    {
        // twice the size, trimmed to an aligned block
        size_t span = 2 * blockbytes;
        void *p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if(p == MAP_FAILED)
        {
            fprintf(stderr, "out of memory for %zu-byte records\n", recordbytes);
            abort();
        }
        uintptr_t start = uintptr_t(p), aligned = (start + blockbytes - 1) & ~(uintptr_t(blockbytes) - 1);
        if(aligned > start) munmap(p, aligned - start);
        if(aligned + blockbytes < start + span) munmap((void *)(aligned + blockbytes), start + span - aligned - blockbytes);
#ifdef MADV_HUGEPAGE
        madvise((void *)aligned, blockbytes, MADV_HUGEPAGE);
#endif
        b = (block *)aligned;
    }
    b->freed = nullptr;
    b->used = b->carved = 0;
    listblock(b);
    return b;
}

void *recordpool::take()
{
#ifdef RECORDSALONE
    return ::operator new(recordbytes);
#endif
    block *b = roomy ? roomy : newblock();
    void *r;
    if(b->freed)
    {
        r = b->freed;
        memcpy(&b->freed, r, sizeof(void *));
    }
    else r = (uint8_t *)b + firstbyte + size_t(b->carved++) * recordbytes;
    if(++b->used == perblock) unlistblock(b);
    return r;
}

void recordpool::give(void *r)
{
#ifdef RECORDSALONE
    ::operator delete(r);
    return;
#endif
    block *b = (block *)(uintptr_t(r) & ~(uintptr_t(blockbytes) - 1));
    if(--b->used == 0)
    {
        if(b->listed) unlistblock(b);
        if(sparecount >= sparebound)
        {
            munmap(b, blockbytes);
            return;
        }
#ifdef MADV_FREE
        madvise(b, blockbytes, MADV_FREE);
#endif
        spares[sparecount++] = b;
        return;
    }
    memcpy(r, &b->freed, sizeof(void *));
    b->freed = r;
    if(!b->listed) listblock(b);
}

void recordpool::takeruns(int n, std::vector<std::pair<void *, int>> &runs)
{
    while(n > 0)
    {
#ifndef RECORDSALONE
        // the uncarved rest of a block in one run
        block *b = roomy ? roomy : newblock();
        if(!b->freed)
        {
            int k = std::min(n, perblock - b->carved);
            runs.push_back({(uint8_t *)b + firstbyte + size_t(b->carved) * recordbytes, k});
            b->carved += k;
            b->used += k;
            if(b->used == perblock) unlistblock(b);
            n -= k;
            continue;
        }
#endif
        uint8_t *r = (uint8_t *)take();
        if(!runs.empty() && (uint8_t *)runs.back().first + recordbytes * runs.back().second == r) runs.back().second++;
        else runs.push_back({r, 1});
        n--;
    }
}
