// The voice-chat position link: where the player stands and looks, written
// every main-loop iteration into the block the voice-chat program publishes.
#include <math.h>
#include <string.h>
#include "engine/core/core.h"
#include "engine/sound/sound.h"
#include "engine/sound/sharedmemoryinternal.h"

// The voice-chat program publishes the block as the POSIX shared-memory
// object "/MumbleLink" (the file /dev/shm/MumbleLink on Linux); we open it
// only when it is already there.
const char *mumblelinkname = "/MumbleLink";

static const char *const linkedname = "Tormaquelin";

static sharedview linkview;
static unsigned int linktick = 0; // never reset: the link's reader sees time go on

INTVARF(mumble, 0, 1, 1, bitpersistent);
void var_mumble()
{
    if(mumble) openmumblelink();
    else closemumblelink();
}

static void putu32(unsigned char *p, unsigned int v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

static void putfloat(unsigned char *p, float f)
{
    unsigned int bits;
    memcpy(&bits, &f, sizeof(bits));
    putu32(p, bits);
}

static void putvec(unsigned char *p, float x, float y, float z)
{
    putfloat(p, x);
    putfloat(p + 4, y);
    putfloat(p + 8, z);
}

void writemumblename(unsigned char *block, const char *name)
{
    // 16-bit units, little-endian, zero-filled: never a platform wchar_t,
    // which is 4 bytes here and would run past the block
    unsigned char *field = block + mumblenameoffset;
    memset(field, 0, mumblenameunits * 2);
    for(int i = 0; i < mumblenameunits && name[i]; i++)
    {
        field[2 * i] = (unsigned char)name[i];
        field[2 * i + 1] = 0;
    }
}

void writemumblefields(unsigned char *block, unsigned int tick, const soundview &player)
{
    const float rad = float(M_PI / 180);
    float yaw = player.yaw * rad, pitch = player.pitch * rad, up = pitch + float(M_PI / 2);
    putu32(block, 1);
    putu32(block + 4, tick);
    // eighths of world units; the world's z (up) is the link's second axis
    const vec3 &o = player.position;
    putvec(block + 8, o.x * 0.125f, o.z * 0.125f, -o.y * 0.125f);
    putvec(block + 20, sinf(yaw) * cosf(pitch), sinf(pitch), cosf(yaw) * cosf(pitch));
    putvec(block + 32, sinf(yaw) * cosf(up), sinf(up), cosf(yaw) * cosf(up));
}

bool mumblelinkopen() { return linkview.isopen(); }

void openmumblelink()
{
    if(!mumble || linkview.isopen()) return;
    // a missing block means the voice-chat program is not running: no message
    if(!opensharedview(mumblelinkname, mumblelinksize, linkview)) return;
    writemumblename((unsigned char *)linkview.view, linkedname);
}

void closemumblelink() { closesharedview(linkview); }

void writemumblelink()
{
    if(!linkview.isopen()) return;
    writemumblefields((unsigned char *)linkview.view, ++linktick, soundplayer);
}
