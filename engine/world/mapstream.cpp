// The bytes of a map stream: reading from memory or from a gzip file in
// chunks, where a read past the end gives zeros and sets the overrun flag; a
// large file may be inflated on a thread a few chunks ahead of the reader.
#include <string.h>
#include <condition_variable>
#include <mutex>
#include <thread>
#include "engine/world/world.h"

// Inflating takes as long as making the cubes of what it gives, so a map is
// inflated on a thread while this one reads it: a ring of chunks, each filled
// there and read here in turn.
struct inflateahead
{
    enum { chunks = 3 };
    gzFile file;
    uint8_t *bufs[chunks];
    int lens[chunks];
    int filled = 0, taken = 0; // chunks inflated; chunks read and given back
    bool holding = false, stop = false;
    std::mutex lock;
    std::condition_variable changed;
    std::thread worker;

    explicit inflateahead(gzFile f) : file(f)
    {
        for(uint8_t *&b : bufs) b = new uint8_t[readchunk];
        worker = std::thread([this] { run(); });
    }
    ~inflateahead()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            stop = true;
        }
        changed.notify_all();
        worker.join();
        for(uint8_t *b : bufs) delete[] b;
    }
    void run()
    {
        for(int k = 0;; k++)
        {
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [&] { return stop || k < taken + chunks; });
                if(stop) return;
            }
            int n = gzread(file, bufs[k % chunks], readchunk);
            {
                std::lock_guard<std::mutex> hold(lock);
                lens[k % chunks] = n;
                filled = k + 1;
            }
            changed.notify_all();
            if(n <= 0) return;
        }
    }
    // the next chunk and its length, 0 or less at the end of the file
    int next(const uint8_t *&data)
    {
        std::unique_lock<std::mutex> hold(lock);
        if(holding) taken++;
        changed.notify_all();
        changed.wait(hold, [&] { return filled > taken; });
        holding = true;
        data = bufs[taken % chunks];
        return lens[taken % chunks];
    }
};

mapreader::~mapreader()
{
    delete ahead;
    delete[] buf;
}

void mapreader::usefileahead(gzFile f)
{
    file = f;
    ahead = new inflateahead(f);
}

bool mapreader::fill()
{
    if(!file || eof) return false;
    if(ahead)
    {
        const uint8_t *chunk;
        int n = ahead->next(chunk);
        if(n <= 0)
        {
            eof = true;
            return false;
        }
        data = chunk;
        pos = 0;
        len = size_t(n);
        return true;
    }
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

bool mapreader::readacross(void *out, size_t n)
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
