/*
 * Makes the cube maps used for reflections and decides which one applies at a point. Cubes come
 * from six picture files, or from the loaded sky textures read back from GL; both ways turn each
 * side as cubemapsides says before uploading it. collectenvmaps drops the old textures, rebuilds
 * the sky cube and lists the map's probes, which start without a texture. Lookups go from a
 * position to an index and from the index to a texture, falling back to the sky cube when a probe
 * has none. Side numbers mean the same in cubemapsides, skytextures and the surface arrays, so
 * their order must stay in step.
 */
#include "engine/render/envmap.h"
#include <SDL.h>
#include "engine/core/core.h"
#include "engine/render/texture.h"
#include "engine/render/texslot.h"
#include "engine/shell/shell.h"

const cubemapside cubemapsides[cubesides] = {
    { "lf", GL_TEXTURE_CUBE_MAP_NEGATIVE_X_ARB, true, true, true },
    { "rt", GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB, false, false, true },
    { "ft", GL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB, true, false, false },
    { "bk", GL_TEXTURE_CUBE_MAP_POSITIVE_Y_ARB, false, true, false },
    { "dn", GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB, false, false, true },
    { "up", GL_TEXTURE_CUBE_MAP_POSITIVE_Z_ARB, false, false, true },
};

dynarray<envprobe> envprobes;
GLuint skycubetex = 0;
gltexture *skytextures[6] = {};

INTVAR(envmapradius, 0, 128, 10000, 0);
INTVAR(aaenvmap, 0, 2, 4, 0);

// ---------------------------------------------------------------------------
// Arithmetic

void cubemapsidefile(const char *name, int side, fixedstring &out)
{
    // Side 0 of "sky_*.jpg" becomes "sky_lf.jpg". Only the first star is replaced, and a name
    // without one comes out unchanged for every side.
    copyfixed(out, name);
    char *star = strchr(out, '*');
    if(!star) return;
    fixedstring rest;
    // The tail is saved first because the suffix is written over it in the same buffer.
    copyfixed(rest, star + 1);
    *star = '\0';
    appendfixed(out, cubemapsides[side].suffix);
    appendfixed(out, rest);
}

envprobe probefromattrs(int radiusattr, int sizeattr, const vec3 &pos, int defaultradius)
{
    envprobe p;
    // Zero asks for the default radius. A negative value gives 0, and such a probe is never
    // chosen, as no distance is below 0.
    p.radius = radiusattr ? (radiusattr < 0 ? 0 : (radiusattr > 10000 ? 10000 : radiusattr)) : defaultradius;
    // Zero is kept as it is; other sizes are held to 4..9, so 2 becomes 4 and 12 becomes 9.
    p.size = sizeattr == 0 ? 0 : (sizeattr < 4 ? 4 : (sizeattr > 9 ? 9 : sizeattr));
    p.position = pos;
    p.texture = 0;
    return p;
}

// Sizes are powers of two: n gives the texture, and aa adds doublings for the larger picture
// rendered. With n 7, aa 2 and a 640 by 480 screen, 512 does not fit within 480, so 256 is
// rendered for a texture of 128. Hardware and maximum limits of 0 or less are ignored.
void envmapcapturesizes(int n, int aa, int screenw, int screenh, int hwcubesize, int maxsize, int &rendersize, int &texsize)
{
    int limit = screenw < screenh ? screenw : screenh;
    if(hwcubesize > 0 && hwcubesize < limit) limit = hwcubesize;
    if(maxsize > 0 && maxsize < limit) limit = maxsize;
    rendersize = 1 << (n + aa);
    while(rendersize > 1 && rendersize > limit) rendersize /= 2;
    texsize = 1 << n;
    // The texture is never larger than what was rendered: n 9 under a limit of 480 gives 256 for
    // both.
    if(rendersize < texsize) texsize = rendersize;
}

