// Texture slots and their script commands.  A slot's pictures are combined
// per render path: the fixed-function path bakes decals and the darkening of
// normal maps into the diffuse texture; the shader paths carry the specular
// map in the diffuse texture's alpha and the depth map in the normal map's.
// Where a slot's picture is shown whole, its corners turn with the slot.
#include <SDL.h>
#include <stdlib.h>
#include <string.h>
#include "engine/render/texslot.h"
#include "engine/render/texture.h"
#include "engine/render/envmap.h"
#include "engine/render/glprobe.h"
#include "engine/render/materials.h"
#include "engine/core/core.h"

// Script commands fill the slots: a diffuse texture command starts a world slot or picks a
// material's slot, and later commands add pictures or settings to it. Pictures wait until
// texslotbyindex is asked to load; loadslot then names each texture after the pictures it carries,
// reuses a record of that name in texturetable or registers a new one. The mark combinedinto ties
// a partner picture to the image that carries it, so marks and texture pointers have to be cleared
// together when the textures are freed. Thumbnails take a path of their own, under separate names.
dynarray<texslot *> texslots;
texslot materialtexslots[materialslotcount];
texslot defaultslot;
int texslotcounter = 0;
int lastslotmaterial = -1;

// Works in place because the material slots live in a fixed array and are not deleted like world
// slots. The textures belong to texturetable, so only the pointers are dropped, while grassname is
// owned and must be freed.
void texslot::reset()
{
    images.shrink(0);
    shader = nullptr;
    params.shrink(0);
    scale = 1;
    rotation = xoffset = yoffset = 0;
    scrollx = scrolly = 0;
    glowcolor = vec3(1, 1, 1);
    pulseglowcolor = vec3(0, 0, 0);
    pulseglowspeed = 0;
    loaded = false;
    imagekinds = 0;
    delete[] grassname;
    grassname = nullptr;
    grasstex = thumbnail = nullptr;
}

// ---------------------------------------------------------------------------
// What the shader system asks of a slot

dynarray<paramvalue> *slotparamvalues(texslot *slot) { return slot ? &slot->params : nullptr; }

// Returns -1 for a null slot or an index out of range, and -2 for a picture that has gone into
// another image's texture and so has none of its own.
int slotpicturekind(const texslot *slot, int i)
{
    if(!slot || i < 0 || i >= slot->images.length) return -1;
    const slotimage &img = slot->images[i];
    return img.combinedinto >= 0 ? -2 : img.kind;
}

// The default slot gets no texture command, which is where the other slots get their shader, so it
// is given one here.
void stdshadersloaded() { defaultslot.shader = stdshaders[stdworld]; }

// ---------------------------------------------------------------------------
// Commands

static int imagekindof(const char *kind)
{
    // A letter's position is its kind number, so the order must stay that of the enum: n is at
    // index 3, slotnormal.
    static const char letters[] = "cudngsze";
    if(kind[0] && !kind[1])
        if(const char *at = strchr(letters, kind[0])) return int(at - letters);
    // A word without digits gives 0, so a material name such as water counts as slotdiffuse and
    // starts that material's slot. 5 gives slotspecular, 12 gives slotother.
    long k = strtol(kind, nullptr, 10);
    // a number outside the kinds is a plain picture
    return k >= 0 && k < slotkinds ? int(k) : slotother;
}

static texslot *lastworldslot() { return texslots.length ? texslots.last() : nullptr; }

