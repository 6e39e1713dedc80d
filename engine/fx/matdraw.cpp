// Material drawing: lava, waterfalls, glass and the editor's material
// overlays, far to near, changing GL state only where the kind changes.
#include <math.h>
#include "engine/world/world.h"
#include "engine/geometry/geometry.h"
#include "engine/core/core.h"
#include "engine/shell/shell.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"
#include "engine/fx/fx.h"

// ---------------------------------------------------------------------------
// The material slots as drawing sees them

struct matslot
{
    // Stays null until getmatslot fills it. texture() reads it only when i is below images, so an
    // unfilled matslot with images at 0 hands out the placeholder.
    texslot *slot = nullptr;
    int images = 0;
    float scale = 1;

    // image i's texture, the placeholder when the slot has none
    gltexture *texture(int i) const
    {
        gltexture *t = i < images ? slot->images[i].texture : nullptr;
        return t ? t : placeholdertex;
    }
};

// Slot index -1 water, -2 lava, loaded on first use.
static void getmatslot(int index, matslot &s)
{
    // The count and scale are copies taken after the lookup, so a matslot describes the slot as it
    // was at that moment. drawmaterials therefore fills fresh ones on each call.
    s.slot = &texslotbyindex(index, true);
    s.images = s.slot->images.length;
    s.scale = s.slot->scale;
}

// ---------------------------------------------------------------------------
// Face corners

// corners as steps along the first and second in-plane axis, per orientation
static const uint8_t facecornersteps[6][4][2] = {
    {{1, 1}, {0, 1}, {0, 0}, {1, 0}}, {{1, 1}, {1, 0}, {0, 0}, {0, 1}}, {{1, 1}, {0, 1}, {0, 0}, {1, 0}},
    {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}},
};

// An orientation packs the axis in its upper bits and the side in bit 0. Orientation 5 gives axis
// 5 >> 1 = 2 and an odd side, so (0, 0, 1), straight up; orientation 0 gives (-1, 0, 0). The table
// is filled on the first call.
static const vec3 &orientnormal(int orient)
{
    static vec3 normals[6];
    static bool filled = false;
    if(!filled)
    {
        for(int o = 0; o < 6; o++)
        {
            normals[o] = vec3(0, 0, 0);
            normals[o][o >> 1] = o & 1 ? 1 : -1;
        }
        filled = true;
    }
    return normals[orient];
}

// corner k of a face, moved along its plane axis by inset (into the volume)
static vec3 facecorner(int orient, const vec3 &o, int ext1, int ext2, int k, float inset)
{
    int d = orient >> 1;
    vec3 p = o;
    p[faceuaxis(d)] += facecornersteps[orient][k][0] * ext1;
    p[facevaxis(d)] += facecornersteps[orient][k][1] * ext2;
    // Odd faces look along the positive axis, so inward means subtracting. With a plane at 64 and
    // inset 0.1, orientation 5 lands on 63.9 and orientation 4 on 64.1. A negative inset, as the
    // editor's overlays use, lifts the face out of the volume instead.
    p[d] += orient & 1 ? -inset : inset;
    return p;
}

// Emits four bare vertices, so the caller must already be inside glBegin(GL_QUADS) and must add to
// extravertcount itself.
void drawmatfacequad(int orient, int x, int y, int z, int ext1, int ext2, float inset)
{
    vec3 o(x, y, z);
    for(int k = 0; k < 4; k++)
    {
        vec3 p = facecorner(orient, o, ext1, ext2, k, inset);
        glVertex3f(p.x, p.y, p.z);
    }
}

static void drawmatface(const matface &m, float inset)
{
    drawmatfacequad(m.orient, m.origin.x, m.origin.y, m.origin.z, m.ext1, m.ext2, inset);
}

