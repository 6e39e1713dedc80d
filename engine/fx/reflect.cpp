// Reflections and refractions of water planes: each frame the visible water
// top faces are gathered into 16 slots by height (plus one for waterfalls),
// queried for occlusion, and a few slots a frame get their mirrored and
// refracted views rendered into textures, through one shared framebuffer
// object or, without one, in a corner of the back buffer copied out.
#include <math.h>
#include <string.h>
#include "engine/fx/fx.h"
#include "engine/fx/waterinternal.h"
#include "engine/fx/captureinternal.h"
#include "engine/world/world.h"
#include "engine/render/render.h"
#include "engine/geometry/geometry.h"
#include "engine/physics/physics.h"
#include "engine/editor/editor.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

// Visible water faces become slots, and slots become textures. pickreflections gathers the faces,
// drops the planes pvswaterhidden rejects and issues the occlusion queries; capturereflections
// belongs after it, because it reads the faces, the queries and lastreflectpick it leaves. The
// value of realclock serves as the frame's stamp: a slot whose lastused equals it was filled this
// frame. Textures are made when a surface first needs them and stay with their slot until
// freereflections, so a slot left out of a frame's captures keeps its older image. The framebuffer
// and its depth buffer are shared, so views are rendered one after another.
INTVARF(reflectsize, 6, 8, 10, bitpersistent);
INTVAR(maxreflect, 1, 1, 8, bitpersistent);
INTVARF(waterfade, 0, 1, 1, bitpersistent);
// Size and fading decide the storage of the existing textures, so they are dropped here and made
// again by the next surfaces that need them.
void var_reflectsize() { freereflections(); }
void var_waterfade() { freereflections(); }
INTVAR(oqwater, 0, 1, 1, 0);
INTVAR(maskreflect, 0, 2, 16, 0);
INTVAR(reflectscissor, 0, 1, 1, 0);
INTVAR(reflectvfc, 0, 1, 1, 0);

reflectslot reflectslots[maxreflectslots], waterfallslot;
int reflectionsused = 0, lastreflectpick = 0, lastcapturedslot = -1;
int reflectionpasscount = 0;

static int reflecttexsize = 0;
static GLuint reflectfb = 0, reflectdepthbuffer = 0;
static GLenum reflectcolourformat = 0, refractcolourformat = 0, reflectdepthformat = 0;
static bool refractfading = false, reflectdepthstencil = false;

// ---------------------------------------------------------------------------
// Sizes and matrices

int reflecttexturesize(int sizebits, bool fbo, int winw, int winh, int hwlimit)
{
    // Without a framebuffer object the view is drawn in the back buffer, so it must fit the
    // window: 10 bits give 1024, which a window of 1280 x 720 halves once to 512. Halving keeps a
    // power of two, and the test for 1 ends the loop even for a window of size 0. A hwlimit of 0
    // means no limit.
    int size = 1 << sizebits;
    if(!fbo)
        while(size > 1 && (size > winw || size > winh)) size /= 2;
    if(hwlimit > 0)
        while(size > hwlimit) size /= 2;
    return size;
}

// The size without the hardware limit is only compared from frame to frame, to notice a change;
// textures and viewports use the limited one.
static int currentreflectsize(bool withlimit)
{
    return reflecttexturesize(reflectsize, capfbo, scr_w, scr_h, withlimit ? hwtexsize : 0);
}

void refreshtexmatrix(reflectslot &s, const float *mvp)
{
    // The copy supplies rows z and w; only x and y are overwritten. Row w has to survive because
    // the projective lookup divides by it: x = -3 with w = 3 gives 0, and x = 3 gives 3, which is
    // 1 after the divide.
    memcpy(s.texmatrix, mvp, sizeof(s.texmatrix));
    // rows x and y averaged with row w: clip space -1..1 to texture space 0..1
    for(int c = 0; c < 4; c++)
    {
        float w = mvp[c * 4 + 3];
        s.texmatrix[c * 4 + 0] = 0.5f * (mvp[c * 4 + 0] + w);
        s.texmatrix[c * 4 + 1] = 0.5f * (mvp[c * 4 + 1] + w);
    }
}