void addslotimage(const char *kind, const char *file, int rotation, int xoffset, int yoffset, float scale)
{
    // Once the counter reaches 65536, further texture commands are ignored until texturereset,
    // including those for material slots and extra pictures.
    if(texslotcounter >= maxworldslots) return;
    int mat = materialbyname(kind);
    if(mat >= materialslotcount)
    {
        // clip and death are no volumes and have no slot
        consoleprint(linewarning, "warning: material %s has no texture slot", kind);
        return;
    }
    int k = imagekindof(kind);
    texslot *slot;
    // Only a diffuse picture changes the current slot. Other kinds join the material slot while
    // lastslotmaterial is set, else the newest world slot; with no such slot the command does
    // nothing.
    if(k == slotdiffuse)
    {
        if(mat >= 0)
        {
            slot = &materialtexslots[mat];
            lastslotmaterial = mat;
        }
        else
        {
            lastslotmaterial = -1;
            texslotcounter++;
            slot = texslots.append(new texslot);
        }
    }
    else if(lastslotmaterial >= 0) slot = &materialtexslots[lastslotmaterial];
    else if(!(slot = lastworldslot())) return;

    // Makes the next lookup with load run loadslot again for the added picture.
    slot->loaded = false;
    slot->imagekinds |= 1 << k;
    // This only warns: the ninth picture and later ones are still added.
    if(slot->images.length > 7) consoleprint(linewarning, "warning: too many textures in slot %d", texslotcounter);
    slotimage &img = slot->images.appendnew();
    img.kind = k;
    copyfixed(img.filename, file);
    normalisepath(img.filename);
    // Shader, glow and coordinate settings come with the diffuse picture; for other kinds the
    // remaining arguments are ignored.
    if(k != slotdiffuse) return;

    slotshading shading;
    setslotshader(shading, slot->params, slot->images[0].filename);
    slot->shader = shading.shader;
    slot->glowcolor = shading.glowcolor;
    slot->pulseglowcolor = shading.pulseglowcolor;
    slot->pulseglowspeed = shading.pulseglowspeed;
    // Values out of range are pulled in, not refused: rotation 7 becomes 5, a negative offset 0, a
    // scale of 0 or less 1.
    slot->rotation = rotation < 0 ? 0 : (rotation > 5 ? 5 : rotation);
    slot->xoffset = xoffset > 0 ? xoffset : 0;
    slot->yoffset = yoffset > 0 ? yoffset : 0;
    slot->scale = scale > 0 ? scale : 1;
}

static void texture(const char *kind, const char *file, int *rotation, int *xoffset, int *yoffset, float *scale)
{
    addslotimage(kind, file, *rotation, *xoffset, *yoffset, *scale);
}
SCRIPTCOMMAND(texture, "ssiiif");

void texturereset()
{
    // Going back to 0 also lifts the limit that addslotimage tests.
    texslotcounter = 0;
    for(texslot *s : texslots) delete s;
    texslots.shrink(0);
}
SCRIPTCOMMAND(texturereset, "");

void materialreset()
{
    for(texslot &s : materialtexslots) s.reset();
}
SCRIPTCOMMAND(materialreset, "");

static void autograss(const char *file)
{
    texslot *s = lastworldslot();
    if(!s) return;
    fixedstring name;
    if(*file) formatfixed(name, "packages/%s", file);
    else copyfixed(name, "packages/textures/grass.png");
    // The slot owns its copy, so the earlier name is freed before it is replaced.
    delete[] s->grassname;
    s->grassname = dupstring(name);
}
SCRIPTCOMMAND(autograss, "s");

static void texscroll(float *x, float *y)
{
    if(texslot *s = lastworldslot())
    {
        // The slot's speed is per millisecond, so a script value of 500 is stored as 0.5.
        s->scrollx = *x / 1000.0f;
        s->scrolly = *y / 1000.0f;
    }
}
SCRIPTCOMMAND(texscroll, "ff");

static void texoffset(int *x, int *y)
{
    if(texslot *s = lastworldslot())
    {
        s->xoffset = *x > 0 ? *x : 0;
        s->yoffset = *y > 0 ? *y : 0;
    }
}
SCRIPTCOMMAND(texoffset, "ii");

static void texrotate(int *rotation)
{
    if(texslot *s = lastworldslot()) s->rotation = *rotation < 0 ? 0 : (*rotation > 5 ? 5 : *rotation);
}
SCRIPTCOMMAND(texrotate, "i");

static void texscale(float *scale)
{
    if(texslot *s = lastworldslot()) s->scale = *scale > 0 ? *scale : 1;
}
SCRIPTCOMMAND(texscale, "f");

// ---------------------------------------------------------------------------
// Lookup

static bool materialindex(int index) { return index < 0 && index >= -(materialslotcount - 1); }

// An index that names nothing falls back to world slot 0, or to defaultslot while there is none,
// so the caller gets a valid slot for any number. Indices -1 to -7 reach materials 1 to 7;
// material 0 cannot be reached, as 0 is the first world slot.
texslot &texslotbyindex(int index, bool load)
{
    texslot *s;
    bool material = materialindex(index);
    if(material) s = &materialtexslots[-index];
    else if(index >= 0 && index < texslots.length) s = texslots[index];
    else s = texslots.length ? texslots[0] : &defaultslot;
    // loadslot has to know the sort of slot, since material slots load more kinds of picture on
    // the fixed-function path.
    if(load && !s->loaded) loadslot(*s, material);
    return *s;
}

