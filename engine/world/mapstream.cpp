// The bytes of a map stream: reading from memory or from a gzip file in
// chunks, where a read past the end gives zeros and sets the overrun flag.
#include <string.h>
#include "engine/world/world.h"

mapreader::~mapreader() { delete[] buf; }

bool mapreader::fill()
{
    if(!file || eof) return false;
    if(!buf) buf = new uint8_t[readchunk];
    int n = gzread(file, buf, readchunk);
    if(n <= 0)
    {
        eof = true;
        return false;
    }
    data = buf;
    pos = 0;
    len = size_t(n);
    return true;
}

bool mapreader::read(void *out, size_t n)
{
    uint8_t *dst = (uint8_t *)out;
    while(n > 0)
    {
        if(pos >= len && !fill())
        {
            memset(dst, 0, n);
            overrun = true;
            return false;
        }
        size_t k = len - pos < n ? len - pos : n;
        memcpy(dst, data + pos, k);
        pos += k;
        dst += k;
        n -= k;
    }
    return true;
}

bool mapreader::skip(size_t n)
{
    while(n > 0)
    {
        if(pos >= len && !fill())
        {
            overrun = true;
            return false;
        }
        size_t k = len - pos < n ? len - pos : n;
        pos += k;
        n -= k;
    }
    return true;
}