// ---------------------------------------------------------------------------
// Textures

static const GLenum colourformats[] = {GL_RGBA, GL_RGBA8, GL_RGB, GL_RGB8};
// The order matters: the two packed depth and stencil formats come first, and choosedepthformat
// starts at index 2 to pass over them.
static const GLenum depthformats[] = {GL_DEPTH_STENCIL_EXT, GL_DEPTH24_STENCIL8_EXT, GL_DEPTH_COMPONENT24,
                                      GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT32};

// Tests whatever framebuffer is bound, so the caller binds reflectfb and attaches its images
// first.
static bool fbcomplete() { return pglCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT; }

static void uploadreflectimage(GLuint tex, int size, const void *pixels, GLenum format)
{
    uploadteximage(tex, size, size, pixels, clamps | clampt, false, format, GL_TEXTURE_2D, false, true);
}

// the colour format of a kind: cached, else the first that completes the framebuffer
static void choosecolourformat(GLuint tex, int size, const void *pixels, GLenum &cache, bool fading)
{
    // Formats 0 and 1 have alpha, 2 and 3 have none. A fading refraction starts at 0 and may still
    // fall back to the formats without alpha; other textures start at 2.
    int first = fading ? 0 : 2, n = int(sizeof(colourformats) / sizeof(colourformats[0]));
    // A cached format is used without a test only while both shared objects exist; otherwise
    // completeness has to be established again.
    if(cache && (!capfbo || (reflectfb && reflectdepthbuffer)))
    {
        uploadreflectimage(tex, size, pixels, cache);
        return;
    }
    if(!capfbo)
    {
        cache = colourformats[first];
        uploadreflectimage(tex, size, pixels, cache);
        return;
    }
    if(!reflectfb) pglGenFramebuffersEXT(1, &reflectfb);
    pglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, reflectfb);
    for(int i = first; i < n; i++)
    {
        // With a cached format the loop tests that one alone: each further round would repeat the
        // same test, hence the break below.
        GLenum f = cache ? cache : colourformats[i];
        uploadreflectimage(tex, size, pixels, f);
        pglFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, tex, 0);
        if(fbcomplete())
        {
            cache = f;
            return;
        }
        if(cache) break;
    }
    // Forgetting the format makes the next texture search the list again. The texture itself stays
    // allocated with the last image uploaded.
    cache = 0;
    consoleprint(lineerror, "no colour format completes the water framebuffer: the water draws without it\n");
}

// Finds storage for the one depth buffer the slots share, which works because their textures have
// the same size. The framebuffer must be bound with a colour texture attached, or no format can
// pass the test. Once a format is known the buffer is only attached and checked again.
static void choosedepthformat(int size)
{
    if(!reflectdepthbuffer)
    {
        pglGenRenderbuffersEXT(1, &reflectdepthbuffer);
        // A new buffer has no storage yet, so a remembered format must not let the loop skip
        // allocating it.
        reflectdepthformat = 0;
    }
    pglBindRenderbufferEXT(GL_RENDERBUFFER_EXT, reflectdepthbuffer);
    int n = int(sizeof(depthformats) / sizeof(depthformats[0]));
    int first = capstencil && capdepthstencil ? 0 : 2;
    bool found = false;
    for(int i = first; i < n && !found; i++)
    {
        GLenum f = reflectdepthformat ? reflectdepthformat : depthformats[i];
        bool packed = f == GL_DEPTH_STENCIL_EXT || f == GL_DEPTH24_STENCIL8_EXT;
        if(!reflectdepthformat) pglRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, f, size, size);
        pglFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, reflectdepthbuffer);
        // A depth-only format attaches 0 as stencil, which removes a packed attachment left by an
        // earlier candidate.
        pglFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                      packed ? reflectdepthbuffer : 0);
        if(fbcomplete())
        {
            if(!reflectdepthformat)
            {
                reflectdepthformat = f;
                reflectdepthstencil = packed;
                pglBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
            }
            found = true;
        }
        if(reflectdepthformat) break;
    }
    if(!found)
    {
        // With the format back at 0, the next texture allocates storage and tries the candidates
        // from the start.
        reflectdepthformat = 0;
        consoleprint(lineerror, "no depth format completes the water framebuffer: the water draws without it\n");
    }
}