// Draws one vertical face of falling liquid into the caller's open GL_QUADS batch. It takes only
// orientations 0 to 3, because the second horizontal axis is computed as 1 - d, which would be
// negative for a face along z.
void drawfallface(const matface &m, gltexture *tex, float scale, float inset, int kind)
{
    // Texture repeats per world unit: a texture 256 wide at scale 1 gives 8 / 256, one repeat
    // every 32 units. The scale and both texture sizes must be nonzero.
    float su = 8.0f / (scale * tex->texw), sv = 8.0f / (scale * tex->texh);
    // Two clocks run here: t is the phase of the top edge's wobble, scroll the distance the
    // picture has fallen. Per 1000 steps of gameclock, scroll grows by 16 units for water and by
    // about 5.3 for lava.
    float t = gameclock, scroll = 16.0f * gameclock;
    if(kind == materialwater)
    {
        t /= renderpath == pathfixed ? 300 : 600;
        scroll /= 1000;
    }
    else
    {
        t /= 2000;
        scroll /= 3000;
    }
    int d = m.orient >> 1, e = 1 - d;
    // The two extents swap roles with the axis: on a face along x, ext1 is the height, on a face
    // along y it is the width.
    int across = d == 0 ? m.ext2 : m.ext1, height = d == 0 ? m.ext1 : m.ext2;
    // a fall starts under the surface it pours from and ends inside the liquid below
    float topshift = m.fallflags & falloutofliquid ? (vertwater ? 0.8f * sinf(t) - 1.1f : -1.1f) : 0;
    float bottomshift = m.fallflags & fallintoliquid ? 1.9f : 0;
    vec3 o(m.origin);
    o[d] += m.orient & 1 ? -inset : inset;
    // With origin z 64, height 32 and both fall flags set, the bottom lies at 62.1. The top lies
    // at 94.9, or with vertwater moves between 94.1 and 95.7 as the sine swings.
    float topz = m.origin.z + height + topshift, bottomz = m.origin.z - bottomshift;
    struct { int along; float z; } corners[4] = {{0, topz}, {across, topz}, {across, bottomz}, {0, bottomz}};
    for(auto &c : corners)
    {
        vec3 p = o;
        p[e] += c.along;
        p.z = c.z;
        // Coordinates come from the world position, not from the face's own corner, so the picture
        // runs on across neighbouring faces. Adding scroll to z makes a given row of the texture
        // appear lower as the clock advances.
        glTexCoord2f(su * p[e], sv * (scroll + p.z));
        glVertex3f(p.x, p.y, p.z);
    }
    extravertcount += 4;
}

// The editor's colours of a material, bit 7 ignored: the overlay tint, which
// the blending turns into its complement, and the outline; null for others.
struct mateditcolours
{
    int mat;
    uint8_t overlay[3], outline[3];
};
static const mateditcolours *mateditcoloursof(int mat)
{
    // Worked through for water: overlay (255, 128, 0) under GL_ZERO, GL_ONE_MINUS_SRC_COLOR
    // multiplies what is on screen by about (0, 0.5, 1), leaving a blue tint. The outline colours
    // are drawn as they stand.
    static const mateditcolours colours[] = {
        {materialwater, {255, 128, 0}, {0, 0, 85}},      {materiallava, {0, 128, 255}, {85, 40, 0}},
        {materialglass, {255, 0, 0}, {0, 85, 85}},       {materialnoclip, {255, 0, 255}, {0, 85, 0}},
        {materialclip, {0, 255, 255}, {85, 0, 0}},       {materialaiclip, {0, 0, 255}, {85, 85, 0}},
        {materialdeath, {192, 192, 192}, {40, 40, 40}},
    };
    for(const mateditcolours &c : colours)
        if(c.mat == (mat & ~matfaceeditonly)) return &c;
    return nullptr;
}

