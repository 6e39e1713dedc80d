// The record pool: blocks aligned to their size, so a record finds its block
// by its address, each with a header of its counts and a stack of its free
// records' slots.  The stack lies apart from the records, so the ones taken
// next are fetched a few takes ahead instead of one cold record after another.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <algorithm>
#include "util/recordpool.h"

enum : size_t { blockbytes = size_t(2) << 20 };

struct recordpool::block
{
    block *prev, *next; // the blocks with room
    int used, carved;   // records in use, records ever carved
    int freecount;      // free slots on the stack after the header
    bool listed;
};

enum : size_t { slotsbyte = 64 }; // the header's line
static uint16_t *blockslots(void *b) { return (uint16_t *)((uint8_t *)b + slotsbyte); }

// the sanitizers watch each record on its own only when it is allocated alone
#if defined(__SANITIZE_ADDRESS__)
#define RECORDSALONE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define RECORDSALONE 1
#endif
#endif

recordpool::recordpool(size_t bytes, int bound)
    : recordbytes(bytes), sparebound(bound)
{
    static_assert(sizeof(block) <= slotsbyte, "the header fits its line");
    // a slot for each record after the header, then the records on a 64-byte line
    size_t n = (blockbytes - slotsbyte) / (recordbytes + sizeof(uint16_t));
    while((slotsbyte + n * sizeof(uint16_t) + 63) / 64 * 64 + n * recordbytes > blockbytes) n--;
    if(recordbytes < 32 || n > 65536)
    {
        fprintf(stderr, "records of %zu bytes are too small for the pool\n", recordbytes);
        abort();
    }
    perblock = int(n);
    firstbyte = (slotsbyte + n * sizeof(uint16_t) + 63) / 64 * 64;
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
    b->used = b->carved = b->freecount = 0;
    listblock(b);
    return b;
}

void *recordpool::take()
{
#ifdef RECORDSALONE
    return ::operator new(recordbytes);
#endif
    enum { ahead = 4 };
    block *b = roomy ? roomy : newblock();
    uint8_t *records = (uint8_t *)b + firstbyte;
    void *r;
    if(b->freecount)
    {
        const uint16_t *slots = blockslots(b);
        r = records + size_t(slots[--b->freecount]) * recordbytes;
        if(b->freecount >= ahead)
        {
            const uint8_t *later = records + size_t(slots[b->freecount - ahead]) * recordbytes;
            for(size_t line = 0; line < recordbytes; line += 64) __builtin_prefetch(later + line, 1);
        }
    }
    else r = records + size_t(b->carved++) * recordbytes;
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
    blockslots(b)[b->freecount++] = uint16_t(((uint8_t *)r - ((uint8_t *)b + firstbyte)) / recordbytes);
    if(!b->listed) listblock(b);
}

void recordpool::takeruns(int n, std::vector<std::pair<void *, int>> &runs)
{
    while(n > 0)
    {
#ifndef RECORDSALONE
        // the uncarved rest of a block in one run
        block *b = roomy ? roomy : newblock();
        if(!b->freecount)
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