static void allocreflectiontexture(GLuint &tex, bool refract)
{
    if(refract)
    {
        // Only a refraction can fade, and only with a framebuffer object, a path other than
        // pathfixed and both settings on. The result decides whether its format should have alpha.
        bool fading = capfbo && renderpath != pathfixed && waterrefract && waterfade;
        if(fading != refractfading)
        {
            refractfading = fading;
            // The cached format was chosen for the other kind of refraction, so the choice is made
            // afresh.
            refractcolourformat = 0;
        }
    }
    int size = currentreflectsize(true);
    if(!tex) glGenTextures(1, &tex);
    // The zero image is shared by later allocations and grows only when a larger size is asked
    // for; a texture of 256 x 256 needs 262144 bytes. It gives a new texture defined contents
    // before its first capture.
    static dynarray<uint8_t> zeros;
    if(zeros.length < size * size * 4)
    {
        zeros.shrink(0);
        for(int i = 0; i < size * size * 4; i++) zeros.append(0);
    }
    GLenum &cache = refract ? refractcolourformat : reflectcolourformat;
    choosecolourformat(tex, size, zeros.data, cache, refract && refractfading);
    if(!capfbo) return;
    if(!reflectfb) pglGenFramebuffersEXT(1, &reflectfb);
    pglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, reflectfb);
    pglFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, tex, 0);
    choosedepthformat(size);
    pglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

// Returns the slots and the shared objects to their starting state. Formats are forgotten along
// with the objects they were tested on, and the height of -1 marks a slot as free for
// addreflectionsurface.
void freereflections()
{
    // The extra round, i equal to maxreflectslots, handles the waterfall slot.
    for(int i = 0; i <= maxreflectslots; i++)
    {
        reflectslot &s = i < maxreflectslots ? reflectslots[i] : waterfallslot;
        if(s.tex) glDeleteTextures(1, &s.tex);
        if(s.refracttex) glDeleteTextures(1, &s.refracttex);
        s.tex = s.refracttex = 0;
        s.height = -1;
        s.lastused = s.lastrendered = 0;
        s.query = nullptr;
        s.faces.shrink(0);
    }
    if(reflectfb) pglDeleteFramebuffersEXT(1, &reflectfb);
    if(reflectdepthbuffer) pglDeleteRenderbuffersEXT(1, &reflectdepthbuffer);
    reflectfb = reflectdepthbuffer = 0;
    reflectcolourformat = refractcolourformat = reflectdepthformat = 0;
    reflectionsused = 0;
    lastcapturedslot = -1;
}

// ---------------------------------------------------------------------------
// Slots

void addreflectionsurface(matface &m)
{
    // The choice of slot is the one with this height, else the first free one, else the one unused
    // for longest. Matching by height lets a plane seen again keep the textures it already has.
    int h = m.origin.z, now = realclock;
    reflectslot *match = nullptr, *freeslot = nullptr, *oldest = nullptr;
    for(int i = 0; i < maxreflectslots; i++)
    {
        reflectslot &s = reflectslots[i];
        if(s.height == h)
        {
            match = &s;
            break;
        }
        if(s.height == -1)
        {
            if(!freeslot) freeslot = &s;
        }
        else if(!oldest || s.lastused < oldest->lastused) oldest = &s;
    }
    // Further faces of a plane already filled this frame only join its list, and the slot keeps
    // the greatest depth among them.
    if(match && match->lastused == now)
    {
        match->faces.append(&m);
        if(m.depth > match->depth) match->depth = m.depth;
        return;
    }
    reflectslot *s = match ? match : (freeslot ? freeslot : oldest);
    // every slot holds a plane of this frame: the height waits for the next
    if(!s || s->lastused == now) return;
    s->height = h;
    reflectionsused++;
    s->lastused = now;
    // The first face of a frame replaces the list of the earlier frame, whose pointers must not be
    // drawn again.
    s->faces.shrink(0);
    if(s->faces.capacity < 8) s->faces.ensurecapacity(8);
    s->faces.append(&m);
    s->depth = m.depth;
    // The slot still records its faces with nowater set, but no texture memory is spent on it.
    if(nowater) return;
    if(waterreflect && !s->tex) allocreflectiontexture(s->tex, false);
    if(waterrefract && !s->refracttex) allocreflectiontexture(s->refracttex, true);
}

