// drawmodel, the one road of every model the program shows: it finds the
// model, culls it by distance, view, water planes, the shadow map and
// occlusion, keeps its light up to date and then draws it at once or hands
// it to the batches.  A dynent's model may carry an occlusion query: while it
// stays hidden only its box is drawn, so that it comes back one frame after it
// is in view.  Bounding boxes can be shown for debugging.
#include <math.h>
#include "engine/models/modelsinternal.h"
#include "engine/core/core.h"
#include "engine/shell/shell.h"
#include "engine/fx/fx.h"
#include "engine/geometry/geometry.h"
#include "engine/physics/physics.h"
#include "engine/shell/gamemodule.h"

// Decides for one model call whether, how and when it is drawn. drawmodel measures a bounding
// sphere, lets culled pick the tests that suit the current pass, brings the light up to date, and
// then either stores an instance or draws between beginrender and finishrender. A dynent carries
// state from call to call: its occludedcount, its occlusion query and its light record. Water
// passes leave the count and the query alone, and the shadow pass reads them without changing
// them.
static const float radians = 0.017453292f;

// Needs one of the two shadow flags as well as dynshadow and stencil support. A shadow map takes
// over this job except on the fixed path.
bool stencilshadowwanted(int flags)
{
    return (!shadowmap || renderpath == pathfixed) && flags & (shadowbylight | shadowbyscene) && dynshadow && capstencil;
}

static bool inwaterview() { return inreflectpass || refractmode != 0; }

int passanimword(int anim, int flags, int basetime)
{
    if(inshadowpass)
    {
        // a dying model fades out of the shadow map within a second
        float intensity = 1;
        // An animation whose low byte is 1 fades from basetime on: 250 ms later the intensity is
        // 0.75, and after 1000 ms the clamp holds it at 0.
        if((anim & 0xFF) == 1) intensity = fmaxf(0, 1 - (gameclock - basetime) / 1000.0f);
        queueenvparam("shadowintensity", paramvertex, 1, intensity, 0, 0, 0);
        // Returns before the translucent and fullbright bits are added, so they do not reach the
        // shadow pass.
        return anim | animgeomonly;
    }
    if(flags & drawtranslucent) anim |= animtranslucent;
    if(flags & drawfullbright) anim |= animfullbright;
    return anim;
}

// ---------------------------------------------------------------------------
// Occlusion of a model's box

static ivec3 modelboxorigin(const vec3 &c, float r) { return ivec3(c - vec3(r, r, r)); }
// One unit is added after truncation so that the whole-number box is not shorter than the sphere:
// radius 7.3 gives 14 + 1 = 15 for a width of 14.6.
static ivec3 modelboxsize(float r)
{
    int n = int(2 * r) + 1;
    return ivec3(n, n, n);
}

bool modelboxhidden(const vec3 &c, float r)
{
    ivec3 o = modelboxorigin(c, r), size = modelboxsize(r);
    return pvsboxhidden(o, size) || boxhiddenbyvas(o, size);
}

// Draws the box without writing colour or depth, so that only its visible samples are counted. The
// answer is used by a later ownqueryhidden.
static void querymodelbox(dynent *d, const vec3 &c, float r)
{
    const vec3 &cam = cameraent->pos;
    // From inside the box its faces say nothing about visibility. Dropping the query makes
    // ownqueryhidden answer false, so the model is not held back by an old result. The extra unit
    // is a margin around the box.
    if(fabsf(cam.x - c.x) < r + 1 && fabsf(cam.y - c.y) < r + 1 && fabsf(cam.z - c.z) < r + 1)
    {
        d->occlusionquery = nullptr; // the camera is inside the box
        return;
    }
    d->occlusionquery = allocquery(d);
    if(!d->occlusionquery) return;
    if(renderpath != pathfixed) shader::activate(stdshaders[stdnocolor]);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    startmodelquery(d->occlusionquery);
    drawquerybox(modelboxorigin(c, r), modelboxsize(r), cam, 0, ivec3(0, 0, 0));
    endmodelquery();
    // Alpha writes stay off in the refraction fade pass, so the mask is not simply set back to all
    // true.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, refractfadepass ? GL_FALSE : GL_TRUE);
    glDepthMask(GL_TRUE);
}