// Draws the edges of the given faces as lines. The depth offset and polygon mode are set before
// glBegin and restored after glEnd, since GL accepts neither change inside a primitive.
void drawmatoutlines(const dynarray<matface *> &faces)
{
    pushdepthoffset(GL_POLYGON_OFFSET_LINE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBegin(GL_QUADS);
    int last = -1;
    for(const matface *m : faces)
    {
        const mateditcolours *c = mateditcoloursof(m->material);
        // Colours may change inside glBegin, so one batch serves all the faces. A material without
        // a table row keeps the colour of the face before it.
        if((m->material & ~matfaceeditonly) != last && c) glColor3ubv(c->outline);
        last = m->material & ~matfaceeditonly;
        drawmatface(*m, -0.1f);
        extravertcount += 4;
    }
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    popdepthoffset(GL_POLYGON_OFFSET_LINE);
}

// ---------------------------------------------------------------------------
// drawmaterials

namespace
{
    // A shader looked up by name when it is first needed, because these objects are built during
    // static initialisation. A null result is not remembered as final: the next get() searches
    // again.
    struct shaderref
    {
        const char *name;
        shaderentry *s;
        shaderentry *get()
        {
            if(!s) s = findshader(name);
            return s;
        }
    };
    shaderref lavashader = {"lava", nullptr}, lavaglareshader = {"lavaglare", nullptr};
    shaderref glassshader = {"glass", nullptr}, fallenvshader = {"waterfallenv", nullptr};
    shaderref fallrefractshader = {"waterfallrefract", nullptr}, fallenvrefractshader = {"waterfallenvrefract", nullptr};

    // the GL state of one drawmaterials call
    struct matdrawstate
    {
        // No material or orientation equals -1, so the first face of a call goes through its
        // setter.
        int lastmat = -1, lastorient = -1;
        // The cached values from here on must match the GL state at entry to drawmaterials: 2D
        // texturing on, depth writes on, blending off, scene fog. A setter returns early when its
        // cache agrees, so a wrong start value would suppress a needed change.
        GLenum target = GL_TEXTURE_2D;
        bool primitive = false, depthwrites = true, blending = false;
        bool combiner = false, camerasent = false, fallunits = false, fallrefraction = false;
        int envmap = 0;
        int fogmode = 1;
        // Neither scenefog nor campos has an initial value; drawmaterials must fill both before
        // the first setter runs.
        float scenefog[4];
        vec3 campos;
        matslot water, lava;

        // GL forbids state changes between glBegin and glEnd, so the setters close the batch
        // before touching GL, and draw() reopens it. Those that cache their value return before
        // this when nothing changes, which keeps runs of like faces in one batch.
        void endprimitive()
        {
            if(primitive) { glEnd(); primitive = false; }
        }
        void beginprimitive()
        {
            if(!primitive) { glBegin(GL_QUADS); primitive = true; }
        }
        // Target 0 stands for no texturing at all, as the untextured glass and the overlays need.
        void settarget(GLenum t)
        {
            if(t == target) return;
            endprimitive();
            if(target) glDisable(target);
            if(t) glEnable(t);
            target = t;
        }
        void setdepthwrites(bool on)
        {
            if(on == depthwrites) return;
            endprimitive();
            glDepthMask(on ? GL_TRUE : GL_FALSE);
            depthwrites = on;
        }
        void setblending(bool on)
        {
            if(on == blending) return;
            endprimitive();
            if(on) glEnable(GL_BLEND);
            else glDisable(GL_BLEND);
            blending = on;
        }
        void blendfunc(GLenum src, GLenum dst)
        {
            endprimitive();
            glBlendFunc(src, dst);
        }
        void clearcombiner()
        {
            if(!combiner) return;
            endprimitive();
            cleartmu(0);
            combiner = false;
        }
        void useshader(shaderentry *s)
        {
            if(renderpath == pathfixed || !s) return;
            endprimitive();
            shader::activate(s);
        }
        void bindtexture(GLenum t, GLuint id)
        {
            endprimitive();
            glBindTexture(t, id);
        }
        void sendcamera()
        {
            if(camerasent) return;
            queueenvparam("camera", paramvertex, 0, campos.x, campos.y, campos.z, 1);
            camerasent = true;
        }
        void setfog(int mode)
        {
            if(mode == fogmode) return;
            endprimitive();
            // Black fog suits the blends that use GL_ONE_MINUS_SRC_COLOR: a source faded to black
            // leaves the screen as it was, so a distant face vanishes instead of adding or
            // removing the fog's colour.
            static const float black[4] = {0, 0, 0, 1};
            glFogfv(GL_FOG_COLOR, mode ? scenefog : black);
            fogmode = mode;
        }

        void setlava(int orient);
        void setwaterfall();
        void setglass(const matface &m);
        void setoverlay(int mat);
        void draw(const matface &m, int mat);
    };
}

void matdrawstate::setlava(int orient)
{
    bool wasupward = lastorient == 5;
    // Only the difference between the upward face and the rest matters to lava, as it picks the
    // texture. Going from orientation 0 to 3 therefore changes nothing and keeps the batch open.
    if(lastmat == materiallava && wasupward == (orient == 5)) return;
    endprimitive();
    if(lastmat != materiallava)
    {
        setdepthwrites(true);
        setblending(false);
        if(renderpath == pathfixed && !combiner)
        {
            // The combiner doubles the product of colour and texture, so the pulse of 0.5 to 1
            // computed below shows as 1 to 2 times the texture.
            configuretmu(0, "C * T x 2", nullptr);
            combiner = true;
        }
        // A triangle wave with a period of 2000: at clock 500, f is 0.25, pulse 0.5 and c 0.75; at
        // 1000 both reach 1. With glare on a shader path the range narrows to 0.625 to 0.7.
        float t = gameclock / 2000.0f, f = t - floorf(t), pulse = 1 - 2 * fabsf(f - 0.5f);
        float c = renderpath != pathfixed && glare ? pulse * 0.075f + 0.625f : pulse * 0.5f + 0.5f;
        glColor3f(c, c, c);
        useshader(inglarepass ? lavaglareshader.get() : lavashader.get());
    }
    settarget(GL_TEXTURE_2D);
    bindtexture(GL_TEXTURE_2D, lava.texture(orient == 5 ? 0 : 1)->texid);
    setfog(1);
}

// Picks between a shaded fall, with refraction, environment map or both, and a plain tinted one.
// Each shader needs the blending and depth writes chosen beside it.
void matdrawstate::setwaterfall()
{
    clearcombiner();
    // Refraction is kept to the main view; while a reflection or refraction view is being drawn,
    // falls use one of the other two ways.
    bool refract = waterfallrefract && !inreflectpass && refractmode == 0;
    bool envmapped = capcubemap && waterfallenv;
    uint8_t tint[3];
    waterfalltint(tint[0], tint[1], tint[2]);
    if(renderpath != pathfixed && (refract || envmapped))
    {
        glColor3ubv(tint);
        sendcamera();
        if(refract)
        {
            useshader(envmapped ? fallenvrefractshader.get() : fallrefractshader.get());
            // A refracting fall is drawn opaque and writes depth, whereas the fall with only an
            // environment map is alpha blended over the scene and leaves depth alone.
            setblending(false);
            setdepthwrites(true);
        }
        else
        {
            useshader(fallenvshader.get());
            setblending(true);
            blendfunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            setdepthwrites(false);
        }
        // Units 1 to 4 and the offset are the same for every fall of this call, so they are set
        // once. The explicit endprimitive is needed because these binds bypass bindtexture.
        if(!fallunits)
        {
            endprimitive();
            gltexture *dudv = water.texture(5);
            float h = dudv->texh > 0 ? dudv->texh : 1;
            // The same 16 units per 1000 clock steps as drawfallface, turned into texture repeats:
            // a height of 256 at scale 1 gives an offset of 0.5 at clock 1000.
            sendlocalparam("dudvoffset", parampixel, 1, 0, 8.0f / (h * water.scale) * 16 * gameclock / 1000.0f, 0, 0);
            pglActiveTextureARB(GL_TEXTURE1_ARB);
            glBindTexture(GL_TEXTURE_2D, water.texture(4)->texid);
            pglActiveTextureARB(GL_TEXTURE2_ARB);
            glBindTexture(GL_TEXTURE_2D, dudv->texid);
            if(envmapped)
            {
                pglActiveTextureARB(GL_TEXTURE3_ARB);
                glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, slotenvmaptex(*water.slot));
            }
            if(refract)
            {
                bindwaterfallrefraction(4, 0);
                fallrefraction = true;
            }
            // bindtexture and settarget act on whichever unit is active, so unit 0 must be
            // selected again before the fall's own picture is bound below.
            pglActiveTextureARB(GL_TEXTURE0_ARB);
            fallunits = true;
        }
        setfog(1);
    }
    else
    {
        setblending(true);
        blendfunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
        glColor3ubv(tint);
        useshader(stdshaders[stdfogged]);
        setdepthwrites(false);
        setfog(0);
    }
    settarget(GL_TEXTURE_2D);
    bindtexture(GL_TEXTURE_2D, water.texture(1)->texid);
}

