#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>
#include <string>
#include <vector>
#include "util/gzipfile.h"

namespace
{
    std::vector<uint8_t> filebytes(const std::string &path)
    {
        std::vector<uint8_t> bytes;
        FILE *f = fopen(path.c_str(), "rb");
        if(!f) return bytes;
        for(int c; (c = fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
        fclose(f);
        return bytes;
    }

    // the file as one gzip stream, checked to its trailer: false when it is not exactly one
    bool inflateone(const std::vector<uint8_t> &file, std::vector<uint8_t> &out)
    {
        z_stream z = {};
        if(inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
        z.next_in = (Bytef *)file.data();
        z.avail_in = uInt(file.size());
        uint8_t buf[1 << 16];
        int status = Z_OK;
        while(status == Z_OK)
        {
            z.next_out = buf;
            z.avail_out = sizeof(buf);
            status = inflate(&z, Z_NO_FLUSH);
            out.insert(out.end(), buf, buf + (sizeof(buf) - z.avail_out));
        }
        bool whole = status == Z_STREAM_END && z.avail_in == 0;
        inflateEnd(&z);
        return whole;
    }
}

// Bytes written in parts on threads come back as one gzip stream that
// inflates to them, whatever their length against the parts' and however
// well they compress; a part starts from the bytes before it, so noise that
// repeats every 20000 bytes takes next to what one deflate of it takes, not
// a period more for every part.
TEST(gzipfile, partsjoinintoonestreamofthesamebytes)
{
    char dir[] = "/tmp/tmgzipXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/bytes.gz";
    const size_t part = 256 << 10;
    struct
    {
        const char *what;
        size_t length;
        bool repeating;
    } cases[] = {
        {"nothing", 0, true},           {"one byte", 1, false},
        {"a part less one", part - 1, false}, {"one part", part, true},
        {"a part and one", part + 1, false},  {"many parts that repeat", 9 * part + 12345, true},
        {"many parts of noise", 5 * part + 7, false},
    };
    std::vector<uint8_t> noise(20000);
    uint32_t seed = 1;
    auto random = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    for(uint8_t &b : noise) b = random();
    for(auto &t : cases)
    {
        std::vector<uint8_t> bytes(t.length);
        for(size_t i = 0; i < t.length; i++) bytes[i] = t.repeating ? noise[i % noise.size()] : random();
        ASSERT_TRUE(writegzipfile(path.c_str(), bytes.data(), bytes.size(), 9)) << t.what;
        std::vector<uint8_t> file = filebytes(path), back;
        ASSERT_GE(file.size(), 18u) << t.what;
        EXPECT_EQ(file[8], 2) << t.what << ": the level 9 flag";
        EXPECT_TRUE(inflateone(file, back)) << t.what;
        EXPECT_EQ(back, bytes) << t.what;
        if(t.repeating && t.length > part)
        {
            uLongf single = compressBound(uLong(bytes.size()));
            std::vector<uint8_t> whole(single);
            ASSERT_EQ(compress2(whole.data(), &single, bytes.data(), uLong(bytes.size()), 9), Z_OK);
            EXPECT_LT(file.size(), single + 64 * (t.length / part + 1)) << t.what << ": each part starts from the one before";
        }
    }
    EXPECT_FALSE(writegzipfile((std::string(dir) + "/no/such/dir.gz").c_str(), (const uint8_t *)"x", 1, 9));
    remove(path.c_str());
    rmdir(dir);
}