// ---------------------------------------------------------------------------
// Combining pictures

static inline unsigned char *pixel(const SDL_Surface *s, int x, int y)
{
    return (unsigned char *)s->pixels + y * s->pitch + x * s->format->BytesPerPixel;
}
// Three for RGB and RGBA, one for grey with or without alpha, so loops over this many bytes leave
// the alpha alone.
static int colourbytes(const SDL_Surface *s) { return s->format->BytesPerPixel >= 3 ? 3 : 1; }

template<class F> static void eachpixel(SDL_Surface *base, const SDL_Surface *other, F f)
{
    // The smaller size bounds the walk, so neither picture is read or written past its edge.
    int w = base->w < other->w ? base->w : other->w, h = base->h < other->h ? base->h : other->h;
    for(int y = 0; y < h; y++) for(int x = 0; x < w; x++) f(pixel(base, x, y), pixel(other, x, y));
}

void blenddecalpicture(SDL_Surface *base, const SDL_Surface *decal)
{
    if(decal->format->BytesPerPixel != 4) return; // a decal without alpha covers nothing
    int n = colourbytes(base);
    eachpixel(base, decal, [n](unsigned char *b, const unsigned char *d) {
        int a = d[3];
        // Base 100 under decal 200 at alpha 128 gives (100 * 127 + 200 * 128) / 255 = 150. Alpha
        // 255 replaces the base, 0 keeps it.
        for(int k = 0; k < n; k++) b[k] = (unsigned char)((b[k] * (255 - a) + d[k] * a) / 255);
    });
}

void darkenbynormalpicture(SDL_Surface *base, const SDL_Surface *normal)
{
    int n = colourbytes(base), zbyte = normal->format->BytesPerPixel >= 3 ? 2 : 0;
    eachpixel(base, normal, [n, zbyte](unsigned char *b, const unsigned char *p) {
        int scale = 2 * p[zbyte] - 255; // a normal tilted past the horizontal makes black
        for(int k = 0; k < n; k++)
        {
            // A z byte of 255 leaves the base as it is; 191 gives scale 127, so 200 becomes 99;
            // 100 gives scale -55 and a negative product, cut to 0.
            int v = scale * b[k] / 255;
            b[k] = (unsigned char)(v < 0 ? 0 : v);
        }
    });
}

void packalphapicture(SDL_Surface *base, const SDL_Surface *partner, bool specular)
{
    // Only a 32-bit base has an alpha byte to fill; combinepartners expands other bases
    // beforehand.
    if(base->format->BytesPerPixel != 4) return;
    bool rgb = partner->format->BytesPerPixel >= 3;
    eachpixel(base, partner, [specular, rgb](unsigned char *b, const unsigned char *p) {
        // Specular bytes 90, 120, 150 give alpha 120. A grey specular picture has one brightness
        // byte, taken as it is.
        b[3] = specular && rgb ? (unsigned char)((p[0] + p[1] + p[2]) / 3) : p[0];
    });
}

// Naming and claiming happen together, so this must run even if the texture is already in the
// table: the marks make loadslot pass over the partners. A name such as
// packages/a.png&packages/b.png is the key by which slots with the same pictures share one
// texture.
void combinedtexturename(texslot &slot, int i, bool shaderpath, fixedstring &name, dynarray<int> &partners)
{
    formatfixed(name, "packages/%s", slot.images[i].filename);
    int kind = slot.images[i].kind;
    auto wanted = [&](int k) {
        if(kind == slotdiffuse) return shaderpath ? k == slotspecular : k == slotdecal || k == slotnormal;
        return shaderpath && kind == slotnormal && k == slotdepth;
    };
    bool many = kind == slotdiffuse && !shaderpath; // the shader paths carry one partner in the alpha
    for(int j = 0; j < slot.images.length; j++)
    {
        slotimage &p = slot.images[j];
        if(j == i || p.combinedinto >= 0 || !wanted(p.kind)) continue;
        p.combinedinto = i;
        // A partner that stands before image i may already have got its own texture in loadslot's
        // walk.
        p.texture = nullptr;
        partners.append(j);
        appendfixed(name, "&packages/");
        appendfixed(name, p.filename);
        if(!many) break;
    }
    normalisepath(name);
}