// Waterfall faces of different heights share one slot, so the first face of a frame empties the
// list and the others append to it.
void addwaterfallsurface(matface &m)
{
    reflectslot &s = waterfallslot;
    if(s.lastused != realclock)
    {
        s.lastused = realclock;
        s.faces.shrink(0);
        s.height = 2147483647;
    }
    s.faces.append(&m);
    // a waterfall needs no alpha: a reflection-kind texture
    if(!s.refracttex && !nowater) allocreflectiontexture(s.refracttex, false);
}

// ---------------------------------------------------------------------------
// Occlusion queries

static void drawwaterquery(reflectslot &s, bool first)
{
    // The state for invisible drawing is set once for a run of queries; queryslots restores it
    // after the last. Colour and depth writes are off so that the quads are counted without
    // marking the picture, and culling is off so that they count from either side.
    if(first)
    {
        shader::activate(stdshaders[stdnocolor]);
        glDepthMask(GL_FALSE);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDisable(GL_CULL_FACE);
    }
    pglBeginQueryARB(GL_SAMPLES_PASSED_ARB, s.query->queryid);
    vec3 eye = cameraent ? cameraent->pos : vec3(0, 0, 0);
    float pitch = cameraent ? cameraent->pitch : 0;
    glBegin(GL_QUADS);
    for(int i = 0; i < s.faces.length; i++)
    {
        const matface &m = *s.faces[i];
        float offset = 0.1f;
        if(m.orient == 5)
        {
            float e = liquidsink;
            // The quad is moved away from a camera within half a unit of it. With the surface at
            // 100 and e at 0.3 it lies at 99.7; for an eye at 99.9, water deeper than 2.3 and a
            // positive pitch, e becomes -0.7 and the quad lies at 100.7.
            if(vertwater) e = pitch > 0 || m.depth < 1.3f ? 0.3f : 1.9f;
            // a camera on the surface would have the quad cut by its near plane
            if(fabsf(eye.z - (s.height - e)) < 0.5f && m.depth > 2.3f) e = pitch > 0 ? e - 1 : e + 1;
            offset = e;
        }
        drawmatfacequad(m.orient, m.origin.x, m.origin.y, m.origin.z, m.ext1, m.ext2, offset);
    }
    glEnd();
    pglEndQueryARB(GL_SAMPLES_PASSED_ARB);
    if(ati_oq_bug) glFlush();
}

// Each of these conditions must hold, or no queries are issued and slothidden finds nothing to
// hide a slot with.
static bool pickqueriesallowed()
{
    return !(ineditmode && showmat) && capocclusion && oqfrags && oqwater && !nowater;
}

static void queryslots()
{
    bool drawn = false;
    for(int i = 0; i < maxreflectslots; i++)
    {
        reflectslot &s = reflectslots[i];
        // The old pointer is cleared before anything can skip the slot, so a query of an earlier
        // frame is not consulted. A slot that gets no query counts as visible.
        s.query = nullptr;
        if(!s.usedthisframe(realclock) || s.faces.empty()) continue;
        s.query = allocquery(&s);
        if(!s.query) continue;
        drawwaterquery(s, !drawn);
        drawn = true;
    }
    reflectslot &f = waterfallslot;
    f.query = nullptr;
    if(renderpath != pathfixed && waterfallrefract && f.lastused == realclock && !f.faces.empty())
    {
        f.query = allocquery(&f);
        if(f.query)
        {
            drawwaterquery(f, !drawn);
            drawn = true;
        }
    }
    // If nothing was drawn the state was never changed, so there is nothing to restore.
    if(!drawn) return;
    shader::activate(stdshaders[stddefault]);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_CULL_FACE);
}