static bool ownqueryhidden(dynent *d)
{
    queryrecord *q = d->occlusionquery;
    // A record that now belongs to another owner says nothing about this dynent, so it does not
    // count as hidden.
    return q && q->queryowner == d && queryhidden(q);
}

// ---------------------------------------------------------------------------
// The culls, in their order; true when the instance is not drawn

namespace
{
    struct cullinput
    {
        int flags;
        dynent *d;
        bool shadow, query;
        vec3 centre;
        float radius;
    };
}

static bool culledbyview(const cullinput &in)
{
    const vec3 &c = in.centre;
    // reach is the distance to the nearest point of the sphere, so a large model is kept as long
    // as its near side is within range.
    float r = in.radius, reach = c.distanceto(cameraent->pos) - r;
    if(inreflectpass || refractmode > 0)
    {
        // These views show what lies above the plane, so a sphere wholly at or below it is
        // dropped.
        if(c.z + r <= reflectz || reach > reflectdist) return true;
    }
    else if(refractmode < 0)
    {
        // In the fog pass, a sphere whose top is deeper than the fog depth below the surface is
        // dropped.
        if(waterfogpass && c.z + r < reflectz - waterfog) return true;
        // wholly above the water: only a planar shadow may still show below it
        if(!in.shadow && reflectz <= c.z - r) return true;
        if(reach > reflectdist) return true;
    }
    if(spherevisibility(r, c) > 1) return true;
    return inshadowpass && !touchesshadowmap(c, r);
}

static bool culledbyocclusion(const cullinput &in)
{
    dynent *d = in.d;
    if(in.flags & culloccluded && modelboxhidden(in.centre, in.radius))
    {
        if(inwaterview() || !d) return true;
        // 3 marks a box hidden by the visibility data, while a hidden query counts only up to 2.
        // culledinshadowpass tells the two cases apart by this.
        d->occludedcount = 3;
        if(in.query) querymodelbox(d, in.centre, in.radius);
        return true;
    }
    if(in.query && ownqueryhidden(d))
    {
        if(inwaterview()) return true;
        if(d->occludedcount < 2) d->occludedcount++;
        // The box is queried again on each hidden call, since without a fresh result the model
        // could not be found visible later.
        querymodelbox(d, in.centre, in.radius);
        return true;
    }
    return false;
}

static bool culledinshadowpass(const cullinput &in)
{
    if(dynent *d = in.d)
    {
        // A count above 2 comes only from the visibility data and is enough by itself. Lower
        // counts need the query to still say hidden.
        if(in.flags & culloccluded && d->occludedcount > 2) return true;
        if(in.query && d->occludedcount > 0 && ownqueryhidden(d)) return true;
    }
    return !markshadowcaster(in.centre, in.radius, in.radius);
}

static bool culled(const cullinput &in)
{
    // a model without size cannot be measured in radii
    if(in.flags & culldistance && in.radius > 0 &&
       in.centre.distanceto(cameraent->pos) / in.radius > maxmodelradiusdistance)
        return true;
    if(in.flags & cullview && culledbyview(in)) return true;
    // The shadow pass has its own test, because culledbyocclusion would change the dynent's count
    // and issue queries.
    return inshadowpass ? culledinshadowpass(in) : culledbyocclusion(in);
}

// ---------------------------------------------------------------------------
// Bounding boxes