// the partner's picture at the base's size, or null
static SDL_Surface *loadpartner(const slotimage &img, const SDL_Surface *base)
{
    bool compress = false;
    SDL_Surface *p = loadtextureimage(nullptr, img.filename, img.kind, false, compress);
    // skippedimage is a marker without pixels and must not reach the scaler or be freed.
    if(!p || p == skippedimage) return nullptr;
    // scaleimage frees its input even on failure, so a null result needs no clean-up and just
    // leaves this partner out.
    if(p->w != base->w || p->h != base->h) p = scaleimage(p, base->w, base->h);
    return p;
}

static SDL_Surface *combinepartners(SDL_Surface *base, const texslot &slot, const dynarray<int> &partners, bool shaderpath)
{
    if(!shaderpath)
    {
        // Partners are applied in slot order: a decal listed before the normal map is darkened
        // along with the base, one listed after it is not.
        for(int j : partners)
        {
            const slotimage &img = slot.images[j];
            SDL_Surface *p = loadpartner(img, base);
            if(!p) continue;
            if(img.kind == slotdecal) blenddecalpicture(base, p);
            else darkenbynormalpicture(base, p);
            SDL_FreeSurface(p);
        }
        return base;
    }
    if(!partners.length) return base;
    const slotimage &img = slot.images[partners[0]];
    // Expanding gives RGB and plain grey pictures alpha 255, which stays if the partner cannot be
    // loaded. A null result means the old base is already freed.
    if(base->format->BytesPerPixel != 4) base = expandtorgba(base);
    if(!base) return nullptr;
    if(SDL_Surface *p = loadpartner(img, base))
    {
        packalphapicture(base, p, img.kind == slotspecular);
        SDL_FreeSurface(p);
    }
    return base;
}

void loadslot(texslot &slot, bool materialslot)
{
    bool shaderpath = renderpath != pathfixed;
    for(int i = 0; i < slot.images.length; i++)
    {
        slotimage &img = slot.images[i];
        if(img.combinedinto >= 0) continue;
        if(img.kind == slotenvmap)
        {
            img.texture = capcubemap && (shaderpath || materialslot) ? envmapfromfiles(img.filename, true, true) : nullptr;
            continue;
        }
        // World slots on this path load only diffuse and glow textures. Other kinds not already
        // claimed as partners get the placeholder.
        if(!shaderpath && !materialslot && img.kind != slotdiffuse && img.kind != slotglow)
        {
            img.texture = placeholdertex;
            continue;
        }
        fixedstring name;
        dynarray<int> partners;
        combinedtexturename(slot, i, shaderpath, name, partners);
        if(gltexture *known = texturetable.lookup(name))
        {
            img.texture = known;
            continue;
        }
        bool compress = false;
        SDL_Surface *s = loadtextureimage(nullptr, img.filename, img.kind, true, compress);
        // The loader was called with warn set and has already printed a message.
        if(!s)
        {
            img.texture = placeholdertex;
            continue;
        }
        // The marker skips combining and goes on to registertexture, which files an empty record,
        // so a later slot with this name finds it without trying again.
        if(s != skippedimage) s = combinepartners(s, slot, partners, shaderpath);
        if(!s)
        {
            consoleprint(lineerror, "could not load texture packages/%s", img.filename);
            img.texture = placeholdertex;
            continue;
        }
        img.texture = registertexture(nullptr, name, s, 0, true, true, true, compress);
    }
    slot.loaded = true;
}

