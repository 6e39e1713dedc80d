// Lightning: jagged bands between two points.  Every bolt takes its sideways
// offsets from the same two tables, renewed at a fixed interval of game time,
// so all bolts flicker together and hold their shape in between.
#include <math.h>
#include "engine/fx/particlesinternal.h"
#include "engine/fx/fx.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"

int jitterx[jittercount], jittery[jittercount], lastjitter = 0;

bool renewjitter(int clock)
{
    if(lnjittermillis <= 0) lastjitter = clock; // no interval to align to: every step renews
    else
    {
        if(clock - lastjitter <= lnjittermillis) return false;
        lastjitter = clock - clock % lnjittermillis;
    }
    int r = lnjitterradius;
    for(int i = 0; i < jittercount; i++)
    {
        jitterx[i] = randomint(2 * r + 1) - r;
        jittery[i] = randomint(2 * r + 1) - r;
    }
    return true;
}

int boltsegments(float length)
{
    int n = int(ceilf(length * 0.125f));
    return n < 2 ? 2 : (n > maxboltsegments ? maxboltsegments : n);
}

int firstjitter(const vec3 &o) { return int(seededrandom(uint32_t(int(o.x + o.y + o.z))) & (jittercount - 1)); }

// the half-width across the band at a point, facing the camera
static vec3 bandwidth(const vec3 &at, const vec3 &along, const vec3 &camera, const vec3 &fallback, float size)
{
    vec3 w = (at - camera).cross(along);
    // seen exactly along the segment there is no facing side: the bolt's own side serves
    if(w.squaredlength() < 1e-12f) return fallback * size;
    return w.makeunit() * size;
}

int makebolt(const vec3 &o, const vec3 &d, float size, const vec3 &camera, const boltwindow &win, boltvertex *out)
{
    vec3 e = d - o;
    // a bolt without length has no direction to build its sides from
    if(e.squaredlength() < 1e-12f) return 0;
    int n = boltsegments(e.length());
    vec3 step = e / float(n + 1);
    vec3 m = vec3().perpendicular(step).makeunit(), k = m.cross(step).makeunit();
    int j = firstjitter(o), count = 0;
    vec3 cur = o;
    for(int i = 0; i < n; i++, j++)
    {
        vec3 next = cur + step;
        if(i == n - 1) next = d;
        else next += k * (size * jitterx[j & (jittercount - 1)]) + m * (size * jittery[j & (jittercount - 1)]);
        vec3 w = bandwidth(next, next - cur, camera, m, size);
        float u = i & 1 ? win.uhigh : win.ulow;
        out[count++] = { cur - w, u, win.vhigh };
        out[count++] = { cur + w, u, win.vlow };
        if(i == n - 1)
        {
            float u2 = i & 1 ? win.ulow : win.uhigh;
            out[count++] = { next - w, u2, win.vhigh };
            out[count++] = { next + w, u2, win.vlow };
        }
        cur = next;
    }
    return count;
}

boltwindow boltwindowfor(const particlerec *p, int type)
{
    boltwindow w = { 0, 0, 1, 1 };
    if(type & partrandom)
    {
        uint32_t h = seededrandom(recordseed(p));
        w.ulow = 0.5f * (h & 1);
        w.vlow = 0.5f * ((h & 3) >> 1);
        w.uhigh = w.ulow + 0.5f;
        w.vhigh = w.vlow + 0.5f;
    }
    return w;
}

void lightningrenderer::step() { renewjitter(gameclock); }

// both sides of the band show
void lightningrenderer::beginparts() { glDisable(GL_CULL_FACE); }
void lightningrenderer::endparts() { glEnable(GL_CULL_FACE); }

void lightningrenderer::drawparticle(particlerec *p, const vec3 &o, const vec3 &d, int blend, int t, const uint8_t *colour)
{
    int s = boltstrength(blend);
    if(type & partinverse) glColor3ub(uint8_t(colour[0] * s >> 8), uint8_t(colour[1] * s >> 8), uint8_t(colour[2] * s >> 8));
    else glColor4ub(colour[0], colour[1], colour[2], uint8_t(s));
    boltvertex v[maxboltvertices];
    int count = makebolt(o, d, p->size, cameraent ? cameraent->pos : vec3(0, 0, 0), boltwindowfor(p, type), v);
    if(!count) return;
    glBegin(GL_QUAD_STRIP);
    for(int i = 0; i < count; i++)
    {
        glTexCoord2f(v[i].u, v[i].v);
        glVertex3f(v[i].pos.x, v[i].pos.y, v[i].pos.z);
    }
    glEnd();
    extravertcount += count;
}