void matdrawstate::setglass(const matface &m)
{
    bool envmapped = m.envmap && glassenv;
    if(envmapped)
    {
        settarget(GL_TEXTURE_CUBE_MAP_ARB);
        // Neighbouring panes may use different maps. drawmaterials calls in again when the map
        // changes, and the bind happens only then.
        if(m.envmap != envmap)
        {
            bindtexture(GL_TEXTURE_CUBE_MAP_ARB, envmaptexbyindex(m.envmap));
            if(renderpath != pathfixed) sendcamera();
            envmap = m.envmap;
        }
    }
    if(lastmat == materialglass) return;
    setblending(true);
    clearcombiner();
    setdepthwrites(false);
    if(!envmapped)
    {
        settarget(0);
        // Plain glass filters the scene: source (0.3, 0.15, 0) leaves 0.7 of the red, 0.85 of the
        // green and all of the blue.
        blendfunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
        glColor3f(0.3f, 0.15f, 0);
        useshader(stdshaders[stdfoggednotexture]);
        setfog(0);
    }
    else if(renderpath == pathfixed)
    {
        blendfunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(0.8f, 0.9f, 1.0f, 0.25f);
        setfog(1);
    }
    else
    {
        blendfunc(GL_ONE, GL_SRC_ALPHA);
        glColor3f(0, 0.5f, 1.0f);
        useshader(glassshader.get());
    }
}

