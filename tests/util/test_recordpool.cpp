// The record pool: records carved from whole blocks, given back and taken
// again, whole free blocks kept up to the bound, and records taken in runs.
#include <stdint.h>
#include <string.h>
#include <algorithm>
#include <set>
#include <vector>
#include <gtest/gtest.h>
#include "util/recordpool.h"

namespace {

enum { recordbytes = 320 };

// a block's worth and more: the records of two blocks or three
std::vector<void *> takemany(recordpool &pool, int n)
{
    std::vector<void *> out;
    for(int i = 0; i < n; i++)
    {
        void *r = pool.take();
        memset(r, i & 0xFF, recordbytes);
        out.push_back(r);
    }
    return out;
}

TEST(recordpool, recordsaredistinctandafreedoneisthenexttaken)
{
    recordpool pool(recordbytes, 4);
    std::vector<void *> records = takemany(pool, 20000);
    std::vector<uintptr_t> sorted;
    for(void *r : records) sorted.push_back(uintptr_t(r));
    std::sort(sorted.begin(), sorted.end());
    for(size_t i = 1; i < sorted.size(); i++) ASSERT_GE(sorted[i] - sorted[i - 1], size_t(recordbytes));
    for(void *r : records) EXPECT_EQ(uintptr_t(r) % 8, 0u);
    void *middle = records[777];
    pool.give(middle);
    EXPECT_EQ(pool.take(), middle);
    for(void *r : records) pool.give(r);
}

TEST(recordpool, wholefreeblocksarekeptuptotheboundandtakenagain)
{
    recordpool pool(recordbytes, 2);
    std::vector<void *> records = takemany(pool, 30000); // five blocks or so
    std::set<uintptr_t> blocks;
    for(void *r : records) blocks.insert(uintptr_t(r) >> 21);
    ASSERT_GE(blocks.size(), 4u);
    for(void *r : records) pool.give(r);
    EXPECT_EQ(pool.spareblocks(), 2);
    // the next records come from a kept block, written anew
    void *again = pool.take();
    EXPECT_EQ(pool.spareblocks(), 1);
    EXPECT_TRUE(blocks.count(uintptr_t(again) >> 21));
    memset(again, 0x5A, recordbytes);
    pool.give(again);
    EXPECT_EQ(pool.spareblocks(), 2);
}

TEST(recordpool, runscoverthecountwithoutoverlapandgobackonebyone)
{
    recordpool pool(recordbytes, 4);
    // some freed records in a block with room come first, one at a time
    std::vector<void *> records = takemany(pool, 100);
    for(int i = 10; i < 20; i++) pool.give(records[i]);
    std::vector<std::pair<void *, int>> runs;
    pool.takeruns(20000, runs);
    int total = 0;
    std::vector<std::pair<uintptr_t, uintptr_t>> spans;
    for(auto &r : runs)
    {
        total += r.second;
        spans.push_back({uintptr_t(r.first), uintptr_t(r.first) + size_t(r.second) * recordbytes});
        memset(r.first, 0x33, size_t(r.second) * recordbytes);
    }
    EXPECT_EQ(total, 20000);
    EXPECT_GE(runs.size(), 3u); // the freed records, the rest of the first block, more blocks
    for(size_t i = 0; i < records.size(); i++)
        if(i < 10 || i >= 20) spans.push_back({uintptr_t(records[i]), uintptr_t(records[i]) + recordbytes});
    std::sort(spans.begin(), spans.end());
    for(size_t i = 1; i < spans.size(); i++) ASSERT_LE(spans[i - 1].second, spans[i].first);
    for(auto &r : runs)
        for(int k = 0; k < r.second; k++) pool.give((uint8_t *)r.first + size_t(k) * recordbytes);
    for(size_t i = 0; i < records.size(); i++) if(i < 10 || i >= 20) pool.give(records[i]);
    EXPECT_GE(pool.spareblocks(), 3);
}

}
