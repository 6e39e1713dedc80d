// The vertex-array particle renderers.  A step rebuilds the vertices of every
// live particle at most once a game millisecond, so the glare, water and main
// views of one frame draw the same data; dead particles leave their slot to
// the last live one.  Texture corners and colours are written in full only
// for new and moved particles, otherwise only the alpha changes.
#include <stdint.h>
#include <string.h>
#include "engine/fx/varendererinternal.h"
#include "engine/fx/fx.h"
#include "engine/world/world.h"
#include "engine/physics/physics.h"
#include "engine/geometry/geometry.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"

template<int K> void varenderer<K>::prepare(int n)
{
    delete[] quads;
    delete[] slots;
    if(n < 0) n = 0;
    quads = new partvertex[4 * size_t(n)];
    slots = new particlerec[n];
    slotcount = n;
    livecount = 0;
    builtat = -1;
}

template<int K> void varenderer<K>::dropowner(dynent *owner)
{
    if(!(type & parttracked)) return;
    for(int i = 0; i < livecount; i++)
        if(!owner || slots[i].extra.owner == owner) slots[i].fade = -1;
    builtat = -1;
}

template<int K> particlerec *varenderer<K>::spawnpart(const vec3 &origin, const vec3 &dest, int fade, int colour, float size)
{
    if(slotcount <= 0) return nullptr; // not prepared yet
    // a full renderer never refuses: the newcomer takes a random slot
    int index = livecount < slotcount ? livecount++ : randomint(slotcount);
    particlerec &p = slots[index];
    p.origin = origin;
    p.dest = dest;
    p.fade = fade;
    p.birthtime = gameclock;
    p.colour[0] = uint8_t(colour >> 16);
    p.colour[1] = uint8_t(colour >> 8);
    p.colour[2] = uint8_t(colour);
    p.size = size;
    p.extra.text = nullptr;
    p.flags = partrewrite;
    if(type & partrandom) p.flags |= (seededrandom(uint32_t(index)) & 3) << 2;
    if(kindindex() == typepart) p.flags |= seededrandom(uint32_t(index) * uint32_t(index) + 37) & 3;
    builtat = -1;
    return &p;
}

// quads and trails stay opaque for the first three quarters of their life
static int vablendcurve(int kind, int blend)
{
    if(kind == vatapes) return blend;
    return blend * 4 < 255 ? blend * 4 : 255;
}

// the fixed path's fog below the water of a refraction view
static int underwaterfade(int blend, float z)
{
    float f = waterfog > 0 ? 1 - (reflectz - z) / waterfog : 0;
    f = f < 0 ? 0 : (f > 1 ? 1 : f);
    return int(f * blend) & 0xFF;
}

static void setcorner(partvertex &v, float u, float t)
{
    v.u = u;
    v.v = t;
}

static void setpos(partvertex &v, const vec3 &p)
{
    v.pos[0] = p.x;
    v.pos[1] = p.y;
    v.pos[2] = p.z;
}

// the side of a band from a to b seen from the camera, half its width long
static vec3 bandside(const vec3 &a, const vec3 &b, const vec3 &camera, float s)
{
    vec3 w = (b - camera).cross(b - a);
    float len = w.length();
    // seen along its own line a band has no side: it is drawn as a line
    return len > 0 ? w * (s / len) : vec3(0, 0, 0);
}

// Where the particle is now (o, moving by d) and how opaque: the linear
// blend, 255 for a one-frame particle, 0 for one that landed; t is the age
// motion used.
template<int K> int varenderer<K>::movepart(particlerec &p, vec3 &o, const vec3 &d, int &t)
{
    t = 1;
    if(p.fade <= 5)
    {
        p.fade = -1; // drawn once more, then gone
        return 255;
    }
    int age = gameclock - p.birthtime;
    if(gravity)
    {
        t = age < p.fade ? age : p.fade;
        float k = t / 5000.0f;
        o.x += d.x * k;
        o.y += d.y * k;
        o.z += d.z * k + float(t) * t / (gravity * -10000.0f);
    }
    if(collide && o.z < p.extra.number)
    {
        floorcontact c = touchfloor(*this, p, o);
        if(c.landed)
        {
            leavedecal(*this, p, c);
            p.fade = -1;
            return 0;
        }
    }
    // past 2^23 ms of age the product needs more than an int
    int blend = 255 - (age < (1 << 23) ? age * 256 / p.fade : int(int64_t(age) * 256 / p.fade));
    if(blend < 0)
    {
        p.fade = -1;
        return 0;
    }
    if(blend < 2) p.fade = -1; // this step still draws it
    return blend;
}