// Does not need the slot to be loaded. The result, a placeholder included, is kept in the slot
// until releaseslot clears it.
gltexture *slotthumbnail(texslot &slot)
{
    if(slot.thumbnail) return slot.thumbnail;
    if(!slot.images.length) return slot.thumbnail = placeholdertex;
    const slotimage &first = slot.images[0];
    const slotimage *glow = nullptr;
    if(slot.hasimage(slotglow))
        for(const slotimage &img : slot.images)
            if(img.kind == slotglow)
            {
                glow = &img;
                break;
            }
    fixedstring name;
    // The prefix keeps the small picture apart from the full texture in the table; the glow colour
    // joins the name because it is baked into the pixels.
    formatfixed(name, "<thumbnail>packages/%s", first.filename);
    if(glow)
    {
        fixedstring part;
        formatfixed(part, "&<mad:%.2f/%.2f/%.2f>packages/%s", slot.glowcolor.x, slot.glowcolor.y, slot.glowcolor.z,
                    glow->filename);
        appendfixed(name, part);
    }
    normalisepath(name);
    if(gltexture *known = texturetable.lookup(name)) return slot.thumbnail = known;

    bool compress = false;
    SDL_Surface *s = loadtextureimage(nullptr, first.filename, first.kind, false, compress);
    if(!s || s == skippedimage) return slot.thumbnail = placeholdertex;
    // registertexture records the shrunk size, so the real one is kept and put back at the end: a
    // 256 x 32 picture is stored as 64 x 32 but still reports 256 x 32.
    int imagew = s->w, imageh = s->h;
    if(s->w > 64 || s->h > 64) s = scaleimage(s, s->w > 64 ? 64 : s->w, s->h > 64 ? 64 : s->h);
    if(!s) return slot.thumbnail = placeholdertex;
    if(glow)
        if(SDL_Surface *g = loadpartner(*glow, s))
        {
            int n = colourbytes(s), gn = colourbytes(g);
            vec3 c = slot.glowcolor;
            eachpixel(s, g, [n, gn, c](unsigned char *b, const unsigned char *p) {
                for(int k = 0; k < n; k++)
                {
                    // A grey glow lends its one byte to each colour. 200 + 0.5 * 120 = 260 is
                    // capped at 255, where a plain cast would wrap to 4.
                    int v = int(b[k] + c[k] * p[gn == 3 ? k : 0]);
                    b[k] = (unsigned char)(v > 255 ? 255 : v);
                }
            });
            SDL_FreeSurface(g);
        }
    gltexture *t = registertexture(nullptr, name, s, 0, false, false, true, false);
    t->imagew = imagew;
    t->imageh = imageh;
    return slot.thumbnail = t;
}

static void releaseslot(texslot &slot)
{
    slot.loaded = false;
    slot.grasstex = slot.thumbnail = nullptr;
    for(slotimage &img : slot.images)
    {
        img.texture = nullptr;
        // combinedtexturename passes over claimed partners, so a mark left behind would drop the
        // partner from the next load.
        img.combinedinto = -1;
    }
}

void releaseslottextures()
{
    for(texslot *s : texslots) releaseslot(*s);
    for(texslot &s : materialtexslots) releaseslot(s);
    releaseslot(defaultslot);
}

// ---------------------------------------------------------------------------
// A slot's picture where it is shown whole (the browser, the strip)

// the corner's texture coordinate after a slot's rotation, and its offsets
static void rotatecoord(int rotation, float &u, float &v, float &ox, float &oy)
{
    float tu = u, tv = v, tx = ox, ty = oy;
    // 1 to 3 are quarter turns, 4 and 5 mirror u and v. Coordinates can become negative, which
    // relies on a repeating texture.
    switch(rotation)
    {
        case 1: u = tv; v = -tu; ox = ty; oy = -tx; break;
        case 2: u = -tu; v = -tv; ox = -tx; oy = -ty; break;
        case 3: u = -tv; v = tu; ox = -ty; oy = tx; break;
        case 4: u = -tu; ox = -tx; break;
        case 5: v = -tv; oy = -ty; break;
        default: break;
    }
}

void slotpicturecoords(int rotation, int xoffset, int yoffset, float w, float h, float divx, float divy, float tc[8])
{
    static const float corners[8] = { 0, 0, 1, 0, 1, 1, 0, 1 };
    for(int i = 0; i < 4; i++)
    {
        // With rotation 1, xoffset 16, a 64 x 64 picture and both divisors 1, corner (1,0) turns
        // to (0,-1) and the offset to (0,-16), which gives (0, -0.75). Sizes and divisors must not
        // be 0.
        float u = corners[2 * i], v = corners[2 * i + 1], ox = float(xoffset), oy = float(yoffset);
        rotatecoord(rotation, u, v, ox, oy);
        tc[2 * i] = u / divx - ox / w;
        tc[2 * i + 1] = v / divy - oy / h;
    }
}
