// Map entities of type "particles": effects placed by mappers and run every
// frame outside edit mode, chosen by the first attribute (fire, smoke vents,
// fountains, explosions, oriented particles and regular shapes, meters and
// lens flares), and the shapes themselves.  Attributes come from map files:
// every value of every attribute emits something bounded or nothing.
#include <math.h>
#include "engine/fx/particlesinternal.h"
#include "engine/fx/fx.h"
#include "engine/render/render.h"
#include "engine/world/world.h"
#include "engine/core/core.h"

int expandcolour12(int v)
{
    int r = (v >> 8) & 0xF, g = (v >> 4) & 0xF, b = v & 0xF;
    return (r * 16 + 15) << 16 | (g * 16 + 15) << 8 | (b * 16 + 15);
}

// codes 0..5 are +z, +x, +y, -z, -x, -y; negative codes from a map count round the same way
int offsetaxis(int code) { return ((code + 2) % 3 + 3) % 3; }

// ---------------------------------------------------------------------------
// Regular shapes

// a coordinate across the shape's extent: -R .. R in eighths
static float acrossextent(int radius) { return (randomint(16 * radius) - 8 * radius) / 8.0f; }

// One particle's two ends for direction code dir 0..31 (see the table of
// shapes: circles, cylinders, cones, planes, lines and the sphere).
static void shapepoints(int dir, int radius, const vec3 &p, vec3 &from, vec3 &to)
{
    float r = float(radius);
    int a0 = dir % 3, a1 = (dir + 1) % 3, a2 = (dir + 2) % 3;
    to = vec3(0, 0, 0);
    if(dir < 12)
    {
        float angle = 2 * float(M_PI) * randomint(1000) / 1000;
        to[a0] = sinf(angle) * r;
        to[a1] = cosf(angle) * r;
        to += p;
        from = p;
        if(dir < 3) return; // spokes from the centre
        if(dir < 6)
        {
            // the cylinder's wall
            from = to;
            to[a2] += r;
            from[a2] -= r;
        }
        else if(dir < 9) to[a2] += r;
        else to[a2] -= float(radius);
    }
    else if(dir < 15)
    {
        to[a0] = acrossextent(radius);
        to[a1] = acrossextent(radius);
        to[a2] = r;
        to += p;
        from = to;
        from[a2] -= 2 * float(radius);
    }
    else if(dir < 21)
    {
        // a line along a0 (15..17) or a1 (18..20)
        to[dir < 18 ? a0 : a1] = acrossextent(radius);
        to += p;
        from = to;
        to[a2] += r;
    }
    else
    {
        float e = float(M_PI) * (randomint(1000) - 500) / 1000;
        float h = 2 * float(M_PI) * randomint(1000) / 1000;
        to = p + vec3(sinf(h) * cosf(e), -cosf(h) * cosf(e), sinf(e)) * r;
        from = p;
    }
}

void emitshape(int slot, int radius, int colour, int dir, int count, int fade, const vec3 &p, float size)
{
    // a radius of 0 or less has no shape (and no direction to move in)
    if(!inmainview() || !emitnow || count <= 0 || radius <= 0) return;
    partrenderer *r = partrenderers[slot];
    bool linear = r->kindindex() == typetape || r->kindindex() == typelightning;
    bool inverted = dir > 31;
    dir &= 31;
    for(int i = 0; i < count; i++)
    {
        vec3 from, to;
        shapepoints(dir, radius, p, from, to);
        int f = randomint(3 * fade) + 1;
        if(linear)
        {
            if(inverted) r->spawnpart(to, from, f, colour, size);
            else r->spawnpart(from, to, f, colour, size);
            continue;
        }
        vec3 motion = to - from;
        motion.makeunit();
        if(inverted) r->spawnpart(to, motion * -200, f, colour, size);
        else r->spawnpart(from, motion * 200, f, colour, size);
    }
}

// ---------------------------------------------------------------------------
// The effects by attribute 1

