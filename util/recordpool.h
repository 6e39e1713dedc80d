// Records of one size carved in order from blocks of 2 MiB of their own, on
// large pages, and reused through a stack of free slots per block: a large world makes
// millions at once, which come without a call to the general allocator each.
// A block whose records are all freed is kept for the next world, up to a
// bound, the system free to take its pages back meanwhile: a large world made
// after another finds its memory already in place.  One thread at a time.
#pragma once
#include <stddef.h>
#include <utility>
#include <vector>

class recordpool
{
public:
    // records of the given size (a multiple of 8), at most sparebound whole free blocks kept
    recordpool(size_t recordbytes, int sparebound);
    void *take();
    void give(void *record);
    // n records at once, as runs of consecutive ones: (first record, count)
    void takeruns(int n, std::vector<std::pair<void *, int>> &runs);
    int spareblocks() const { return sparecount; }

private:
    struct block;
    block *newblock();
    void listblock(block *b);
    void unlistblock(block *b);
    size_t recordbytes, firstbyte;
    int perblock, sparebound, sparecount = 0;
    block *roomy = nullptr; // the blocks with room
    block **spares;         // whole free blocks, sparebound of room
};