// the four upright sides of the box as white line loops
static void drawboxoutline(const vec3 &c, float hx, float hy, float hz)
{
    // A depth of zero or less means a square base.
    if(hy <= 0) hy = hx;
    static const float sides[4][2][2] = {
        { { -1, -1 }, { -1, 1 } }, { { 1, -1 }, { 1, 1 } }, { { -1, -1 }, { 1, -1 } }, { { -1, 1 }, { 1, 1 } },
    };
    glColor3f(1, 1, 1);
    for(const auto &s : sides)
    {
        glBegin(GL_LINE_LOOP);
        glVertex3f(c.x + s[0][0] * hx, c.y + s[0][1] * hy, c.z - hz);
        glVertex3f(c.x + s[1][0] * hx, c.y + s[1][1] * hy, c.z - hz);
        glVertex3f(c.x + s[1][0] * hx, c.y + s[1][1] * hy, c.z + hz);
        glVertex3f(c.x + s[0][0] * hx, c.y + s[0][1] * hy, c.z + hz);
        glEnd();
    }
    // Four loops of four vertices each.
    extravertcount += 16;
}

static void drawcollisionellipse(const dynent &d)
{
    glColor3f(0.5f, 0.5f, 0.5f);
    glBegin(GL_LINE_LOOP);
    float turn = (d.yaw + 90) * radians;
    for(int i = 0; i < 16; i++)
    {
        float a = i * 2 * float(M_PI) / 16;
        vec3 p(cosf(a) * d.xextent, sinf(a) * d.yextent, 0);
        p.rotatez(turn);
        glVertex3f(d.pos.x + p.x, d.pos.y + p.y, d.pos.z);
    }
    glEnd();
}

static void drawboundingbox(model *m, const vec3 &o, float yaw, const dynent *d)
{
    glDisable(GL_TEXTURE_2D);
    if(renderpath != pathfixed) shader::activate(stdshaders[stdnotexture]);
    if(showboundingbox == 1 && d)
    {
        float half = (d->heightabove + d->heightbelow) / 2;
        // Centres the box between head and foot: with 2 above and 14 below, half is 8 and the
        // centre lies 6 under pos.z, so the box runs from -14 to +2.
        vec3 c(d->pos.x, d->pos.y, d->pos.z + d->heightabove - half);
        drawboxoutline(c, d->hradius, d->hradius, half);
        drawcollisionellipse(*d);
    }
    else
    {
        vec3 centre, half;
        m->boundingbox(0, centre, half);
        if(showboundingbox == 1)
        {
            if(m->boxradius)
            {
                centre.x = centre.y = 0;
                half.x = half.y = m->boxradius;
            }
            // Equal centre and half height put the bottom of the box at the model's origin and its
            // top at boxheight.
            if(m->boxheight) centre.z = half.z = m->boxheight / 2;
        }
        // Only the model's own box is turned by yaw; the dynent's box above stays aligned to the
        // axes.
        rotateboxbyyaw(centre, half, int(yaw));
        drawboxoutline(centre + o, half.x, half.y, half.z);
    }
    glColor3f(1, 1, 1);
    glEnable(GL_TEXTURE_2D);
}

// ---------------------------------------------------------------------------
// Light

static void lightfrompoint(const vec3 &p, const vec3 &o, lightinfo &light)
{
    light.directshare = lightatpoint(p, light.colour, light.direction, nullptr, 0.4f);
    dynlightcolourat(o, light.colour);
}

// the light the model draws with: the caller's record or the dynent's,
// brought up to date when asked, else white from above
static void lightmodel(lightinfo *light, dynent *d, const vec3 &o, int flags, lightinfo &out)
{
    if(d)
    {
        // Getting this far means no cull took the dynent, so its hidden count starts over. Water
        // views do not speak for the main view.
        if(!inwaterview()) d->occludedcount = 0;
        if(!light) light = &d->lightinfo;
        // The record is refreshed at most once per clock value, so further draws in the same frame
        // reuse it.
        if(flags & updatelight && light->updatetime != gameclock)
        {
            lightfrompoint(d->pos, o, *light);
            if(gameclient) gameclient->adjustmodellight(d, light->colour, light->direction);
            light->updatetime = gameclock;
        }
    }
    else if(light)
    {
        if(flags & updatelight && light->updatetime != gameclock)
        {
            lightfrompoint(o, o, *light);
            light->updatetime = gameclock;
        }
    }
    else if(flags & updatelight) lightfrompoint(o, o, out);
    if(light) out = *light;
    // Added to the copy after it is taken, so these dynamic lights do not pile up in the stored
    // record.
    if(flags & dynamiclight) dynlightcolourat(o, out.colour);
}