// The angles follow setcameraview, where yaw 0 looks along -y, yaw 90 along +x and pitch 90
// straight up.
void cubesideview(int side, float &yaw, float &pitch)
{
    pitch = 0;
    switch(cubemapsides[side].target)
    {
        case GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB: yaw = 90; break;
        case GL_TEXTURE_CUBE_MAP_NEGATIVE_X_ARB: yaw = 270; break;
        case GL_TEXTURE_CUBE_MAP_POSITIVE_Y_ARB: yaw = 180; break;
        case GL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB: yaw = 0; break;
        case GL_TEXTURE_CUBE_MAP_POSITIVE_Z_ARB: yaw = 90; pitch = 90; break;
        default: yaw = 90; pitch = -90; break;
    }
}

// an odd number of mirrorings turns the winding over
bool cubesideccw(const cubemapside &side) { return (side.flipx == side.flipy) != side.transpose; }

int nearestprobe(const dynarray<envprobe> &probes, const vec3 &pos)
{
    int best = -1;
    float bestdist = 0;
    for(int i = 0; i < probes.length; i++)
    {
        float d = probes[i].position.distanceto(pos);
        // A probe counts only within its own radius, however near it is: at distance 50 with
        // radius 40 it loses to one at distance 90 with radius 128. On equal distances the earlier
        // probe stays.
        if(d < probes[i].radius && (best < 0 || d < bestdist))
        {
            best = i;
            bestdist = d;
        }
    }
    return best < 0 ? envmapsky : envmapfirstprobe + best;
}

// Half of orient picks the axis and an odd value the far side along it. Orient 5 on a cube of size
// 16 at the origin gives axis z and the centre (8, 8, 16).
vec3 cubefacecentre(int orient, int x, int y, int z, int size)
{
    vec3 c = vec3(float(x), float(y), float(z));
    int d = orient / 2;
    if(orient & 1) c[d] += size;
    c[(d + 1) % 3] += size / 2;
    c[(d + 2) % 3] += size / 2;
    return c;
}

int nearestenvmap(const vec3 &pos) { return nearestprobe(envprobes, pos); }

int nearestenvmapforface(int orient, int x, int y, int z, int size) { return nearestenvmap(cubefacecentre(orient, x, y, z, size)); }

GLuint envmaptexbyindex(int index)
{
    if(index == 1 || index == 2) return skycubetex;
    int i = index - envmapfirstprobe;
    // An index past the list gives 0, no texture at all, while a listed probe without a texture
    // gets the sky cube.
    if(i < 0 || i >= envprobes.length) return 0;
    return envprobes[i].texture ? envprobes[i].texture : skycubetex;
}

// A cube map of the slot's own goes before the sky, provided it really has a GL texture.
GLuint slotenvmaptex(texslot &slot)
{
    for(const slotimage &i : slot.images)
        if(i.kind == slotenvmap && i.texture && i.texture->texid) return i.texture->texid;
    return skycubetex;
}

// ---------------------------------------------------------------------------
// Cube maps from files

static void freesides(SDL_Surface *sides[cubesides])
{
    for(int i = 0; i < cubesides; i++)
    {
        // skippedimage is a marker compared by address, not a surface owned by the array, so it
        // must not be freed.
        if(sides[i] && sides[i] != skippedimage) SDL_FreeSurface(sides[i]);
        sides[i] = nullptr;
    }
}

// On success the caller owns six surfaces of equal depth; on failure everything loaded so far is
// freed and all entries are null.
bool loadcubesides(const char *name, bool warn, SDL_Surface *sides[cubesides], bool &compress)
{
    // All six are cleared first, because freesides walks the whole array even when an early side
    // fails.
    for(int i = 0; i < cubesides; i++) sides[i] = nullptr;
    for(int i = 0; i < cubesides; i++)
    {
        fixedstring file;
        cubemapsidefile(name, i, file);
        sides[i] = loadtextureimage(file, nullptr, imagediffuse, warn, compress);
        // a side the modifiers dropped cannot make a cube either
        if(!sides[i] || sides[i] == skippedimage)
        {
            freesides(sides);
            return false;
        }
        if(sides[i]->format->BitsPerPixel != sides[0]->format->BitsPerPixel)
        {
            if(warn) consoleprint(lineerror, "cubemap texture %s doesn't match other sides' format", name);
            freesides(sides);
            return false;
        }
    }
    return true;
}

