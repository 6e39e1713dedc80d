// Drawing the explosion balls one at a time, and picking the few that cut into
// the world for the depth effect.  A ball grows from its start radius to its
// final one over its life and spins slowly; seen from inside it is drawn a
// second time at half strength where the scene hides it.
#include <math.h>
#include "engine/fx/explosioninternal.h"
#include "engine/fx/particlesinternal.h"
#include "engine/fx/fx.h"
#include "engine/world/world.h"
#include "engine/physics/physics.h"
#include "engine/geometry/geometry.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"

// Explosion balls are drawn here as a dome or sphere mesh scaled to the current radius, and those
// whose edges can blend into the world are gathered. Both jobs size a ball through
// measurefireball, so they agree on its extent. Gathering has to come before drawing, because the
// draw looks its ball up in depthfxparts to find the slot and depth that depthfxparamsfor uses.
// Gathering asks its world and camera questions through a gatherprobe, which frameprobe answers
// from the current frame.
static const float RAD = 0.017453292f;

// With size 4, growth 36 and fade 400, age 100 gives t 0.25, radius 13, bound 16.25 and final 40.
// A zero fade counts as full size and avoids the division. t is not clamped, so an age past the
// fade grows beyond final.
fireballsize measurefireball(const particlerec &p, int age)
{
    fireballsize s;
    s.t = p.fade ? float(age) / p.fade : 1.0f;
    s.radius = p.size + s.t * p.extra.number;
    s.bound = 1.25f * s.radius;
    s.final = p.size + p.extra.number;
    return s;
}

bool depthfxhighprecision(unsigned f) { return f == GL_FLOAT_R_NV || f == GL_RGB16F_ARB || f == GL_RGB16; }

// the 8-bit target holds the depth split over its channels
static bool depthfxsplit() { return depthfxemuprecision && !depthfxfilter; }

// A ball with 2.5 * final below depthfxblend keeps zero params, and gatherball rejects it by the
// same limit, so change the two together. High-precision formats turn select off, the split format
// weights three channels, and any other format needs the slot the ball was gathered into.
depthfxballparams depthfxparamsfor(unsigned format, float final, int slot, const float *depths)
{
    depthfxballparams r = { true, { 0, 0, 0, 0 }, { 0, -1, 0 } };
    float B = float(depthfxblend);
    bool large = 2.5f * final >= B;
    if(depthfxhighprecision(format))
    {
        r.select = false;
        if(large) r.params[0] = 1 / B, r.params[1] = 0, r.params[2] = depthfxfpscale / B;
    }
    else if(depthfxsplit())
    {
        if(!large) return r;
        float p = depthfxfpscale / B;
        r.selectv[0] = p, r.selectv[1] = p / 256, r.selectv[2] = p / 65536;
        r.params[0] = 1 / B, r.params[1] = 0;
    }
    else if(slot >= 0)
    {
        // With depthfxscale 64, depthfxbias 1, depthfxblend 16 and a slot depth of 33, the weight
        // is 4 and the offset is -(33 - 1) / 16 = -2.
        r.selectv[slot] = depthfxscale / B;
        r.params[0] = 1 / B, r.params[1] = -(depths[slot] - depthfxbias) / B;
    }
    return r;
}

// ---------------------------------------------------------------------------
// One ball on screen

// the yaw and pitch that turn the ball's +z toward the camera
static void facecamera(const vec3 &o, bool inside, float &yaw, float &pitch)
{
    const dynent *cam = cameraent;
    if(inside || !cam)
    {
        yaw = (cam ? cam->yaw : 0) - 180;
        pitch = (cam ? cam->pitch : 0) - 90;
        return;
    }
    vec3 v = o - cam->pos;
    if(inreflectpass) v.z = o.z - reflectz;
    float len = v.length();
    yaw = atan2f(v.y, v.x) / RAD - 90;
    // The clamp keeps rounding in v.z / len from leaving the domain of asinf, and a zero length
    // counts as level.
    pitch = (len > 0 ? asinf(fmaxf(-1.0f, fminf(1.0f, v.z / len))) : 0) / RAD - 90;
}

