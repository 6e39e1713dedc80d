/*
 * Turns 24-bit normal maps into new uncompressed TGA images, either by inverting the green channel
 * or by blending two maps into one. The two script commands load their pictures through SDL_image,
 * refuse other depths with a message and pass the surfaces to the conversion functions. Those
 * build the complete file in a byte array, header first and then pixels from the bottom row up.
 * Only after a conversion succeeds is the array written out, so a refused input leaves the
 * destination untouched.
 */
#include "engine/render/normalmapinternal.h"
#include <SDL.h>
#include <SDL_image.h>
#include "engine/core/core.h"
#include "engine/render/texture.h"

// Writes the 18 header bytes. Width and height are stored low byte first in 16 bits, so 300
// becomes 0x2C, 0x01; callers must keep sizes within 0xFFFF. The closing zero descriptor means the
// first stored row is the bottom one, which is why the pixel loops count y downwards.
void puttgaheader(dynarray<unsigned char> &out, int w, int h)
{
    static const unsigned char start[12] = { 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    for(unsigned char b : start) out.append(b);
    out.append((unsigned char)(w & 0xFF));
    out.append((unsigned char)((w >> 8) & 0xFF));
    out.append((unsigned char)(h & 0xFF));
    out.append((unsigned char)((h >> 8) & 0xFF));
    out.append(24);
    out.append(0);
}

static bool istruecolour(const SDL_Surface *s) { return s && s->format->BitsPerPixel == 24; }

// the channels of pixel x, y as red, green, blue, whatever order the file had
static void readrgb(SDL_Surface *s, int x, int y, unsigned char rgb[3])
{
    // Valid for 24-bit surfaces only, three bytes to a pixel. Rows are stepped by pitch because
    // SDL may pad them.
    const unsigned char *p = (const unsigned char *)s->pixels + y * s->pitch + x * 3;
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
    // The bytes are assembled in the machine's own order, since the format's channel masks apply
    // to such a value.
    Uint32 v = Uint32(p[0]) << 16 | Uint32(p[1]) << 8 | Uint32(p[2]);
#else
    Uint32 v = Uint32(p[0]) | Uint32(p[1]) << 8 | Uint32(p[2]) << 16;
#endif
    SDL_GetRGB(v, s->format, &rgb[0], &rgb[1], &rgb[2]);
}

// TGA wants blue, green, red in each pixel
static void putbgr(dynarray<unsigned char> &out, unsigned char r, unsigned char g, unsigned char b)
{
    out.append(b);
    out.append(g);
    out.append(r);
}

bool flipnormalmapy(SDL_Surface *source, dynarray<unsigned char> &out)
{
    if(!istruecolour(source) || source->w > 0xFFFF || source->h > 0xFFFF) return false;
    puttgaheader(out, source->w, source->h);
    for(int y = source->h - 1; y >= 0; y--) for(int x = 0; x < source->w; x++)
    {
        unsigned char c[3];
        readrgb(source, x, y, c);
        // Inverting the byte negates the y component: 200 becomes 55.
        putbgr(out, c[0], 255 - c[1], c[2]);
    }
    return true;
}

static void normalofbytes(const unsigned char c[3], double n[3])
{
    for(int i = 0; i < 3; i++) n[i] = c[i] / 255.0 * 2 - 1;
}

// The result has the size of the second map, which must fit inside the first; the first
// contributes its top left part of that size. A false return leaves out empty.
bool mergenormalmaps(SDL_Surface *first, SDL_Surface *second, dynarray<unsigned char> &out)
{
    if(!istruecolour(first) || !istruecolour(second)) return false;
    if(second->w > first->w || second->h > first->h || second->w > 0xFFFF || second->h > 0xFFFF) return false;
    puttgaheader(out, second->w, second->h);
    for(int y = second->h - 1; y >= 0; y--) for(int x = 0; x < second->w; x++)
    {
        unsigned char ca[3], cb[3];
        readrgb(first, x, y, ca);
        readrgb(second, x, y, cb);
        double a[3], b[3], r[3];
        normalofbytes(ca, a);
        normalofbytes(cb, b);
        // The second map counts double. Two texels of 128, 128, 255 sum to about 0.012, 0.012, 3
        // and, after normalising and dropping fractions, are stored as 127, 127, 254.
        for(int i = 0; i < 3; i++) r[i] = a[i] + 2 * b[i];
        double len = sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        unsigned char o[3];
        // a + 2b is never zero: no sum of byte values reaches 382.5
        for(int i = 0; i < 3; i++) o[i] = (unsigned char)int((r[i] / len + 1) * 0.5 * 255);
        putbgr(out, o[0], o[1], o[2]);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Script commands

static SDL_Surface *loadnormalmap(fixedstring &name)
{
    // The caller's name is normalised in place, so later messages and writes use the same path.
    // The caller frees the surface, which is null when loading fails.
    normalisepath(name);
    return IMG_Load(locatefile(name, "rb"));
}

static bool refusedepth(SDL_Surface *s, const char *name)
{
    if(istruecolour(s)) return false;
    consoleprint(lineerror, "normal map %s is not a 24-bit picture", name);
    return true;
}

static void writetofile(const char *name, const dynarray<unsigned char> &bytes)
{
    filereplacement w;
    if(!openforwrite(w, name, "wb")) return;
    fwrite(bytes.data, 1, bytes.length, w.file);
    finishwrite(w, name);
}

static void flipnormalmapycmd(const char *destination, const char *source)
{
    fixedstring dst, src;
    copyfixed(dst, destination);
    copyfixed(src, source);
    SDL_Surface *s = loadnormalmap(src);
    if(!s) return;
    normalisepath(dst);
    dynarray<unsigned char> bytes;
    if(!refusedepth(s, src) && flipnormalmapy(s, bytes)) writetofile(dst, bytes);
    SDL_FreeSurface(s);
}
SCRIPTCOMMANDN("flipnormalmapy", flipnormalmapycmd, "ss");

// The merged picture replaces the second file. That is possible because both sources are in memory
// and the result is complete before the file is opened.
static void mergenormalmapscmd(const char *firstname, const char *secondname, const char *unused)
{
    fixedstring one, two;
    copyfixed(one, firstname);
    copyfixed(two, secondname);
    SDL_Surface *a = loadnormalmap(one), *b = loadnormalmap(two);
    dynarray<unsigned char> bytes;
    if(a && b && !refusedepth(a, one) && !refusedepth(b, two))
    {
        if(b->w > a->w || b->h > a->h) consoleprint(lineerror, "normal map %s is larger than %s", two, one);
        else if(mergenormalmaps(a, b, bytes)) writetofile(two, bytes);
    }
    if(a) SDL_FreeSurface(a);
    if(b) SDL_FreeSurface(b);
}
SCRIPTCOMMANDN("mergenormalmaps", mergenormalmapscmd, "sss");