// texture corners and colours: in full for a new or moved particle, else the alpha
template<int K> void varenderer<K>::paintpart(particlerec &p, partvertex *vs, int blend, bool full)
{
    if(full)
    {
        p.flags &= ~partrewrite;
        int r = p.flags & partrotation;
        float qu = 0, qv = 0, e = 1;
        if(type & partrandom)
        {
            qu = 0.5f * ((p.flags >> 2) & 1);
            qv = 0.5f * ((p.flags >> 3) & 1);
            e = 0.5f;
        }
        setcorner(vs[r], qu, qv + e);
        setcorner(vs[(r + 1) & 3], qu + e, qv + e);
        setcorner(vs[(r + 2) & 3], qu + e, qv);
        setcorner(vs[(r + 3) & 3], qu, qv);
    }
    if(!full && !(type & partinverse))
    {
        for(int k = 0; k < 4; k++) vs[k].colour[3] = uint8_t(blend);
        return;
    }
    uint8_t c[4] = { p.colour[0], p.colour[1], p.colour[2], uint8_t(blend) };
    if(type & partinverse)
    {
        for(int k = 0; k < 3; k++) c[k] = uint8_t((p.colour[k] * blend) >> 8);
        c[3] = 255;
    }
    for(int k = 0; k < 4; k++) memcpy(vs[k].colour, c, 4);
}

template<int K> void varenderer<K>::stepslot(int i, bool moved, const vastepview &view)
{
    particlerec &p = slots[i];
    partvertex *vs = &quads[4 * i];
    vec3 o = p.origin, d = p.dest;
    if((type & parttracked) && p.extra.owner && gameclient) gameclient->trackparticle(p.extra.owner, o, d);
    int t, blend = vablendcurve(K, movepart(p, o, d, t));
    if(K != vatapes && view.underwater) blend = underwaterfade(blend, o.z);
    paintpart(p, vs, blend, moved || (p.flags & partrewrite));

    float s = p.size;
    if(K == vaquads)
    {
        vec3 a = view.a * s, b = view.b * s;
        setpos(vs[0], o + a);
        setpos(vs[1], o + b);
        setpos(vs[2], o - a);
        setpos(vs[3], o - b);
        return;
    }
    vec3 end = d;
    if(K == vatrails)
    {
        vec3 v = d;
        if(gravity) v.z -= float(t) / gravity;
        end = o - v / 75;
    }
    vec3 w = bandside(o, end, view.camera, s);
    setpos(vs[0], end - w);
    setpos(vs[1], o - w);
    setpos(vs[2], o + w);
    setpos(vs[3], end + w);
}

template<int K> void varenderer<K>::step()
{
    if(builtat == gameclock) return;
    builtat = gameclock;
    vastepview view;
    view.a = viewup - viewside;
    view.b = viewup + viewside;
    view.camera = cameraent ? cameraent->pos : vec3(0, 0, 0);
    view.underwater = renderpath == pathfixed && waterfogpass;
    for(int i = 0; i < livecount; i++)
    {
        bool moved = false;
        if(slots[i].fade < 0)
        {
            // the last live particle fills the hole
            do
            {
                livecount--;
                if(livecount <= i) return;
            } while(slots[livecount].fade < 0);
            slots[i] = slots[livecount];
            moved = true;
        }
        stepslot(i, moved, view);
    }
}

template<int K> void varenderer<K>::draw()
{
    bindtexture();
    glVertexPointer(3, GL_FLOAT, sizeof(partvertex), &quads[0].pos);
    glTexCoordPointer(2, GL_FLOAT, sizeof(partvertex), &quads[0].u);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(partvertex), &quads[0].colour);
    glDrawArrays(GL_QUADS, 0, 4 * livecount);
    drawcallcount++;
    extravertcount += 4 * livecount;
}

template struct varenderer<vaquads>;
template struct varenderer<vatapes>;
template struct varenderer<vatrails>;