// the sphere's texture generation turned like the dome would be, spinning about a
static vec3 spheretexgen(float yaw, float pitch)
{
    vec3 s(1, 0, 0), q(0, 1, 0), a = vec3(-1, 1, -1).makeunit();
    float spin = -gameclock / 7.0f * RAD;
    s.rotateabout(pitch * RAD, vec3(-1, 0, 0)).rotateabout(yaw * RAD, vec3(0, 0, -1)).rotateabout(spin, a);
    q.rotateabout(pitch * RAD, vec3(-1, 0, 0)).rotateabout(yaw * RAD, vec3(0, 0, -1)).rotateabout(spin, a);
    sendlocalparam("texgenS", paramvertex, 2, 0.5f * s.x, 0.5f * s.y, 0.5f * s.z, 0.5f);
    sendlocalparam("texgenT", paramvertex, 3, 0.5f * q.x, 0.5f * q.y, 0.5f * q.z, 0.5f);
    return a;
}

static void senddepthfxparams(const particlerec *p, const fireballsize &s, bool inside, int blend)
{
    if(inglarepass || inreflectpass || refractmode != 0 || !depthfxready()) return;
    int slot = -1;
    // The ball is found by its pointer. One that was not gathered keeps slot -1, which matters
    // only to the format that reads a single channel per ball.
    for(int k = 0; k < depthfxcount; k++)
        if(depthfxparts[k] == p) slot = k;
    depthfxballparams d = depthfxparamsfor(depthfxtarget.colourformat, s.final, slot, depthfxdepths);
    if(d.select) sendlocalparamv("depthfxselect", parampixel, 6, d.selectv);
    float w = inside ? blend / 510.0f : 0;
    sendlocalparam("depthfxparams", paramvertex, 5, d.params[0], d.params[1], d.params[2], w);
    sendlocalparam("depthfxparams", parampixel, 5, d.params[0], d.params[1], d.params[2], w);
}

// The scales build up on the current matrix: seen from inside, pass 0 leaves z flipped, and the
// flip that opens pass 1 undoes it before both halves are drawn again. The caller's glPopMatrix
// drops what remains. Mirroring reverses the winding, so the two halves need opposite cull faces.
static void drawdomepasses(bool inside, int passes, const uint8_t *colour, int blend)
{
    for(int pass = 0; pass < passes; pass++)
    {
        if(pass)
        {
            glColor4ub(colour[0], colour[1], colour[2], uint8_t(blend >> 1));
            glScalef(1, 1, -1);
            glDepthFunc(GL_GEQUAL);
        }
        if(inside)
        {
            // the mirrored dome completes the ball around the camera
            if(passes == 2)
            {
                glCullFace(GL_BACK);
                drawexplosionmesh();
                glCullFace(GL_FRONT);
            }
            glScalef(1, 1, -1);
        }
        drawexplosionmesh();
        if(pass) glDepthFunc(GL_LESS);
    }
}

static void drawspherepasses(bool inside, int passes, const uint8_t *colour, int blend)
{
    // the inner faces show under the usual culling
    if(inside) glScalef(1, 1, -1);
    for(int pass = 0; pass < passes; pass++)
    {
        if(pass)
        {
            glColor4ub(colour[0], colour[1], colour[2], uint8_t(blend >> 1));
            glDepthFunc(GL_GEQUAL);
        }
        drawexplosionmesh();
        if(pass) glDepthFunc(GL_LESS);
    }
}