// ---------------------------------------------------------------------------

static void batchinstance(model *m, const vec3 &o, const lightinfo &light, int anim, float yaw, float pitch,
                          float speed, int basetime, int flags, dynent *d, modelattachment *a, bool query)
{
    modelinstance &b = appendmodelinstance(m);
    b.pos = o;
    b.lightcolour = light.colour;
    b.lightdir = light.direction;
    b.lightshare = light.directshare;
    b.anim = anim;
    b.yaw = yaw;
    b.pitch = pitch;
    b.speed = speed;
    b.basetime = basetime;
    b.flags = flags;
    b.d = d;
    b.attached = -1;
    if(a)
    {
        // Stored as an index because the list may move as it grows. The closing entry without a
        // name is copied too, so three attachments take four entries and the end can still be
        // found.
        b.attached = batchedattachments.length;
        for(const modelattachment *p = a;; p++)
        {
            batchedattachments.append(*p);
            if(!p->name) break;
        }
    }
    if(query)
    {
        d->occlusionquery = allocquery(d);
        // Replaces the group query that appendmodelinstance put there, so the instance is counted
        // under the dynent's own query.
        b.query = d->occlusionquery;
    }
}

void drawmodel(lightinfo *light, const char *name, int anim, const vec3 &o, float yaw, float pitch, int flags,
               dynent *d, modelattachment *a, int basetime, float speed)
{
    if(inshadowpass && !(flags & (shadowbylight | shadowbyscene))) return;
    model *m = fetchmodel(name);
    if(!m) return;
    cullinput in;
    in.flags = flags;
    in.d = d;
    in.shadow = stencilshadowwanted(flags);
    in.query = d && flags & cullquery && capocclusion && oqfrags && oqdynent;
    in.radius = 0;
    // The shadow flags are in this list because drawplanarshadow needs the centre and radius even
    // when no cull is asked for.
    if(flags & (cullview | culldistance | culloccluded | cullquery | shadowbylight | shadowbyscene))
    {
        vec3 half;
        m->boundingbox(0, in.centre, half, a);
        // Half the box's diagonal, so the sphere holds the box at any yaw: half sizes 3, 4 and 12
        // give 13.
        in.radius = half.length();
        in.centre.rotatez((-180 - yaw) * radians);
        in.centre += o;
        if(culled(in)) return;
    }
    if(showboundingbox && !inshadowpass && !inwaterview()) drawboundingbox(m, o, yaw, d);

    lightinfo lit;
    if(!inshadowpass) lightmodel(light, d, o, flags, lit);
    if(a) for(modelattachment *p = a; p->name; p++) p->model = fetchmodel(p->name);
    // Only the main view may ask, since a water or shadow pass would replace the result with one
    // seen from elsewhere.
    bool query = in.query && !inwaterview() && !inshadowpass;

    if(activebatchcount >= 0)
    {
        batchinstance(m, o, lit, anim, yaw, pitch, speed, basetime, flags, d, a, query);
        return;
    }

    m->beginrender();
    if(in.shadow && !inreflectpass && refractmode <= 0)
    {
        // Drawn before the query opens, so the shadow's pixels do not count as the model being
        // visible.
        drawplanarshadow(lit.direction, m, anim, o, in.centre, in.radius, yaw, pitch, speed, basetime, d, flags, a);
        if(flags & cullview && refractmode < 0 && reflectz <= in.centre.z - in.radius)
        {
            // This early way out must also close what beginrender opened; no query is open yet at
            // this point.
            m->finishrender();
            return;
        }
    }
    int word = passanimword(anim, flags, basetime);
    if(query)
    {
        d->occlusionquery = allocquery(d);
        startmodelquery(d->occlusionquery);
    }
    modelrenderstate.modellightshare = lit.directshare;
    m->draw(word, speed, basetime, o, yaw, pitch, d, a, lit.colour, lit.direction);
    if(query) endmodelquery();
    m->finishrender();
}