void pickreflections()
{
    reflectionsused = 0;
    // Without a framebuffer object the size follows the window, so a resize can change it with no
    // setting touched. The old textures are then freed before this frame's surfaces ask for new
    // ones.
    int size = currentreflectsize(false);
    if(size != reflecttexsize)
    {
        if(reflecttexsize) freereflections();
        reflecttexsize = size;
    }
    bool falls = renderpath != pathfixed && waterfallrefract;
    for(vertexarray *va = visiblehead; va; va = va->nextvisible)
    {
        if(!va->matsurfcount || va->frustumstate > 1 || va->occlusionstate > 1) continue;
        for(int i = 0; i < va->matsurfcount; i++)
        {
            matface &m = va->matsurfaces[i];
            if(m.material != materialwater) continue;
            // Orientation 5 is a top face and goes to a slot by height. Orientation 4 is left out,
            // and the remaining sides count as waterfalls when those are refracted.
            if(m.orient == 5) addreflectionsurface(m);
            else if(falls && m.orient != 4) addwaterfallsurface(m);
        }
    }
    for(int i = 0; i < maxreflectslots; i++)
    {
        reflectslot &s = reflectslots[i];
        // Emptying the list is enough to keep a hidden plane out of the queries and the captures,
        // while its slot and textures remain for later frames.
        if(s.usedthisframe(realclock) && !s.faces.empty() && pvswaterhidden(s.height)) s.faces.shrink(0);
    }
    // The captures compare lastused with this stamp to tell slots filled by this pick from older
    // ones.
    lastreflectpick = realclock;
    if(pickqueriesallowed() && (waterreflect || waterrefract)) queryslots();
}

// ---------------------------------------------------------------------------
// Capturing

static bool slothidden(const reflectslot &s, bool queriesok)
{
    // The owner test matters because a query object may since have been handed to someone else,
    // whose result says nothing about this slot.
    return queriesok && s.query && s.query->queryowner == &s && queryhidden(s.query, true);
}

// Fills out with the indices of the slots to capture, at most maxreflect of them, and returns
// their count. The search begins behind lastcapturedslot: after slot 15 it starts at (15 + 1) % 16
// = 0.
int capturerotation(int now, bool queriesok, int *out)
{
    (void)now;
    int n = 0, counted = 0;
    for(int visit = 0; visit < maxreflectslots && counted < maxreflect; visit++)
    {
        int i = (lastcapturedslot + 1 + visit) % maxreflectslots;
        if(i < 0) i += maxreflectslots;
        reflectslot &s = reflectslots[i];
        // Free, outdated, empty and hidden slots are passed over without using up the frame's
        // allowance.
        if(s.height == -1 || s.lastused < lastreflectpick || s.faces.empty() || slothidden(s, queriesok)) continue;
        out[n++] = i;
        lastcapturedslot = i;
        counted++;
    }
    return n;
}

// Bit 1 asks for the reflection and bit 2 for the refraction. From under the surface there is no
// mirrored view, so the reflection is left out there; a missing texture also clears its bit.
int slotviews(const reflectslot &s, float camz, bool reflect, bool refract)
{
    int views = 0;
    if(reflect && s.tex && !cameraunderwater(camz, s.height)) views |= 1;
    if(refract && s.refracttex) views |= 2;
    return views;
}