void fireballrenderer::drawparticle(particlerec *p, const vec3 &o, const vec3 &d, int blend, int t, const uint8_t *colour)
{
    fireballsize s = measurefireball(*p, t);
    if(spherevisibility(s.bound, p->origin) >= 2) return;
    bool fixed = renderpath == pathfixed;
    glPushMatrix();
    glTranslatef(o.x, o.y, o.z);
    if(waterfogpass)
    {
        if(!fixed) loadfogplane(0, reflectz - o.z, true);
        else
        {
            // 20 units below the water plane with waterfog 80 gives f 0.75, so a blend of 200
            // becomes 150. A waterfog of 0 gives a blend of 0.
            float f = waterfog > 0 ? 1 - (reflectz - o.z) / waterfog : 0;
            f = f < 0 ? 0 : (f > 1 ? 1 : f);
            blend = int(f * blend) & 0xFF;
        }
    }
    // Testing against the padded bound switches to the inside view before the eye crosses the
    // surface: at radius 20 it happens at distance 25.
    bool inside = cameraent && o.distanceto(cameraent->pos) <= s.bound;
    float yaw, pitch;
    facecamera(o, inside, yaw, pitch);
    bool dome = explosionusesdome();
    vec3 axis(0, 0, 1);
    if(dome)
    {
        glRotatef(yaw, 0, 0, 1);
        glRotatef(pitch, 1, 0, 0);
    }
    else axis = spheretexgen(yaw, pitch);
    if(!fixed)
    {
        sendlocalparam("center", paramvertex, 0, o.x, o.y, o.z, 0);
        sendlocalparam("animstate", paramvertex, 1, s.t, s.radius, p->extra.number, float(gameclock));
        senddepthfxparams(p, s, inside, blend);
    }
    // The scale below negates x and z, so the axis is negated the same way; the mesh's own axis
    // then lands on the rotation axis and stays still.
    glRotatef(gameclock / 7.0f, -axis.x, axis.y, -axis.z);
    // The angles alone point +z away from the eye: a ball straight along +y gets yaw 0 and pitch
    // -90, which turns +z to +y. Negating z brings it round to the eye, and negating x as well
    // keeps the winding.
    glScalef(-s.radius, s.radius, -s.radius);
    bindfalloff(inside);
    int passes = fireballpasses(inside, inreflectpass, refractmode);
    glColor4ub(colour[0], colour[1], colour[2], uint8_t(blend));
    if(dome) drawdomepasses(inside, passes, colour, blend);
    else drawspherepasses(inside, passes, colour, blend);
    glPopMatrix();
}

void fireballrenderer::beginparts() { setupexplosiondraw(); }
void fireballrenderer::endparts() { endexplosiondraw(); }
void fireballrenderer::releasegl() { releaseexplosiongl(); }

// ---------------------------------------------------------------------------
// Gathering for the depth effect

// one axis of the sphere's screen rectangle from its two tangent planes
static void scissoraxis(float ex, float ez, float r, float scale, float &lo, float &hi)
{
    // The planes sought pass through the eye and satisfy nx * ex + nz * ez = r. With ex 0, ez -5,
    // r 3 and scale 1, D is 400 and nx is -0.8 or 0.8, which gives hi 0.75 and lo -0.75.
    float zz = ez * ez, rr = r * r, L = ex * ex + zz, D = zz * L - rr * zz;
    lo = -1, hi = 1;
    // This happens when the eye is within the sphere's circle in this plane or ez is 0. The full
    // range then stands, and the root and the division by ez are not reached.
    if(D <= 0) return;
    float root = sqrtf(D);
    for(int k = 0; k < 2; k++)
    {
        float nx = (r * ex + (k ? root : -root)) / L;
        if(nx == 0) continue;
        float nz = (r - nx * ex) / ez, pz = (L - rr) / (ez - (nz / nx) * ex);
        if(pz >= 0) continue; // the tangent point lies behind the eye
        float sx = scale * nz / nx, px = -pz * nz / nx;
        if(ex > px) lo = sx;
        else if(ex < px) hi = sx;
    }
}

void spherescissor(const vec3 &e, float r, float f, float aspect, float &x1, float &y1, float &x2, float &y2)
{
    scissoraxis(e.x, e.z, r, f / aspect, x1, x2);
    scissoraxis(e.y, e.z, r, f, y1, y2);
}

void marktilesfor(uint32_t *tiles, float x1, float y1, float x2, float y2, float mx, float my)
{
    // Sixteen tiles a unit spread -1..1 over 0..32: without a margin, -0.75 gives 4 and 0.75 gives
    // 28. Nothing is clamped before markblurtiles.
    int c1 = int((x1 - mx + 1) * 16), r1 = int((y1 - my + 1) * 16);
    int c2 = int((x2 + mx + 1) * 16), r2 = int((y2 + my + 1) * 16);
    markblurtiles(tiles, c1, r1, c2, r2);
}

// The list stays nearest first, with equal depths in order of arrival. With room for four, adding
// 8 to 3, 7, 9 gives 3, 7, 8, 9; a further 5 then pushes out the 9. A ball no nearer than the last
// of a full list is dropped.
void insertbydepth(depthgather &g, particlerec *p, float depth)
{
    int k = 0;
    while(k < g.count && g.depths[k] <= depth) k++;
    if(k >= g.maxcount) return;
    int last = g.count < g.maxcount ? g.count : g.maxcount - 1;
    for(int i = last; i > k; i--)
    {
        g.parts[i] = g.parts[i - 1];
        g.depths[i] = g.depths[i - 1];
    }
    g.parts[k] = p;
    g.depths[k] = depth;
    if(g.count < g.maxcount) g.count++;
}

