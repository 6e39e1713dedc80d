// libFuzzer target of the planet renderer's file readers: the input is read
// as a planet property file and looked up the way the planet set and the
// bodies look it up, then written to a scratch file and read as a DDS and as
// a PNG image.  Whatever the bytes, the readers must refuse or read, never
// run past what they made, and every message goes through the planet log.
// Built with -DPLANETSEEDS instead, it writes the kept cases into the
// directory named on its command line.
#include <stdint.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "engine/planet/planetinternal.h"

// The renderer's questions to the engine, answered without GL or the
// engine's file lookup: paths are taken as they are.
bool planethasglext(const char *name) { return false; }
const char *planetglvendor() { return ""; }
const char *planetfilepath(const char *name) { return name; }
const char *planetwritepath(const char *name) { return name; }

#ifndef PLANETSEEDS
static char scratch[64];
static planetlog fuzzlog;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // a file system in memory: rewriting a file on disk for every input waits for the disk
    snprintf(scratch, sizeof(scratch), "/dev/shm/tmplanetfuzzXXXXXX");
    if(access("/dev/shm", W_OK)) snprintf(scratch, sizeof(scratch), "/tmp/tmplanetfuzzXXXXXX");
    int fd = mkstemp(scratch);
    if(fd >= 0) close(fd);
    atexit([]() { unlink(scratch); });
    // every message is formatted and written, to nowhere
    fuzzlog.level = 7;
    fuzzlog.stream = fopen("/dev/null", "w");
    curplanetlog = &fuzzlog;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    propertymap props;
    if(size)
    {
        FILE *f = fmemopen((void *)data, size, "r");
        if(f)
        {
            props.load(f);
            fclose(f);
        }
    }
    static const char *const keys[] = {"position", "radius", "max.height", "atmosphere.radius", "factory.1.type",
                                       "factory.1.seed", "planet.1.position"};
    for(int n = 1; n <= 3; n++)
    {
        char prefix[32];
        snprintf(prefix, sizeof(prefix), "planet.%d.", n);
        props.setprefix(prefix);
        for(const char *k : keys)
            if(const char *v = props.get(k)) (void)strlen(v);
    }

    FILE *f = fopen(scratch, "wb");
    if(!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    imagebuffer dds, png;
    if(dds.loaddds(scratch)) (void)dds.data[dds.bytes() ? dds.bytes() - 1 : 0];
    if(png.loadpng(scratch) && png.bytes()) (void)png.data[png.bytes() - 1];
    return 0;
}
#else
#include <GL/gl.h>
#include <png.h>
#include <zlib.h>
#include <string>

static std::string seeddir;

static bool writebytes(const char *name, const std::string &bytes)
{
    FILE *f = fopen((seeddir + "/" + name).c_str(), "wb");
    if(!f) return false;
    fwrite(bytes.data(), 1, bytes.size(), f);
    return fclose(f) == 0;
}

static void put32(std::string &b, size_t at, uint32_t v)
{
    for(int i = 0; i < 4; i++) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

static std::string dds(uint32_t w, uint32_t h, uint32_t flags, uint32_t bits, size_t pixelbytes)
{
    std::string b(128, '\0');
    b.replace(0, 4, "DDS ");
    put32(b, 12, h);
    put32(b, 16, w);
    put32(b, 80, flags);
    put32(b, 88, bits);
    for(size_t i = 0; i < pixelbytes; i++) b += char(i * 31);
    return b;
}

static bool writepng(const char *name, int w, int h, int colour, int depth)
{
    FILE *f = fopen((seeddir + "/" + name).c_str(), "wb");
    if(!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if(setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, depth, colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256] = {};
    if(colour == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    std::string row(size_t(w) * 8, '\0');
    for(int y = 0; y < h; y++)
    {
        for(size_t i = 0; i < row.size(); i++) row[i] = char(i * 7 + y);
        png_write_row(png, (png_bytep)row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(f) == 0;
}

// a PNG whose header claims 65536 x 65536 pixels, its CRC made to fit
static bool writehugepng(const char *from, const char *name)
{
    FILE *f = fopen((seeddir + "/" + from).c_str(), "rb");
    if(!f) return false;
    std::string b;
    char buf[4096];
    size_t n;
    while((n = fread(buf, 1, sizeof(buf), f)) > 0) b.append(buf, n);
    fclose(f);
    if(b.size() < 33) return false;
    for(size_t at : {16u, 20u}) b.replace(at, 4, std::string("\x00\x01\x00\x00", 4));
    uLong crc = crc32(0, (const Bytef *)b.data() + 12, 17);
    for(int i = 0; i < 4; i++) b[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
    return writebytes(name, b);
}

int main(int argc, char **argv)
{
    if(argc < 2) return 1;
    seeddir = argv[1];
    bool ok = true;
    ok &= writepng("rgb8.png", 5, 4, PNG_COLOR_TYPE_RGB, 8);
    ok &= writepng("rgba8.png", 3, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8);
    ok &= writepng("rgb16.png", 3, 2, PNG_COLOR_TYPE_RGB, 16);
    ok &= writepng("palette.png", 4, 4, PNG_COLOR_TYPE_PALETTE, 8);
    ok &= writepng("grey.png", 4, 4, PNG_COLOR_TYPE_GRAY, 8);
    ok &= writepng("greyalpha.png", 2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8);
    ok &= writehugepng("rgb8.png", "png_65536.png");
    ok &= writebytes("dds41_32.dds", dds(4, 2, 0x41, 32, 32));
    ok &= writebytes("dds40_24.dds", dds(3, 3, 0x40, 24, 27));
    ok &= writebytes("dds41_24.dds", dds(4, 4, 0x41, 24, 48));
    ok &= writebytes("dds_65536.dds", dds(65536, 65536, 0x41, 32, 64));
    ok &= writebytes("dds_short.dds", dds(16, 16, 0x40, 32, 100));
    ok &= writebytes("planet.conf", "# two planets\n"
                                    "planet.1.position=512, 512, 2048\nplanet.1.radius=400 # ground\n"
                                    "planet.1.factory.1.type=CSimpleHeightMapFactory\nplanet.1.factory.1.seed=7\r\n"
                                    "=empty key\nno equals\nplanet.2.position = 1,2,3\nplanet.2.position=4, 5, 6\n");
    return ok ? 0 : 1;
}
#endif