// Projects the box around the slot's faces to find the part of the view the water covers. True
// means the scissor rectangle is smaller than the full square; on false the caller uses the full
// square instead, which is also the answer for a slot without faces or when too few corners lie in
// front.
bool reflectionbounds(const reflectslot &s, const float *mvp, float px, float py, int size, int originx, int originy,
                      float angles[4], int scissor[4])
{
    if(s.faces.empty()) return false;
    const matface &f0 = *s.faces[0];
    // Halving the orientation gives the axis the face is perpendicular to: 5 gives z, so a1 and a2
    // are x and y. Faces extend along those two only, which is why axis d takes in just the
    // origins.
    int d = f0.orient >> 1, a1 = (d + 1) % 3, a2 = (d + 2) % 3;
    vec3 lo(f0.origin), hi(f0.origin);
    for(int i = 0; i < s.faces.length; i++)
    {
        const matface &m = *s.faces[i];
        for(int a : {a1, a2})
        {
            lo[a] = fminf(lo[a], m.origin[a]);
            hi[a] = fmaxf(hi[a], m.origin[a] + matfaceextent(m, a));
        }
        lo[d] = fminf(lo[d], m.origin[d]);
        hi[d] = fmaxf(hi[d], m.origin[d]);
    }
    float clip[8][4];
    // The three bits of k choose the low or high end on x, y and z, so flipping one bit leads to
    // the corner at the other end of an edge.
    for(int k = 0; k < 8; k++)
    {
        vec3 p(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z);
        for(int r = 0; r < 4; r++) clip[k][r] = mvp[r] * p.x + mvp[4 + r] * p.y + mvp[8 + r] * p.z + mvp[12 + r];
    }
    // The bounds start inside out, so the first point replaces them and a box with no corner in
    // front is recognised by maxx below minx.
    float minx = 1, miny = 1, maxx = -1, maxy = -1;
    auto extend = [&](float x, float y) {
        minx = fminf(minx, x);
        maxx = fmaxf(maxx, x);
        miny = fminf(miny, y);
        maxy = fmaxf(maxy, y);
    };
    for(int k = 0; k < 8; k++)
        if(clip[k][2] >= 0) extend(clip[k][0] / clip[k][3], clip[k][1] / clip[k][3]);
    if(maxx <= minx || maxy <= miny) return false;
    for(int k = 0; k < 8; k++)
    {
        // Corners behind cannot be divided by w meaningfully. Each of their edges that reaches the
        // front contributes the point where clip z is 0 instead: z of -1 and 3 give t = -1 / -4 =
        // 0.25.
        if(clip[k][2] >= 0) continue;
        for(int bit : {1, 2, 4})
        {
            const float *a = clip[k], *b = clip[k ^ bit];
            if(b[2] <= 0) continue;
            float t = a[2] / (a[2] - b[2]);
            float w = a[3] + t * (b[3] - a[3]);
            extend((a[0] + t * (b[0] - a[0])) / w, (a[1] + t * (b[1] - a[1])) / w);
        }
    }
    minx = fmaxf(minx, -1);
    miny = fmaxf(miny, -1);
    maxx = fminf(maxx, 1);
    maxy = fminf(maxy, 1);
    // Dividing by the projection's scale turns a screen position into a view angle: with px = 1, a
    // left bound of -1 is -45 degrees. When switched off, the caller's full range stays in place.
    if(reflectvfc)
    {
        angles[0] = atan2f(minx, px);
        angles[1] = atan2f(maxx, px);
        angles[2] = atan2f(miny, py);
        angles[3] = atan2f(maxy, py);
    }
    float sx0 = originx + size * (minx + 1) / 2, sx1 = originx + size * (maxx + 1) / 2;
    float sy0 = originy + size * (miny + 1) / 2, sy1 = originy + size * (maxy + 1) / 2;
    // Rounding is outward so that partly covered pixels are kept. For size 512 at origin 0, bounds
    // of -0.5 and 0.25 give 128 to 320, a width of 192.
    scissor[0] = int(floorf(sx0));
    scissor[1] = int(floorf(sy0));
    scissor[2] = int(ceilf(sx1)) - scissor[0];
    scissor[3] = int(ceilf(sy1)) - scissor[1];
    if(scissor[2] < 0) scissor[2] = 0;
    if(scissor[3] < 0) scissor[3] = 0;
    return minx > -1 || miny > -1 || maxx < 1 || maxy < 1;
}

