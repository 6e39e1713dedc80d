// The volume and panning of one channel: pure arithmetic on the camera, the
// sound's position and the settings, applied to the mixer by sound.cpp.
#include <math.h>
#include "engine/sound/sound.h"
#include "engine/shell/shell.h"

// 255 x 255: soundvol and the slot volume each count 255 as full
static const long long fullscale = 65025;

static int scaledvolume(int slotvolume, long long audible)
{
    return int((long long)slotvolume * 128 * audible / fullscale);
}

int plainvolume(int soundvol, int slotvolume) { return scaledvolume(slotvolume, soundvol); }

int distancevolume(int soundvol, int slotvolume, float dist)
{
    double falloff = double(dist) * 3 / 4 * soundvol / 255;
    // compared before truncating, so a far sound cannot overflow the integer
    if(falloff > soundvol) return 0;
    return scaledvolume(slotvolume, soundvol - (long long)falloff);
}

int entityvolume(int soundvol, int slotvolume, float dist, int radius, int size)
{
    float r = float(radius);
    if(size)
    {
        r -= size;
        dist -= size;
    }
    float t;
    // an inner size at or past the radius leaves no falloff band to divide by
    if(r <= 0) t = dist > 0 ? 1 : 0;
    else
    {
        t = dist / r;
        if(t < 0) t = 0;
        else if(t > 1) t = 1;
    }
    return scaledvolume(slotvolume, soundvol - (long long)(t * soundvol));
}

void soundpan(const vec3 &d, float dist, float camerayaw, bool stereo, int &left, int &right)
{
    left = 128;
    right = 127;
    if(!stereo || (d.x == 0 && d.y == 0) || !(dist > 0)) return;
    double a = atan2(double(d.x), double(d.y));
    int q = int((sin(-camerayaw * M_PI / 180 - a) * 0.5 + 0.5) * 255.9);
    right = q & 255;
    left = ~q & 255;
}

channelmix computechannelmix(int soundvol, int slotvolume, const vec3 *position, const mapentity *entity,
                             const soundview &camera, bool stereo)
{
    channelmix m;
    m.left = 128;
    m.right = 127;
    if(!position) m.volume = plainvolume(soundvol, slotvolume);
    else
    {
        vec3 d = camera.position - *position;
        float dist = d.length();
        if(entity)
        {
            int size = entity->entattrs[2];
            m.volume = entityvolume(soundvol, slotvolume, dist, entity->entattrs[1], size);
            if(size) dist -= size;
        }
        else m.volume = distancevolume(soundvol, slotvolume, dist);
        soundpan(d, dist, camera.yaw, stereo, m.left, m.right);
    }
    if(m.volume > 127) m.volume = 128;
    return m;
}