// the renderer and size of the oriented particles and shapes, by attribute 1
static bool orientedeffect(int effect, int &slot, float &size)
{
    switch(effect)
    {
        case 4: slot = slottape; size = 0.28f; return true;
        case 7: slot = slotlightning; size = 0.28f; return true;
        case 8: slot = slotball; size = 4.8f; return true;
        case 9: slot = slotrisingsmoke; size = 2.4f; return true;
        case 10: slot = slottrail; size = 0.6f; return true;
    }
    return false;
}

// the point moved by 0..9 units along an attribute's direction code
static vec3 ventpoint(const vec3 &p, int code)
{
    int k = randomint(10);
    vec3 at = p;
    at[offsetaxis(code)] += offsetsign(code) * k;
    return at;
}

static void emitoriented(const mapentity &e, int slot, float size)
{
    int code = e.entattrs[1], colour = expandcolour12(e.entattrs[3]);
    if(code > 255)
    {
        emitshape(slot, e.entattrs[2] + 1, colour, code - 256, 5, 200, e.entpos, size);
        return;
    }
    vec3 to = e.entpos;
    to[offsetaxis(code)] += offsetsign(code) * (e.entattrs[2] + 1);
    partrenderers[slot]->spawnpart(e.entpos, to, 1, colour, size);
}

static void emitentityflare(const mapentity &e)
{
    int effect = e.entattrs[0];
    flarecandidate c;
    c.pos = e.entpos;
    for(int k = 0; k < 3; k++) c.colour[k] = uint8_t(e.entattrs[1 + k]);
    c.sun = (effect & 2) != 0;
    c.sparkle = (effect & 1) != 0;
    flares().addflare(c, float(flarecutoff), 0, true);
}

void emitentityparticles(const mapentity &e)
{
    int effect = e.entattrs[0];
    bool timed = inmainview() && emitnow;
    int slot;
    float size;
    if(orientedeffect(effect, slot, size))
    {
        emitoriented(e, slot, size);
        return;
    }
    switch(effect)
    {
        case 0: // fire, and now and then smoke above it
            if(!timed) return;
            splashparticles(slotball, 0xFFC8C8, 150, 1, 40, e.entpos, 4.8f);
            if(randomint(3) == 0) splashparticles(slotrisingsmoke, 0x897661, 50, 1, 200, e.entpos + vec3(0, 0, 3), 2.4f);
            return;
        case 1: // a smoke vent
        {
            vec3 at = ventpoint(e.entpos, e.entattrs[1]);
            if(timed) splashparticles(slotrisingsmoke, 0x897661, 50, 1, 200, at, 2.4f);
            return;
        }
        case 2: // a fountain in the map's water colour
        {
            uint8_t r, g, b;
            watertint(r, g, b);
            vec3 at = ventpoint(e.entpos, e.entattrs[1]);
            if(timed) splashparticles(slottrail, r << 16 | g << 8 | b, 150, 4, 200, at, 0.6f);
            return;
        }
        case 3: // a standing explosion sphere
        {
            particlerec *p =
                partrenderers[slotfireball]->spawnpart(e.entpos, vec3(0, 0, 1), 1, expandcolour12(e.entattrs[2]), 4.0f);
            if(p) p->extra.number = float(e.entattrs[1] + 1);
            return;
        }
        case 5:
        case 6: // meters
        {
            int meterslot = effect == 5 ? slotmeter : slotmetervs;
            particlerec *p =
                partrenderers[meterslot]->spawnpart(e.entpos, vec3(0, 0, 1), 1, expandcolour12(e.entattrs[2]), 2.0f);
            if(p) p->extra.number = fminf(e.entattrs[1] / 100.0f, 1);
            return;
        }
        case 32:
        case 33:
        case 34:
        case 35: emitentityflare(e); return;
    }
    // an effect this engine does not know shows its number
    fixedstring label;
    formatfixed(label, "@particles %d?", effect);
    emittext(e.entpos, label, 16, 1);
}
