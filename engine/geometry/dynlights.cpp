// Dynamic lights: short coloured point lights of explosions and projectiles.
// They are kept in expiry order, so a tick drops a prefix; each frame the
// usable ones (near, in view, touching geometry) are listed nearest first, up
// to 63, and every vertex array takes up to maxdynlights of them as 6-bit
// fields of its light mask, which the world shaders receive as parameters.
// On the fixed-function path there are none.  Models add their light with
// dynlightcolourat.
#include <math.h>
#include <stdio.h>
#include "engine/geometry/geometryinternal.h"
#include "engine/geometry/dynlightsinternal.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

INTVAR(maxdynlights, 0, 3, 5, bitpersistent);
INTVAR(dynlightdist, 0, 1024, 10000, bitpersistent);

dynarray<dynlightrec> activedynlights;
dynarray<int> framedynlights;

void spawndynlight(const vec3 &origin, float radius, const vec3 &colour, int fade, int peak, int flags,
                   float startradius, const vec3 &startcolour)
{
    if(renderpath == pathfixed) return;
    if(cameraent && cameraent->pos.distanceto(origin) > dynlightdist) return;
    dynlightrec d;
    d.origin = origin;
    d.radius = radius;
    d.startradius = startradius;
    d.liveradius = d.viewdistance = 0;
    d.colour = colour;
    d.startcolour = startcolour;
    d.fadetime = fade;
    d.peaktime = peak;
    d.expiretime = gameclock + fade + peak;
    d.flags = flags;
    int at = activedynlights.length;
    while(at > 0 && activedynlights[at - 1].expiretime > d.expiretime) at--;
    activedynlights.insertat(at, d);
}

// ---------------------------------------------------------------------------
// The tick

static void dropexpiredlights()
{
    int n = 0;
    while(n < activedynlights.length && activedynlights[n].expiretime <= gameclock) n++;
    if(!n) return;
    for(int i = n; i < activedynlights.length; i++) activedynlights[i - n] = activedynlights[i];
    activedynlights.shrink(activedynlights.length - n);
}

static float liveradiusof(const dynlightrec &d, int remaining)
{
    int life = d.fadetime + d.peaktime;
    if(!life) return d.radius;
    float span = d.radius - d.startradius;
    if(d.flags & dynlightgrow) return d.startradius + span * (1 - remaining / float(life));
    if(remaining > d.fadetime) return d.startradius + span * (1 - (remaining - d.fadetime) / float(d.peaktime));
    if((d.flags & dynlightshrink) && d.fadetime > 0) return remaining * d.radius / d.fadetime;
    return d.radius;
}

static vec3 livecolourof(const dynlightrec &d, int remaining)
{
    if(d.flags & dynlightsteady) return d.colour;
    vec3 c = d.colour;
    int peaking = remaining - d.fadetime;
    if(d.peaktime > 0 && peaking > 0)
    {
        float t = 1 - peaking / float(d.peaktime);
        c = d.colour * t + d.startcolour * (1 - t);
    }
    if(d.fadetime > 0 && remaining < d.fadetime) c *= remaining / float(d.fadetime);
    return c;
}

void tickdynlights()
{
    if(!activedynlights.empty() && activedynlights[0].expiretime <= gameclock) dropexpiredlights();
    if(gameclient) gameclient->addgamelights();
    for(dynlightrec &d : activedynlights)
    {
        int remaining = d.expiretime - gameclock;
        d.liveradius = liveradiusof(d, remaining);
        d.livecolour = livecolourof(d, remaining);
        // no channel an exact step of the 8-bit colour
        for(int k = 0; k < 3; k++)
            if(fmodf(d.livecolour[k], 1.0f / 256) < 0.001f) d.livecolour[k] += 0.001f;
    }
}

// ---------------------------------------------------------------------------
// The frame's lights and the arrays'

// touches some geometry: the light's box is not free there
static bool lighttouchesworld(dynent &probe, const dynlightrec &d)
{
    probe.pos = d.origin;
    probe.hradius = probe.heightbelow = probe.heightabove = d.liveradius;
    return !collisioncheck(&probe, vec3(0, 0, 0), 0, false);
}

