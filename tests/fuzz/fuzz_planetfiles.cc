// libFuzzer target of the planet renderer's file readers: the input is read
// as a planet property file and looked up the way the planet set and the
// bodies look it up, its first two planets are built and given two updates
// (without GL, whose calls do nothing without a context), then the input is
// written to a scratch file and read as a DDS and as a PNG image.  Whatever
// the bytes, the readers and the bodies must refuse, clamp or read, never run
// past what they made, and every message goes through the planet log.
// Built with -DPLANETSEEDS instead, it writes the kept cases into the
// directory named on its command line.
#include <stdint.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "engine/planet/planetinternal.h"
#include "engine/planet/bodyinternal.h"

// The renderer's questions to the engine, answered without GL or the
// engine's file lookup: paths are taken as they are.
bool planethasglext(const char *name) { return false; }
const char *planetglvendor() { return ""; }
const char *planetfilepath(const char *name) { return name; }
const char *planetwritepath(const char *name) { return name; }
void planetcameravectors(float aim[3], float forward[3], float up[3])
{
    for(int i = 0; i < 3; i++) aim[i] = forward[i] = up[i] = i == 2 ? 1.0f : 0.0f;
}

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

    // the planets the file describes, seen from a camera near the first one's ground
    registerfactorytypes();
    for(int n = 1; n <= 2; n++)
    {
        char prefix[32];
        snprintf(prefix, sizeof(prefix), "planet.%d.", n);
        props.setprefix(prefix);
        if(!props.get("position")) break;
        planetbody body;
        body.init(props);
        const float light[3] = {-100, 0, 0}, turn[4] = {0.5f, 0.3f, 0.1f, 0.1f};
        float camera[3] = {body.position.x, body.position.y, body.position.z + body.radius + body.maxheight + 1};
        for(int i = 0; i < 2; i++) body.update(light, camera, turn, 1.25f, 16);
    }
    releaseplanettypes();

    FILE *f = fopen(scratch, "wb");
    if(!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    // the last byte of what a reader accepted must be there
    static volatile unsigned char sink;
    imagebuffer dds, png;
    if(dds.loaddds(scratch) && dds.bytes()) sink = dds.data[dds.bytes() - 1];
    if(png.loadpng(scratch) && png.bytes()) sink = png.data[png.bytes() - 1];
    return 0;
}
#else
#include "tests/fixtures/planet/imagewriter.h"

using namespace planetimages;

int main(int argc, char **argv)
{
    if(argc < 2) return 1;
    std::string dir = argv[1];
    auto at = [&dir](const char *name) { return dir + "/" + name; };
    bool ok = true;
    ok &= writepng(at("rgb8.png"), 5, 4, PNG_COLOR_TYPE_RGB, 8);
    ok &= writepng(at("rgba8.png"), 3, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8);
    ok &= writepng(at("rgb16.png"), 3, 2, PNG_COLOR_TYPE_RGB, 16);
    ok &= writepng(at("palette.png"), 4, 4, PNG_COLOR_TYPE_PALETTE, 8);
    ok &= writepng(at("grey.png"), 4, 4, PNG_COLOR_TYPE_GRAY, 8);
    ok &= writepng(at("greyalpha.png"), 2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8);
    ok &= writebytes(at("png_65536.png"), resizedpng(readbytes(at("rgb8.png")), 65536, 65536));
    ok &= writebytes(at("dds41_32.dds"), dds(4, 2, 0x41, 32, 32));
    ok &= writebytes(at("dds40_24.dds"), dds(3, 3, 0x40, 24, 27));
    ok &= writebytes(at("dds41_24.dds"), dds(4, 4, 0x41, 24, 48));
    ok &= writebytes(at("dds_65536.dds"), dds(65536, 65536, 0x41, 32, 64));
    ok &= writebytes(at("dds_short.dds"), dds(16, 16, 0x40, 32, 100));
    ok &= writebytes(at("planet.conf"), "# two planets\n"
                                        "planet.1.position=512, 512, 2048\nplanet.1.radius=400 # ground\n"
                                        "planet.1.factory.1.type=CSimpleHeightMapFactory\nplanet.1.factory.1.seed=7\r\n"
                                        "=empty key\nno equals\nplanet.2.position = 1,2,3\nplanet.2.position=4, 5, 6\n");
    ok &= writebytes(at("bodies.conf"), "planet.1.position=0, 0, 0\nplanet.1.radius=20\nplanet.1.frustum.radius=20\n"
                                        "planet.1.max.height=nan\nplanet.1.atmosphere.radius=30\n"
                                        "planet.1.atmosphere.wavelength=0, -1\n"
                                        "planet.1.factory.1.type=CMixedHeightMapFactory\nplanet.1.factory.1.buffer.size=1\n"
                                        "planet.1.factory.2.type=CSimpleCraterFactory\nplanet.1.factory.2.level.top=-3\n"
                                        "planet.1.factory.2.level.bottom=90\nplanet.1.factory.2.craters.per.level=400\n"
                                        "planet.1.factory.3.type=CSimpleColorMapFactory\nplanet.1.factory.3.color.1=300\n"
                                        "planet.1.factory.4.type=CGrassFactory\nplanet.1.factory.5.type=CObjectBase\n"
                                        "planet.1.factory.6.type=CPlanetaryObject\n"
                                        "planet.2.position=1e30, inf, 0\nplanet.2.radius=-5\n");
    return ok ? 0 : 1;
}
#endif