// the picture's rows without the surface's padding
static const unsigned char *packedrows(SDL_Surface *s, dynarray<unsigned char> &buf)
{
    // The result points into either the surface or buf, so it holds only until the surface is
    // freed or buf is filled again.
    int rowbytes = s->w * s->format->BytesPerPixel;
    if(s->pitch == rowbytes) return (const unsigned char *)s->pixels;
    buf.shrink(0);
    for(int y = 0; y < s->h; y++) buf.appendn((const unsigned char *)s->pixels + y * s->pitch, rowbytes);
    return buf.data;
}

// Two uses: a name with null t finds or makes a table entry, while t with a null name reloads that
// entry from its own texname. A cube already in the table is returned as it stands, whatever
// mipmap asks for.
gltexture *loadcubemap(gltexture *t, const char *name, bool mipmap, bool warn)
{
    if(!capcubemap) return nullptr;
    fixedstring key;
    if(name)
    {
        copyfixed(key, name);
        normalisepath(key);
        if(gltexture *found = texturetable.lookup(key)) return found;
    }
    else if(t) copyfixed(key, t->texname);
    else return nullptr;

    SDL_Surface *sides[cubesides];
    bool compress = false;
    if(!loadcubesides(key, warn, sides, compress)) return nullptr;

    // The cube's edge starts from the largest width or height among all sides, so smaller or
    // oblong pictures are stretched to a common square.
    int size = 0;
    for(SDL_Surface *s : sides)
    {
        if(s->w > size) size = s->w;
        if(s->h > size) size = s->h;
    }
    int bpp = sides[0]->format->BitsPerPixel, texw = size, texh = size;
    GLenum format = formatofbpp(bpp);
    fittexturesize(texw, texh, mipmap, format, GL_TEXTURE_CUBE_MAP_ARB);
    // every side turned and sized before anything is made: one that cannot be refuses the cube
    for(int i = 0; i < cubesides; i++)
    {
        const cubemapside &side = cubemapsides[i];
        SDL_Surface *s = reorientimage(sides[i], side.flipx, side.flipy, side.transpose, imagediffuse);
        // Compared after turning, since a transpose swaps width and height.
        if(s && (s->w != texw || s->h != texh)) s = scaleimage(s, texw, texh);
        sides[i] = s;
        if(!s)
        {
            freesides(sides);
            if(warn) consoleprint(lineerror, "could not load texture %s", key);
            return nullptr;
        }
    }
    if(!t)
    {
        // The entry is made only once every side is ready, so a failed load leaves none behind. It
        // needs its own copy of the name, as key lives on the stack.
        char *tablekey = dupstring(key);
        t = texturetable.lookup(tablekey, true);
        t->texname = tablekey;
    }
    t->texkind = texcubemap;
    t->texclamp = clamps | clampt;
    t->texmipmap = mipmap;
    t->texbpp = bpp;
    t->imagew = t->imageh = size;
    t->texw = texw;
    t->texh = texh;
    glGenTextures(1, &t->texid);

    dynarray<unsigned char> packed;
    for(int i = 0; i < cubesides; i++)
    {
        uploadteximage(i ? 0 : t->texid, t->texw, t->texh, packedrows(sides[i], packed), t->texclamp, mipmap, format,
                       cubemapsides[i].target, compress, true);
        // packedrows may have returned this surface's own pixels, so it is freed only after the
        // upload.
        SDL_FreeSurface(sides[i]);
        sides[i] = nullptr;
    }
    return t;
}

// The null name also skips the table lookup, which would just return this same entry without
// loading anything.
bool reloadcubemap(gltexture &t) { return loadcubemap(&t, nullptr, t.texmipmap, true) != nullptr; }