// While editing, drawmaterials sets matfaceeditonly on each material, so even water, lava and
// glass fail these comparisons and count as overlays.
static bool isoverlay(int mat) { return mat != materialwater && mat != materiallava && mat != materialglass; }

void matdrawstate::setoverlay(int mat)
{
    // Without the test for a negative lastmat, the initial -1 would pass as an overlay and the
    // first face would skip this set-up.
    if(lastmat < 0 || !isoverlay(lastmat))
    {
        setdepthwrites(true);
        setblending(true);
        clearcombiner();
        blendfunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
        settarget(0);
        useshader(stdshaders[stdfoggednotexture]);
        setfog(0);
    }
    if(const mateditcolours *c = mateditcoloursof(mat)) glColor3ubv(c->overlay);
}

void matdrawstate::draw(const matface &m, int mat)
{
    switch(mat)
    {
        case materiallava:
            if(m.orient == 5)
            {
                // With vertwater on, drawlavaface is entered with no primitive open; otherwise its
                // vertices join the current quad batch.
                if(vertwater) endprimitive();
                else beginprimitive();
                if(lava.images > 0) drawlavaface(m, lava.texture(0), lava.scale);
            }
            else if(lava.images >= 2)
            {
                beginprimitive();
                drawfallface(m, lava.texture(1), lava.scale, 0.1f, materiallava);
            }
            break;
        case materialwater:
            // Only the sides of water are drawn here, as falls; passdrawsface likewise drops the
            // upward faces outside the editor's view.
            if(m.orient == 5) break;
            beginprimitive();
            if(renderpath != pathfixed && capcubemap && waterfallenv)
            {
                const vec3 &n = orientnormal(m.orient);
                glNormal3f(n.x, n.y, n.z);
            }
            if(water.images >= 2) drawfallface(m, water.texture(1), water.scale, 0.1f, materialwater);
            break;
        case materialglass:
            beginprimitive();
            if(m.envmap && glassenv)
            {
                const vec3 &n = orientnormal(m.orient);
                if(renderpath != pathfixed) glNormal3f(n.x, n.y, n.z);
                int d = m.orient >> 1;
                vec3 o(m.origin);
                for(int k = 0; k < 4; k++)
                {
                    vec3 p = facecorner(m.orient, o, m.ext1, m.ext2, k, 0.1f);
                    // the view direction mirrored in the pane
                    vec3 r = p - campos;
                    // Mirroring only flips the part across the pane: on a face along x, a view
                    // offset of (10, 2, -3) becomes (-10, 2, -3). It needs no normalising, as a
                    // cube map lookup depends on direction alone.
                    r[d] = -r[d];
                    glTexCoord3f(r.x, r.y, r.z);
                    glVertex3f(p.x, p.y, p.z);
                }
            }
            else drawmatface(m, 0.1f);
            extravertcount += 4;
            break;
        default:
            beginprimitive();
            drawmatface(m, -0.1f);
            extravertcount += 4;
            break;
    }
}