// the depth is cleared to the far plane only where the water lies
static void drawreflectionmask(const reflectslot &s, float x, bool mirrored)
{
    GLbitfield bits = GL_DEPTH_BUFFER_BIT;
    if(capstencil && capdepthstencil) bits |= GL_STENCIL_BUFFER_BIT;
    if(!maskreflect)
    {
        glClear(bits);
        return;
    }
    // Clearing to 0 puts the near plane everywhere, so nothing passes the later GL_LESS test. The
    // quads then write 1 through the fixed depth range, with GL_ALWAYS to get past the zeros, and
    // the scene can appear only there.
    glClearDepth(0);
    glClear(bits);
    glClearDepth(1);
    glDepthRange(1, 1);
    glDepthFunc(GL_ALWAYS);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    shader::activate(stdshaders[stdnocolor]);
    if(mirrored)
    {
        glPushMatrix();
        // Mirrors z about the plane at s.height + x: with 100 and -1, z becomes 198 - z, so the
        // plane at 99 maps to itself.
        glTranslatef(0, 0, 2 * (s.height + x));
        glScalef(1, 1, -1);
    }
    // The mask reaches g units beyond each edge: with g = 2, a face from 32 with extent 16 is
    // drawn from 30 with extent 20.
    int g = maskreflect;
    glBegin(GL_QUADS);
    for(int i = 0; i < s.faces.length; i++)
    {
        const matface &m = *s.faces[i];
        int d = m.orient >> 1;
        ivec3 o = m.origin;
        o[faceuaxis(d)] -= g;
        o[facevaxis(d)] -= g;
        drawmatfacequad(m.orient, o.x, o.y, o.z, m.ext1 + 2 * g, m.ext2 + 2 * g, -x);
    }
    glEnd();
    extravertcount += 4 * s.faces.length;
    if(mirrored) glPopMatrix();
    shader::activate(stdshaders[stddefault]);
    glEnable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthFunc(GL_LESS);
    glDepthRange(0, 1);
}

// What the captures of one frame share: the square they draw in and whether the viewport and
// framebuffer have been set for it.
struct captureframe
{
    int size, originx, originy;
    bool started = false;
};

static void startcapture(captureframe &c)
{
    // The switch happens at the first view really rendered, so a frame without captures leaves the
    // viewport and framebuffer alone.
    if(c.started) return;
    c.started = true;
    if(capfbo)
    {
        glViewport(0, 0, c.size, c.size);
        pglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, reflectfb);
    }
    else glViewport(c.originx, c.originy, c.size, c.size);
}

// the view of one texture: mask, narrowed frustum, the scene, and the copy
static void renderslotview(captureframe &c, reflectslot &s, GLuint tex, float z, float maskoffset, bool mirrored,
                           float clipheight, bool refract, bool clear, const float angles[4], const int scissor[4],
                           bool scissored)
{
    // The colour attachment is exchanged for each view while the depth buffer stays; the mask's
    // clear removes the depth of the view before.
    if(capfbo) pglFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, tex, 0);
    if(scissored)
    {
        glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
        if(!nvidia_scissor_bug) glEnable(GL_SCISSOR_TEST);
    }
    drawreflectionmask(s, maskoffset, mirrored);
    // With nvidia_scissor_bug set the scissor test starts only after the clears and the mask,
    // which then cover the whole viewport; the scene is limited either way.
    if(scissored && nvidia_scissor_bug) glEnable(GL_SCISSOR_TEST);
    setclipfrustum(clipheight, angles[0], angles[1], angles[2], angles[3]);
    renderwaterview(z, refract, clear);
    // The narrowed frustum holds for this one view and must be undone before other drawing culls
    // against it.
    restoreviewfrustum();
    reflectionpasscount++;
    if(scissored) glDisable(GL_SCISSOR_TEST);
    if(!capfbo)
    {
        glBindTexture(GL_TEXTURE_2D, tex);
        // Only the rendered rectangle is copied, and its place in the texture is relative to the
        // square: with originx 768, a scissor x of 800 goes to column 32.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, scissor[0] - c.originx, scissor[1] - c.originy, scissor[0], scissor[1],
                            scissor[2], scissor[3]);
    }
}

static void slotbounds(captureframe &c, const reflectslot &s, float angles[4], int scissor[4], bool &scissored)
{
    // Angles from -pi to pi narrow nothing; they stay unless reflectionbounds computes tighter
    // ones.
    angles[0] = -float(M_PI);
    angles[1] = float(M_PI);
    angles[2] = -float(M_PI);
    angles[3] = float(M_PI);
    scissored = reflectscissor && reflectionbounds(s, viewmatrices.mvp, viewmatrices.projection[0],
                                                   viewmatrices.projection[5], c.size, c.originx, c.originy, angles, scissor);
    if(!scissored)
    {
        scissor[0] = c.originx;
        scissor[1] = c.originy;
        scissor[2] = scissor[3] = c.size;
    }
}

