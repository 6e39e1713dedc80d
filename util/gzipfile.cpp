// A gzip stream compressed in parts on threads.  Each part after the first
// starts deflating with the 32 KiB before it as its dictionary, and all but
// the last end with a sync flush on a byte boundary, so the parts laid one
// after another are one deflate stream that inflates to the bytes; the check
// sums of the parts combine into the stream's.  A map of tens of MiB at level
// 9 is then written in the time of a part per thread.
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>
#include <algorithm>
#include <atomic>
#include <vector>
#include "util/gzipfile.h"
#include "util/threads.h"
#include "util/files.h"

static const size_t gzippart = size_t(256) << 10, gzipwindow = size_t(32) << 10;

struct gzipped
{
    std::vector<uint8_t> bytes;
    uLong crc = 0;
    bool ok = false;
};

static void deflatepart(const uint8_t *data, size_t n, size_t start, int level, gzipped &out)
{
    size_t len = std::min(gzippart, n - start);
    bool last = start + len == n;
    z_stream z;
    memset(&z, 0, sizeof(z));
    if(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    size_t dict = std::min(start, size_t(gzipwindow));
    bool ok = !dict || deflateSetDictionary(&z, data + start - dict, uInt(dict)) == Z_OK;
    out.bytes.resize(len / 8 + 64);
    z.next_in = (Bytef *)(data + start);
    z.avail_in = uInt(len);
    size_t done = 0;
    for(int status = Z_OK; ok;)
    {
        z.next_out = out.bytes.data() + done;
        z.avail_out = uInt(out.bytes.size() - done);
        status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        done = out.bytes.size() - z.avail_out;
        if(last ? status == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0)) break;
        if(status == Z_STREAM_ERROR || z.avail_out) ok = false; // no room was what it lacked
        else out.bytes.resize(out.bytes.size() * 2);
    }
    deflateEnd(&z);
    out.bytes.resize(done);
    out.crc = crc32(0, data + start, uInt(len));
    out.ok = ok;
}

static void putle32(uint8_t *p, uint32_t v)
{
    for(int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

bool writegzipfile(const char *path, const uint8_t *data, size_t n, int level)
{
    size_t parts = n ? (n + gzippart - 1) / gzippart : 1;
    std::vector<gzipped> out(parts);
    std::atomic<size_t> next(0);
    int threads = int(std::min(parts, size_t(std::min(usablecpus(), 8))));
    runonthreads(threads, [&](int) {
        for(size_t k; (k = next++) < parts;) deflatepart(data, n, k * gzippart, level, out[k]);
    });
    int fd = createnewfile(path);
    FILE *f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if(!f)
    {
        if(fd >= 0) close(fd);
        return false;
    }
    // no name and no time, as zlib's own writer makes it
    uint8_t header[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, uint8_t(level == 9 ? 2 : (level == 1 ? 4 : 0)), 3};
    bool ok = fwrite(header, 1, sizeof(header), f) == sizeof(header);
    uLong crc = crc32(0, nullptr, 0);
    for(size_t k = 0; k < parts && ok; k++)
    {
        ok = out[k].ok && fwrite(out[k].bytes.data(), 1, out[k].bytes.size(), f) == out[k].bytes.size();
        crc = crc32_combine(crc, out[k].crc, z_off_t(std::min(gzippart, n - k * gzippart)));
    }
    uint8_t trailer[8];
    putle32(trailer, uint32_t(crc));
    putle32(trailer + 4, uint32_t(n));
    ok = ok && fwrite(trailer, 1, sizeof(trailer), f) == sizeof(trailer);
    return fclose(f) == 0 && ok;
}