static bool lightusable(dynent &probe, dynlightrec &d, const vec3 &camera)
{
    if(d.liveradius <= 0) return false;
    d.viewdistance = camera.distanceto(d.origin) - d.liveradius;
    if(d.viewdistance > dynlightdist) return false;
    if(spherevisibility(d.liveradius, d.origin) >= 2) return false;
    int e = int(d.liveradius + 1);
    if(pvsboxhidden(ivec3(d.origin) - ivec3(e, e, e), ivec3(2 * e, 2 * e, 2 * e))) return false;
    return lighttouchesworld(probe, d);
}

int gathervisibledynlights()
{
    framedynlights.shrink(0);
    if(!maxdynlights || !cameraent) return 0;
    dynent probe;
    probe.kind = dyncamera;
    const vec3 camera = cameraent->pos;
    for(int i = 0; i < activedynlights.length; i++)
    {
        dynlightrec &d = activedynlights[i];
        if(!lightusable(probe, d, camera)) continue;
        int at = framedynlights.length;
        while(at > 0 && activedynlights[framedynlights[at - 1]].viewdistance > d.viewdistance) at--;
        framedynlights.insertat(at, i);
        if(framedynlights.length >= maxframedynlights) break;
    }
    return framedynlights.length;
}

static float boxgap(float c, int lo, int hi) { return c < lo ? lo - c : (c > hi ? c - hi : 0); }

int pickvadynlights(vertexarray *va)
{
    int mask = 0, taken = 0;
    for(int i = 0; i < framedynlights.length && taken < maxdynlights; i++)
    {
        const dynlightrec &d = activedynlights[framedynlights[i]];
        vec3 gap(boxgap(d.origin.x, va->geometrymin.x, va->geometrymax.x),
                 boxgap(d.origin.y, va->geometrymin.y, va->geometrymax.y),
                 boxgap(d.origin.z, va->geometrymin.z, va->geometrymax.z));
        if(gap.length() >= d.liveradius) continue;
        mask |= (i + 1) << (6 * taken++);
    }
    va->dynlightmask = uint32_t(mask);
    return mask;
}

int binddynlightparams(vertexarray *va, const ivec3 &offset)
{
    if(framedynlights.empty() || !va->dynlightmask) return 0;
    static char posnames[5][260], colournames[5][260];
    if(!posnames[0][0])
        for(int k = 0; k < 5; k++)
        {
            snprintf(posnames[k], sizeof(posnames[k]), "dynlight%dpos", k);
            snprintf(colournames[k], sizeof(colournames[k]), "dynlight%dcolor", k);
        }
    // A GLSL uniform holds one value, and "dynlight%dpos" is read by the vertex
    // stage for the lights it interpolates and by the pixel stage for the rest
    // (as the variants are generated), so there only that form is sent.
    bool glsl = renderpath == pathglsl;
    int interpolated = minimizedynlighttcusage ? 1 : 5;
    vec3 p0;
    float inv0 = 1;
    int k = 0;
    for(uint32_t mask = va->dynlightmask; mask && k < 5; mask >>= 6, k++)
    {
        int index = int(mask & 63) - 1;
        if(index < 0 || index >= framedynlights.length) break;
        const dynlightrec &d = activedynlights[framedynlights[index]];
        float inv = 1 / d.liveradius;
        vec3 p = (vec3(offset) - d.origin) * inv;
        if(!glsl || k < interpolated) queueenvparam(posnames[k], paramvertex, 10 + k, p.x, p.y, p.z, inv * 0.125f);
        if(k == 0)
        {
            p0 = p;
            inv0 = inv;
        }
        else if(!glsl || k >= interpolated)
        {
            // a pixel program derives this light's vector from light 0's
            float s = inv / inv0;
            vec3 r = p - p0 * s;
            queueenvparam(posnames[k], parampixel, k - 1, r.x, r.y, r.z, s);
        }
        queueenvparam(colournames[k], parampixel, 10 + k, d.livecolour.x, d.livecolour.y, d.livecolour.z, 0);
    }
    return k;
}

void dynlightcolourat(const vec3 &pos, vec3 &colour)
{
    for(const dynlightrec &d : activedynlights)
    {
        if(d.liveradius <= 0) continue;
        float dist = pos.distanceto(d.origin);
        if(dist < d.liveradius) colour += d.livecolour * (1 - dist / d.liveradius);
    }
}