gltexture *envmapfromfiles(const char *name, bool mipmap, bool warn)
{
    if(!capcubemap) return nullptr;
    fixedstring path;
    formatfixed(path, "packages/%s", name);
    normalisepath(path);
    if(strchr(path, '*')) return loadcubemap(nullptr, path, mipmap, warn);
    static const char *const patterns[] = { "%s_*.jpg", "%s_*.png" };
    for(const char *pattern : patterns)
    {
        fixedstring file;
        // "packages/env/day" is tried as "packages/env/day_*.jpg", then as .png. Warnings are off
        // for both tries, so a total failure gives the single message below.
        formatfixed(file, pattern, path);
        if(gltexture *t = loadcubemap(nullptr, file, mipmap, false)) return t;
    }
    if(warn) consoleprint(lineerror, "could not load envmap %s", name);
    return nullptr;
}

// ---------------------------------------------------------------------------
// The sky and the probes

static void deletecube(GLuint &tex)
{
    if(tex) glDeleteTextures(1, &tex);
    // Zero is what the lookups take for no texture, so a deleted name must not stay.
    tex = 0;
}

// The probes stay listed without textures, and with the sky cube gone too the lookups give 0.
void freeenvmaps()
{
    deletecube(skycubetex);
    for(envprobe &p : envprobes) deletecube(p.texture);
}

void collectenvmaps()
{
    if(!capcubemap) return;
    deletecube(skycubetex);
    // Must come before the list is emptied, as the entries hold the texture names.
    for(envprobe &p : envprobes) deletecube(p.texture);
    envprobes.shrink(0);
    // the size is the effects' setting, which goes with the capture
    skycubetex = buildskycubetex(1 << getintvar("envmapsize"));
    for(mapentity *e : mapentities())
        if(e->entkind == entenvmap) envprobes.append(probefromattrs(e->entattrs[0], e->entattrs[1], e->entpos, envmapradius));
}

GLuint buildskycubetex(int size)
{
    if(!skytextures[0]) return 0;
    for(gltexture *t : skytextures)
    {
        // The edge shrinks to the smallest of the textures' longer sides and never grows: asked
        // for 1024 with one side at 512, the cube is 512. Missing textures do not count.
        int largest = t ? (t->texw > t->texh ? t->texw : t->texh) : 0;
        if(largest > 0 && largest < size) size = largest;
    }
    GLuint tex;
    glGenTextures(1, &tex);
    dynarray<unsigned char> packed;
    for(int i = 0; i < cubesides; i++)
    {
        gltexture *t = skytextures[i];
        if(!t) t = placeholdertex;
        // With no placeholder either, the side becomes a single pixel.
        int w = t && t->texw > 0 ? t->texw : 1, h = t && t->texh > 0 ? t->texh : 1;
        SDL_Surface *s = createpicture(w, h, 3);
        const cubemapside &side = cubemapsides[i];
        if(s)
        {
            dynarray<unsigned char> readback;
            readback.ensurecapacity(w * h * 3);
            glBindTexture(GL_TEXTURE_2D, t ? t->texid : 0);
            // Rows must come back unpadded for the copy below: at width 5 a row is 15 bytes, which
            // GL's default alignment of 4 would stretch to 16.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, readback.data);
            // Copied row by row because the surface's pitch may be wider than w * 3.
            for(int y = 0; y < h; y++) memcpy((unsigned char *)s->pixels + y * s->pitch, readback.data + y * w * 3, w * 3);
            if(w != size || h != size) s = scaleimage(s, size, size);
            if(s) s = reorientimage(s, side.flipx, side.flipy, side.transpose, imagediffuse);
        }
        // the sides are loaded textures, so only memory can run out: the sky goes without its cube
        if(!s)
        {
            glDeleteTextures(1, &tex);
            return 0;
        }
        uploadteximage(tex, size, size, packedrows(s, packed), clamps | clampt, true, GL_RGB5, side.target, false, true);
        SDL_FreeSurface(s);
    }
    return tex;
}