// the faces of the pass; kept between calls so a frame allocates nothing
static dynarray<matface *> visiblemats;

// Collects the faces sorted far to near, lets a setter run where material, orientation or glass
// map changes, then draws each face. All state changes go through one matdrawstate, whose caches
// are used at the end to undo just what was altered.
void drawmaterials()
{
    collectvisiblematfaces(visiblemats);
    if(visiblemats.empty()) return;
    glDisable(GL_CULL_FACE);
    matdrawstate s;
    getmatslot(-1, s.water);
    getmatslot(-2, s.lava);
    // The scene's fog colour must be read before any setter can replace it with black.
    glGetFloatv(GL_FOG_COLOR, s.scenefog);
    s.campos = cameraent->pos;
    bool editing = ineditmode && showmat;
    int n = visiblemats.length;
    for(int i = 0; i < n; i++)
    {
        // The overlays go near to far instead. As setoverlay keeps depth writes on, the nearer
        // face is in the depth buffer first and those behind it do not tint it a second time.
        const matface &m = *visiblemats[editing ? n - 1 - i : i];
        int mat = editing ? m.material | matfaceeditonly : m.material;
        bool same = mat == s.lastmat && m.orient == s.lastorient &&
                    !(mat == materialglass && s.envmap && m.envmap != s.envmap);
        if(!same)
        {
            switch(mat)
            {
                case materiallava: s.setlava(m.orient); break;
                case materialwater: s.setwaterfall(); break;
                case materialglass: s.setglass(m); break;
                default: s.setoverlay(mat); break;
            }
            // Updated only after the setter has run, since the setters compare the new face with
            // the previous material and orientation.
            s.lastmat = mat;
            s.lastorient = m.orient;
        }
        s.draw(m, mat);
    }
    s.endprimitive();
    s.setdepthwrites(true);
    s.setblending(false);
    s.clearcombiner();
    s.setfog(1);
    if(s.fallrefraction)
    {
        // the refraction's projection must not stay on unit 0
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
    if(editing)
    {
        // The texture target is still 0 from the overlays, which the untextured outlines rely on;
        // that is why 2D texturing is turned back on last of all.
        s.useshader(stdshaders[stdfoggednotexture]);
        drawmatoutlines(visiblemats);
    }
    glEnable(GL_CULL_FACE);
    s.settarget(GL_TEXTURE_2D);
}