// a slot's textures are rendered now, within these bounds
struct slotcapture
{
    // Left, right, bottom and top, in radians from the view axis; the scissor is x, y, width and
    // height in window pixels.
    float angles[4];
    int scissor[4];
    bool scissored;
};
static slotcapture beginslotcapture(captureframe &c, reflectslot &s)
{
    startcapture(c);
    // The stamp tells bindwaterfallrefraction that the image belongs to the current view.
    s.lastrendered = realclock;
    slotcapture v;
    slotbounds(c, s, v.angles, v.scissor, v.scissored);
    return v;
}

// The waterfall slot stands outside the rotation, so it does not count against maxreflect and is
// captured whenever it is in use and not hidden.
static void capturewaterfall(captureframe &c, bool queriesok)
{
    reflectslot &f = waterfallslot;
    if(renderpath == pathfixed || !waterfallrefract || !f.refracttex || f.lastused < lastreflectpick || f.faces.empty() ||
       slothidden(f, queriesok))
        return;
    slotcapture v = beginslotcapture(c, f);
    renderslotview(c, f, f.refracttex, -1, -0.1f, false, -1, true, false, v.angles, v.scissor, v.scissored);
}

void capturereflections()
{
    reflectionpasscount = 0;
    if((ineditmode && showmat) || nowater) return;
    captureframe c;
    c.size = currentreflectsize(true);
    // Without a framebuffer object the square sits in the top right corner of the back buffer: a
    // width of 1280 and a size of 512 put it at x = 768.
    c.originx = capfbo ? 0 : scr_w - c.size;
    c.originy = capfbo ? 0 : scr_h - c.size;
    bool queriesok = capocclusion && oqfrags && oqwater;
    float camz = cameraent ? cameraent->pos.z : 0;
    if(waterreflect || waterrefract)
    {
        int order[maxreflectslots];
        int n = capturerotation(realclock, queriesok, order);
        for(int k = 0; k < n; k++)
        {
            reflectslot &s = reflectslots[order[k]];
            int views = slotviews(s, camz, waterreflect != 0, waterrefract != 0);
            // A slot with no view to render must be left before beginslotcapture, which would
            // stamp it as rendered.
            if(!views) continue;
            slotcapture v = beginslotcapture(c, s);
            float z = s.height - liquidsink;
            // The mirrored view is clipped at the lowered surface z, while the refraction passes
            // -1 as its clip height. Both use the bounds computed once for the slot.
            if(views & 1) renderslotview(c, s, s.tex, z, -liquidsink, true, z, false, false, v.angles, v.scissor, v.scissored);
            if(views & 2)
                renderslotview(c, s, s.refracttex, z, -liquidsink, false, -1, true, s.depth > 9999, v.angles, v.scissor,
                               v.scissored);
        }
    }
    capturewaterfall(c, queriesok);
    // Reached without a capture, the viewport, framebuffer and shader are still those of the main
    // view.
    if(!c.started) return;
    glViewport(0, 0, scr_w, scr_h);
    if(capfbo) pglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    shader::activate(stdshaders[stddefault]);
}

// Leaves unit matrixtmu active and the matrix mode at GL_MODELVIEW. Until a refraction texture
// exists, the placeholder is bound in its place.
void bindwaterfallrefraction(int tmu, int matrixtmu)
{
    reflectslot &f = waterfallslot;
    pglActiveTextureARB(GL_TEXTURE0_ARB + tmu);
    glBindTexture(GL_TEXTURE_2D, f.refracttex ? f.refracttex : placeholdertex->texid);
    pglActiveTextureARB(GL_TEXTURE0_ARB + matrixtmu);
    // The matrix is renewed only together with the image. An older image keeps the matrix of the
    // view it was rendered from, since the current one would shift it across the water.
    if(f.lastrendered == realclock) refreshtexmatrix(f, viewmatrices.mvp);
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(f.texmatrix);
    glMatrixMode(GL_MODELVIEW);
}