void gatherball(depthgather &g, gatherprobe &probe, particlerec *p, int age)
{
    fireballsize s = measurefireball(*p, age);
    if(depthfxblend > 2.5f * s.final) return;
    float R = s.bound;
    if(g.limitsize && R > depthfxscale - depthfxbias) return;
    if(probe.visibility(R, p->origin) >= 2) return;
    if(!probe.touches(R, p->origin)) return; // open air needs no soft edge
    if(g.scissorperball)
    {
        float x1, y1, x2, y2;
        if(!probe.onscreen(R, p->origin, x1, y1, x2, y2)) return;
        probe.mark(x1, y1, x2, y2);
    }
    float depth = probe.nearestdepth(R, p->origin);
    // The box grows before the insertion, so it also covers balls that insertbydepth drops for
    // lack of room.
    g.bbmin.min(p->origin - vec3(R, R, R));
    g.bbmax.max(p->origin + vec3(R, R, R));
    insertbydepth(g, p, depth);
}

// A temporary camera body reaching r to each side stands in for the ball, and a false
// collisioncheck without movement is taken as contact.
bool balltouchesworld(float r, const vec3 &o)
{
    dynent body;
    body.kind = dyncamera;
    body.pos = o;
    body.hradius = body.heightbelow = body.heightabove = r;
    return !collisioncheck(&body, vec3(0, 0, 0), 0, false);
}

namespace
{
    // the frame's world, camera and depth target
    struct frameprobe : gatherprobe
    {

        int visibility(float r, const vec3 &o) override { return spherevisibility(r, o); }
        bool touches(float r, const vec3 &o) override { return balltouchesworld(r, o); }
        static vec3 eyepoint(const vec3 &o)
        {
            const float *m = viewmatrices.modelview;
            return vec3(m[0] * o.x + m[4] * o.y + m[8] * o.z + m[12], m[1] * o.x + m[5] * o.y + m[9] * o.z + m[13],
                        m[2] * o.x + m[6] * o.y + m[10] * o.z + m[14]);
        }
        bool onscreen(float r, const vec3 &o, float &x1, float &y1, float &x2, float &y2) override
        {
            float f = 1 / tanf(viewfovy * 0.5f * RAD);
            spherescissor(eyepoint(o), r, f, viewaspect, x1, y1, x2, y2);
            return !(x1 >= 1 || y1 >= 1 || x2 <= -1 || y2 <= -1);
        }
        void mark(float x1, float y1, float x2, float y2) override
        {
            rendertarget &t = depthfxtarget;
            t.growscissor(x1, y1, x2, y2);
            // The margin is in units where 2 spans the target: blursize 4 at width 256 gives 16 /
            // 256 = 0.0625, or 8 pixels. A target without a size gets no margin instead of a
            // division by zero.
            float m = 4.0f * t.blursize;
            marktilesfor(t.blurtiles, x1, y1, x2, y2, t.vieww ? m / t.vieww : 0, t.viewh ? m / t.viewh : 0);
        }
        float nearestdepth(float r, const vec3 &o) override
        {
            vec3 c = (cameraent ? cameraent->pos : vec3(0, 0, 0)) - o;
            float len = c.length();
            // This is the surface point toward the eye. With the eye inside the ball it falls
            // behind the eye, and its negative depth becomes 0.
            vec3 n = len > 0 ? o + c * (r / len) : o;
            float depth = -eyepoint(n).z;
            return depth < 0 ? 0 : depth;
        }
    };
}

int fireballrenderer::gatherdepthranges(particlerec **parts, float *depths, int maxcount, vec3 &bbmin, vec3 &bbmax)
{
    depthgather g = { parts, depths, maxcount, 0, bbmin, bbmax, depthfxscissor == 2,
                      !depthfxhighprecision(depthfxtarget.colourformat) && !depthfxsplit() };
    frameprobe probe;
    // Balls with a fade of 5 or less are measured at age 1, whatever the clock says.
    for(listparticle *p = head; p; p = p->next) gatherball(g, probe, p, p->fade > 5 ? gameclock - p->birthtime : 1);
    bbmin = g.bbmin;
    bbmax = g.bbmax;
    return g.count;
}
