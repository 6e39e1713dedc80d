// The map reader over a file inflated ahead on a thread: every way of taking
// bytes gives the file's bytes across chunk ends and the ring's wrap, the end
// reads as zeros with an overrun, a cut stream ends, and a reader left early
// stops its thread.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <algorithm>
#include <vector>
#include "engine/world/map.h"

namespace
{
    std::vector<uint8_t> somebytes(size_t n)
    {
        std::vector<uint8_t> b(n);
        uint32_t x = 12345;
        // runs of repeats among noise, as a map's bytes compress
        for(size_t i = 0; i < n; i++)
        {
            x = x * 1103515245u + 12345u;
            b[i] = (i / 4096) % 3 ? uint8_t(x >> 24) : uint8_t(i / 512);
        }
        return b;
    }

    struct gzfile
    {
        char path[64] = "/tmp/tmmapreaderXXXXXX";
        gzfile(const std::vector<uint8_t> &bytes, size_t cut = 0)
        {
            int fd = mkstemp(path);
            close(fd);
            gzFile f = gzopen(path, "wb6");
            gzwrite(f, bytes.data(), unsigned(bytes.size()));
            gzclose(f);
            if(cut) truncate(path, cut);
        }
        ~gzfile() { unlink(path); }
    };
}

TEST(mapreader, readaheadgivesthefilesbytes)
{
    const std::vector<uint8_t> bytes = somebytes(3 << 20);
    gzfile file(bytes);
    gzFile f = gzopen(file.path, "rb");
    ASSERT_TRUE(f);
    {
        mapreader r;
        r.usefileahead(f);
        std::vector<uint8_t> got(bytes.size());
        size_t at = 0;
        // single bytes, short and long reads (past a chunk) and skips, in turn
        const size_t steps[] = {1, 7, 200000, 3, 131072, 65536, 1000003};
        for(int k = 0; at < bytes.size(); k++)
        {
            size_t n = std::min(steps[k % 7], bytes.size() - at);
            if(n == 1) got[at] = uint8_t(r.getbyte());
            else if(k % 5 == 4)
            {
                ASSERT_TRUE(r.skip(n));
                memcpy(&got[at], &bytes[at], n);
            }
            else ASSERT_TRUE(r.read(&got[at], n));
            at += n;
        }
        EXPECT_TRUE(got == bytes);
        EXPECT_FALSE(r.overrun);
        uint8_t tail[4] = {1, 2, 3, 4};
        EXPECT_FALSE(r.read(tail, 4));
        EXPECT_EQ(tail[0] | tail[1] | tail[2] | tail[3], 0);
        EXPECT_TRUE(r.overrun);
        EXPECT_EQ(r.getbyte(), -1);
    }
    gzclose(f);
}

TEST(mapreader, cutstreamsandreadersleftearlyend)
{
    const std::vector<uint8_t> bytes = somebytes(2 << 20);
    gzfile cut(bytes, 300000), whole(bytes);
    gzFile f = gzopen(cut.path, "rb");
    ASSERT_TRUE(f);
    {
        mapreader r;
        r.usefileahead(f);
        std::vector<uint8_t> got(bytes.size());
        EXPECT_FALSE(r.read(got.data(), got.size()));
        EXPECT_TRUE(r.overrun);
    }
    gzclose(f);
    // the thread may be waiting for room or inflating when the reader goes
    for(size_t first : {size_t(0), size_t(1), size_t(500000)})
    {
        f = gzopen(whole.path, "rb");
        ASSERT_TRUE(f);
        {
            mapreader r;
            r.usefileahead(f);
            if(first)
            {
                ASSERT_TRUE(r.skip(first));
            }
        }
        gzclose(f);
    }
}
