// The real game beside a dedicated server in one end-to-end test: the game
// runs in a thread of its own so that the scripted peers are serviced
// meanwhile. Beside it, gzip streams made and read in memory, as maps and
// demos travel.
#pragma once
#include <zlib.h>
#include <string>
#include "fpsserverrun.h"

namespace e2e
{
struct fpsgamerun : fpsserverrun, gamethread
{
    void TearDown() override
    {
        if(runner.joinable()) runner.join();
        fpsserverrun::TearDown();
    }
};

// a gzip stream's bytes (empty when it is not one), or bytes as a stream
inline std::string gzipbytes(const std::string &in, bool compress)
{
    z_stream z = {};
    int ok = compress ? deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY)
                      : inflateInit2(&z, 16 + MAX_WBITS);
    if(ok != Z_OK) return "";
    z.next_in = (Bytef *)in.data();
    z.avail_in = (uInt)in.size();
    std::string out;
    char buf[65536];
    int r = Z_OK;
    while(r == Z_OK)
    {
        z.next_out = (Bytef *)buf;
        z.avail_out = sizeof(buf);
        r = compress ? deflate(&z, Z_FINISH) : inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof(buf) - z.avail_out);
    }
    compress ? deflateEnd(&z) : inflateEnd(&z);
    return r == Z_STREAM_END ? out : "";
}
}
