// Pictures and GL textures: decoding, the modifiers in angle brackets, fitting
// to the card and upload.
#include <SDL.h>
#include <SDL_image.h>
#include <GL/glu.h>
#include "engine/render/texture.h"
#include "engine/render/glprobe.h"
#include "engine/render/combiner.h"
#include "engine/render/texslot.h"
#include "engine/render/envmap.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

// Turns picture files into GL textures and keeps them by name in texturetable. loadtextureimage
// decodes a file, brings it to a known byte layout and runs the modifiers from its name;
// registertexture then sizes the result, uploads it and fills the record. Most picture steps
// consume the surface they are given and return a replacement, or null with the input freed, so
// callers go on only with the returned pointer. At a GL reset freetextures drops the GL objects
// and the composite records; the remaining records keep their names, from which reuploadtextures
// loads them again.
INTVAR(hwtexsize, 1, 0, 0, 0);
INTVAR(hwcubetexsize, 1, 0, 0, 0);
INTVAR(hwmaxaniso, 1, 0, 0, 0);

// These only take effect at the next GL reset.  The saved configuration sets
// them at every start, before any map texture is loaded: only a change at run
// time waits for the apply dialog.
static void qualitychanged() { deferchange("texture quality", phaseconfig, 1); }
static void filteringchanged() { deferchange("texture filtering", phaseconfig, 1); }
// 0 sets no limit of its own. Otherwise it caps mipmapped uploads only, and only where it is below
// the card's limit.
INTVARF(maxtexsize, 0, 0, 4096, bitpersistent);
void var_maxtexsize() { qualitychanged(); }
// Counts halvings of each side, so 2 brings a 512 picture to 128; it applies to textures
// registered with canreduce.
INTVARF(texreduce, 0, 0, 12, bitpersistent);
void var_texreduce() { qualitychanged(); }
// The longer side from which mipmapped textures are compressed; 0 turns compression off, even
// where a modifier asks for it.
INTVARF(texcompress, 0, 1024, 4096, bitpersistent);
void var_texcompress() { qualitychanged(); }
INTVARF(trilinear, 0, 1, 1, bitpersistent);
void var_trilinear() { filteringchanged(); }
INTVARF(bilinear, 0, 1, 1, bitpersistent);
void var_bilinear() { filteringchanged(); }
INTVARF(aniso, 0, 0, 16, bitpersistent);
void var_aniso() { filteringchanged(); }
INTVARF(hwmipmap, 0, 0, 1, bitpersistent);
void var_hwmipmap() { filteringchanged(); }

// Only the address matters: it marks a picture left out on purpose, as opposed to null for a
// failure. Its format pointer is null, so it must be compared against before anything reads,
// scales or frees the surface.
static SDL_Surface skippedimagevalue;
SDL_Surface *const skippedimage = &skippedimagevalue;

// ---------------------------------------------------------------------------
// Pictures

// channel masks that put the bytes in memory in the order R, G, B, A
static void bytemasks(int bpp, Uint32 &r, Uint32 &g, Uint32 &b, Uint32 &a)
{
    r = g = b = a = 0;
    // One- and two-byte pictures have no colour masks; they are told apart by their size alone.
    if(bpp < 3) return;
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
    // Three bytes fill the low 24 bits of the value, so the masks move down by 8 and red becomes
    // 0x00FF0000.
    int shift = bpp == 4 ? 0 : 8;
    r = 0xFF000000 >> shift;
    g = 0x00FF0000 >> shift;
    b = 0x0000FF00 >> shift;
    a = bpp == 4 ? 0x000000FF : 0;
#else
    // On little-endian machines the lowest byte comes first in memory, so red has the low mask.
    r = 0x000000FF;
    g = 0x0000FF00;
    b = 0x00FF0000;
    a = bpp == 4 ? 0xFF000000 : 0;
#endif
}

// bpp counts bytes here, while formatofbpp takes bits. The sides are checked first and the product
// is formed in size_t, so a large size cannot overflow int before it is compared.
bool picturefits(int w, int h, int bpp)
{
    return w >= 1 && h >= 1 && w <= maxpicturewidth && h <= maxpictureheight && bpp >= 1 && bpp <= 4 &&
           size_t(w) * size_t(h) * size_t(bpp) <= size_t(maxpicturebytes);
}

// Null for a size that picturefits refuses or when SDL cannot make the surface. Rows may be
// padded, so users must step by pitch.
SDL_Surface *createpicture(int w, int h, int bpp)
{
    if(!picturefits(w, h, bpp)) return nullptr;
    Uint32 r, g, b, a;
    bytemasks(bpp, r, g, b, a);
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, bpp * 8, r, g, b, a);
}

// the new picture of an operation on s; null, with s freed, when it cannot be made
static SDL_Surface *pictureinplaceof(SDL_Surface *s, int w, int h, int bpp)
{
    // The new surface is made before s is freed, so on success the caller still has both and must
    // free s itself after copying.
    SDL_Surface *d = createpicture(w, h, bpp);
    if(!d) SDL_FreeSurface(s);
    return d;
}

bool writebmp(SDL_Surface *s, const char *name)
{
    filereplacement w;
    if(!openforwrite(w, name, "wb")) return false;
    // our own file under the BMP writer: its errors reach us through the stream
    SDL_RWops *rw = SDL_RWFromFP(w.file, 0);
    // The last argument frees the stream wrapper even on error, but the file was handed over
    // without auto-close, so it is still open for finishwrite or discard.
    if(!rw || SDL_SaveBMP_RW(s, rw, 1) < 0)
    {
        w.discard();
        writefailed(name);
        return false;
    }
    return finishwrite(w, name);
}

static inline unsigned char *pixelat(SDL_Surface *s, int x, int y)
{
    return (unsigned char *)s->pixels + y * s->pitch + x * s->format->BytesPerPixel;
}

static bool inbyteorder(const SDL_PixelFormat *f)
{
    // Grey and grey with alpha have no channel order to correct.
    if(f->BytesPerPixel < 3) return true;
    Uint32 r, g, b, a;
    bytemasks(f->BytesPerPixel, r, g, b, a);
    // Alpha is compared too, so a 32-bit picture without an alpha mask counts as out of order and
    // is converted.
    return f->Rmask == r && f->Gmask == g && f->Bmask == b && f->Amask == a;
}

// a palette that maps every index to the grey of that value is a luminance picture
static bool greypalette(const SDL_Palette *p)
{
    for(int i = 0; i < p->ncolors; i++)
        if(p->colors[i].r != i || p->colors[i].g != i || p->colors[i].b != i) return false;
    return true;
}

// one channel of a packed pixel, stretched to the whole byte (31 of 5 bits
// is 255, and one alpha bit is opaque), which SDL's own blit does not do
static unsigned char widenchannel(Uint32 pixel, Uint32 mask)
{
    // A missing channel counts as full; the test also keeps zero away from __builtin_ctz, whose
    // result is undefined for it.
    if(!mask) return 255;
    int shift = __builtin_ctz(mask);
    Uint32 most = mask >> shift;
    // For mask 0x7C00 the shift is 10 and the maximum 31, so a value of 16 becomes 16 * 255 / 31 =
    // 131 and 31 becomes 255.
    return (unsigned char)(((pixel & mask) >> shift) * 255 / most);
}

// RGB555 and RGB565 (with or without alpha bits), as 16-bit TGA and BMP
// files hold them, become bytes in the order R, G, B (, A)
static SDL_Surface *widenpackedcolour(SDL_Surface *s)
{
    // f belongs to s, so s may be freed only after the loop.
    const SDL_PixelFormat *f = s->format;
    SDL_Surface *d = pictureinplaceof(s, s->w, s->h, f->Amask ? 4 : 3);
    if(!d) return nullptr;
    for(int y = 0; y < s->h; y++) for(int x = 0; x < s->w; x++)
    {
        const unsigned char *p = pixelat(s, x, y);
        Uint32 pixel = *(const Uint16 *)p;
        unsigned char *dst = pixelat(d, x, y);
        dst[0] = widenchannel(pixel, f->Rmask);
        dst[1] = widenchannel(pixel, f->Gmask);
        dst[2] = widenchannel(pixel, f->Bmask);
        if(f->Amask) dst[3] = widenchannel(pixel, f->Amask);
    }
    SDL_FreeSurface(s);
    return d;
}

static bool knowndepth(int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Takes over s and returns it unchanged, a converted copy, or null with s freed. What comes out is
// grey, grey with alpha, RGB or RGBA with the bytes in that order, which formatofbpp and the
// byte-wise steps below rely on.
SDL_Surface *normalisepicture(SDL_Surface *s)
{
    int bits = s->format->BitsPerPixel;
    if(!knowndepth(bits))
    {
        SDL_FreeSurface(s);
        return nullptr;
    }
    if(bits == 8 && s->format->palette)
    {
        bool keyed = (s->flags & SDL_SRCCOLORKEY) != 0;
        // Indices of a grey palette already are the brightness, so the picture can stay at one
        // byte. With a colour key it needs an alpha channel and is expanded all the same.
        if(!keyed && greypalette(s->format->palette)) return s;
        // coloured palettes would otherwise go up as luminance of their indices
        SDL_Surface *d = pictureinplaceof(s, s->w, s->h, keyed ? 4 : 3);
        if(!d) return nullptr;
        const SDL_Palette *p = s->format->palette;
        for(int y = 0; y < s->h; y++) for(int x = 0; x < s->w; x++)
        {
            int i = *pixelat(s, x, y);
            unsigned char *dst = pixelat(d, x, y);
            // A pixel may hold an index beyond a short palette; it becomes black instead of
            // reading past the table.
            SDL_Color c = i < p->ncolors ? p->colors[i] : SDL_Color{ 0, 0, 0, 0 };
            dst[0] = c.r;
            dst[1] = c.g;
            dst[2] = c.b;
            // The key is compared as an index, not as a colour, so another entry of the same
            // colour stays opaque.
            if(keyed) dst[3] = Uint32(i) == s->format->colorkey ? 0 : 255;
        }
        SDL_FreeSurface(s);
        return d;
    }
    // 16-bit colour would go up as luminance and alpha
    if(bits == 16 && s->format->Rmask && s->format->Gmask && s->format->Bmask) return widenpackedcolour(s);
    if(inbyteorder(s->format)) return s;
    // BGR files (BMP, TGA) would come out with red and blue swapped
    SDL_Surface *d = pictureinplaceof(s, s->w, s->h, s->format->BytesPerPixel);
    if(!d) return nullptr;
    // Switches off blending for the blit; otherwise SDL would mix the picture with the empty
    // target by its alpha instead of copying the alpha across.
    SDL_SetAlpha(s, 0, 255);
    SDL_BlitSurface(s, nullptr, d, nullptr);
    SDL_FreeSurface(s);
    return d;
}

// rows without padding; points into the picture when it has none
static const unsigned char *tightrows(SDL_Surface *s, unsigned char *&copy)
{
    // The caller must delete[] copy, which is null when no copy was needed, and must keep s alive
    // while it uses the result.
    int rowbytes = s->w * s->format->BytesPerPixel;
    copy = nullptr;
    if(s->pitch == rowbytes) return (const unsigned char *)s->pixels;
    copy = new unsigned char[size_t(rowbytes) * s->h];
    for(int y = 0; y < s->h; y++) memcpy(copy + y * rowbytes, pixelat(s, 0, y), rowbytes);
    return copy;
}

static void scalepixels(GLenum format, int w, int h, const void *src, int nw, int nh, void *dst)
{
    // The buffers here have tight rows. At GL's default alignment of 4, a row of three RGB pixels
    // would be taken as 12 bytes instead of 9.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gluScaleImage(format, w, h, GL_UNSIGNED_BYTE, src, nw, nh, GL_UNSIGNED_BYTE, dst);
}

// Consumes s. Sides below 1 are raised to 1, so callers may divide sizes without checking for 0.
SDL_Surface *scaleimage(SDL_Surface *s, int w, int h)
{
    if(w < 1) w = 1;
    if(h < 1) h = 1;
    int bpp = s->format->BytesPerPixel;
    SDL_Surface *d = pictureinplaceof(s, w, h, bpp);
    if(!d) return nullptr;
    unsigned char *copy;
    const unsigned char *src = tightrows(s, copy);
    // GLU writes tight rows while the surface may pad its own: five RGB pixels are 15 bytes, but a
    // row can take 16. Hence the buffer and the copy by rows.
    unsigned char *scaled = new unsigned char[size_t(w) * h * bpp];
    scalepixels(formatofbpp(bpp * 8), s->w, s->h, src, w, h, scaled);
    for(int y = 0; y < h; y++) memcpy(pixelat(d, 0, y), scaled + y * w * bpp, w * bpp);
    delete[] scaled;
    delete[] copy;
    // Freed last, since src may point straight into its pixels.
    SDL_FreeSurface(s);
    return d;
}

// Consumes s and gives a 32-bit copy. Grey is repeated into the three colours, an existing alpha
// is kept and a missing one becomes 255.
SDL_Surface *expandtorgba(SDL_Surface *s)
{
    SDL_Surface *d = pictureinplaceof(s, s->w, s->h, 4);
    if(!d) return nullptr;
    int bpp = s->format->BytesPerPixel;
    for(int y = 0; y < s->h; y++) for(int x = 0; x < s->w; x++)
    {
        const unsigned char *src = pixelat(s, x, y);
        unsigned char *dst = pixelat(d, x, y);
        switch(bpp)
        {
            case 1: dst[0] = dst[1] = dst[2] = src[0]; dst[3] = 255; break;
            case 2: dst[0] = dst[1] = dst[2] = src[0]; dst[3] = src[1]; break;
            case 3: memcpy(dst, src, 3); dst[3] = 255; break;
            default: memcpy(dst, src, 4); break;
        }
    }
    SDL_FreeSurface(s);
    return d;
}

// Shifts the picture right and down with wrap-around. Negative shifts count as 0 and larger ones
// are reduced by the size: in a 64-wide picture, 70 acts as 6 and the pixel at 60 lands at 2.
SDL_Surface *offsetimage(SDL_Surface *s, int x, int y)
{
    if(x < 0) x = 0;
    if(y < 0) y = 0;
    x %= s->w;
    y %= s->h;
    // No shift is left, so s itself goes back, neither copied nor freed.
    if(!x && !y) return s;
    int bpp = s->format->BytesPerPixel;
    SDL_Surface *d = pictureinplaceof(s, s->w, s->h, bpp);
    if(!d) return nullptr;
    for(int sy = 0; sy < s->h; sy++) for(int sx = 0; sx < s->w; sx++)
        memcpy(pixelat(d, (sx + x) % s->w, (sy + y) % s->h), pixelat(s, sx, sy), bpp);
    SDL_FreeSurface(s);
    return d;
}

// The flips are applied to the source position first, then the transpose. In a 4 x 2 picture with
// flipx and transpose, pixel (0,0) goes to (3,0) and from there to (0,3) of the 2 x 4 result.
SDL_Surface *reorientimage(SDL_Surface *s, bool flipx, bool flipy, bool transpose, int imagekind)
{
    int bpp = s->format->BytesPerPixel, w = s->w, h = s->h;
    SDL_Surface *d = transpose ? pictureinplaceof(s, h, w, bpp) : pictureinplaceof(s, w, h, bpp);
    if(!d) return nullptr;
    for(int y = 0; y < h; y++) for(int x = 0; x < w; x++)
    {
        int tx = flipx ? w - 1 - x : x, ty = flipy ? h - 1 - y : y;
        unsigned char *dst = transpose ? pixelat(d, ty, tx) : pixelat(d, tx, ty);
        memcpy(dst, pixelat(s, x, y), bpp);
        if(imagekind == imagenormal && bpp >= 3)
        {
            // the stored vector turns with the picture
            if(flipx) dst[0] = 255 - dst[0];
            if(flipy) dst[1] = 255 - dst[1];
            // The swap follows the flips, in the same order as for the position; swapping first
            // would invert the wrong component when only one flip is set.
            if(transpose)
            {
                unsigned char t = dst[0];
                dst[0] = dst[1];
                dst[1] = t;
            }
        }
    }
    SDL_FreeSurface(s);
    return d;
}

// 1 to 3 turn clockwise by 90, 180 and 270 degrees, 4 mirrors left and right, 5 top and bottom.
// For any other number s goes back unchanged.
SDL_Surface *rotateimage(SDL_Surface *s, int n, int imagekind)
{
    // flip x, flip y, transpose
    static const bool turns[5][3] = {
        { false, true, true }, { true, true, false }, { true, false, true }, { true, false, false }, { false, true, false }
    };
    if(n < 1 || n > 5) return s;
    const bool *t = turns[n - 1];
    return reorientimage(s, t[0], t[1], t[2], imagekind);
}

// Builds a two-byte picture from two chosen bytes of each source pixel. Both positions must lie
// within the source's pixel size, which is for the caller to see to.
static SDL_Surface *luminancealpha(SDL_Surface *s, int lumbyte, int alphabyte, bool invertalpha)
{
    SDL_Surface *d = pictureinplaceof(s, s->w, s->h, 2);
    if(!d) return nullptr;
    for(int y = 0; y < s->h; y++) for(int x = 0; x < s->w; x++)
    {
        const unsigned char *src = pixelat(s, x, y);
        unsigned char *dst = pixelat(d, x, y);
        dst[0] = src[lumbyte];
        dst[1] = invertalpha ? 255 - src[alphabyte] : src[alphabyte];
    }
    SDL_FreeSurface(s);
    return d;
}

SDL_Surface *ffmaskimage(SDL_Surface *s)
{
    // The mask needs the second and third byte, which smaller pixels do not have.
    if(s->format->BytesPerPixel < 3) return s;
    return luminancealpha(s, 1, 2, false);
}

// Brightness and inverted alpha come from the same byte, so white turns fully transparent: 200
// gives brightness 200 and alpha 55.
SDL_Surface *decalimage(SDL_Surface *s) { return luminancealpha(s, 0, 0, true); }

void madimage(SDL_Surface *s, const float mul[3], const float add[3])
{
    int bpp = s->format->BytesPerPixel;
    // alpha is left alone: the second byte of luminance-alpha, the fourth of RGBA
    int channels = bpp >= 3 ? 3 : 1;
    for(int y = 0; y < s->h; y++) for(int x = 0; x < s->w; x++)
    {
        unsigned char *p = pixelat(s, x, y);
        for(int k = 0; k < channels; k++)
        {
            // clamped before the cut toward zero, so no factor overflows the conversion
            float c = p[k] * mul[k] + add[k] * 255;
            // 100 with factor 1.5 and addend 0.1 gives 175.5 and is stored as 175. The comparisons
            // also send a NaN to 0.
            p[k] = (unsigned char)(c > 0 ? (c < 255 ? int(c) : 255) : 0);
        }
    }
}

void dupchannel(SDL_Surface *s, int from, int to)
{
    int bpp = s->format->BytesPerPixel;
    // A channel the picture lacks makes this do nothing, so dup with 3 has no effect on a 24-bit
    // picture.
    if(from == to || from < 0 || to < 0 || from >= bpp || to >= bpp) return;
    for(int y = 0; y < s->h; y++) for(int x = 0; x < s->w; x++)
    {
        unsigned char *p = pixelat(s, x, y);
        p[to] = p[from];
    }
}

// Reads up to three numbers separated by slashes. A single one is spread over all three colours,
// so 0.5 means 0.5/0.5/0.5, while 1/0.5 leaves the third at 0. Null gives zeros, so a mad without
// a second argument adds nothing.
void parsecolourarg(const char *text, float colour[3])
{
    colour[0] = colour[1] = colour[2] = 0;
    if(!text) return;
    const char *p = text;
    for(int k = 0; k < 3; k++)
    {
        colour[k] = parsefloat(p);
        // Goes to the end of this number; a comma or closing bracket ends the whole argument.
        p += strcspn(p, "/,>");
        if(*p != '/')
        {
            if(k == 0) colour[1] = colour[2] = colour[0];
            return;
        }
        p++;
    }
}

// ---------------------------------------------------------------------------
// Modifiers

enum { modmad, modffcolor, modffmask, moddup, moddecal, modoffset, modrotate, modreorient, modcompress, modnoff, modnone };
// The order must match the enum, and it also settles abbreviations: d means dup and not decal, r
// means rotate, ff means ffcolor.
static const char *const modifiernames[] = { "mad", "ffcolor", "ffmask", "dup", "decal", "offset",
                                             "rotate", "reorient", "compress", "noff" };

// a shortened keyword means the first of the list that it begins
static int findmodifier(const char *keyword, int len)
{
    // With length 0 the comparison would succeed at once and make an empty keyword mean mad.
    if(len <= 0) return modnone;
    for(int i = 0; i < modnone; i++)
        if(int(strlen(modifiernames[i])) >= len && !strncmp(modifiernames[i], keyword, len)) return i;
    return modnone;
}

// Everything after the last closing bracket is the path, so <mad:0.5>a.png gives a.png. Null means
// that a bracket was opened but none closed.
const char *picturepath(const char *name)
{
    if(name[0] != '<') return name;
    const char *end = strrchr(name, '>');
    return end ? end + 1 : nullptr;
}

static int intarg(const char *arg) { return arg ? parseint(arg) : 0; }

// Runs the modifiers from left to right, each on the result of the one before, so their order
// matters. Takes over s and returns the final picture, skippedimage, or null, with the input freed
// in the last two cases. compress is only ever set here, so the caller must start it at false.
SDL_Surface *applymodifiers(const char *name, SDL_Surface *s, int imagekind, bool &compress)
{
    const char *cmds = name;
    while(cmds && *cmds == '<')
    {
        const char *cmd = cmds + 1, *end = strchr(cmd, '>');
        if(!end) break;
        // Found before the switch so that the loop can move on; without another bracket it is null
        // and ends the loop.
        cmds = strchr(cmd, '<');
        int len = int(strcspn(cmd, ":,><"));
        const char *arg1 = nullptr, *arg2 = nullptr, *arg3 = nullptr;
        const char *colon = strchr(cmd, ':');
        // strchr searches on into later modifiers. In <noff><mad:2> the first colon found lies
        // beyond noff's bracket and must not count as its argument.
        if(colon && colon < end)
        {
            arg1 = colon + 1;
            const char *comma = strchr(arg1, ',');
            if(comma && comma < end)
            {
                arg2 = comma + 1;
                comma = strchr(arg2, ',');
                if(comma && comma < end) arg3 = comma + 1;
            }
        }
        switch(findmodifier(cmd, len))
        {
            case modffcolor:
                // ffcolor is mad for the fixed-function path alone; the shader paths leave the
                // picture as it is.
                if(renderpath != pathfixed) break;
                // fall through
            case modmad:
            {
                float mul[3], add[3];
                parsecolourarg(arg1, mul);
                parsecolourarg(arg2, add);
                madimage(s, mul, add);
                break;
            }
            case modffmask:
                if(renderpath != pathfixed) break;
                // A picture of one or two bytes has no mask channels to extract, so it is skipped
                // as if masks were switched off.
                if(nomasks || s->format->BytesPerPixel <= 2)
                {
                    SDL_FreeSurface(s);
                    return skippedimage;
                }
                s = ffmaskimage(s);
                break;
            case moddup: dupchannel(s, intarg(arg1), intarg(arg2)); break;
            case moddecal:
                // Needed only where the fixed-function path lacks the combine extension; elsewhere
                // the decal keeps its own colours.
                if(renderpath == pathfixed && !capenvcombine) s = decalimage(s);
                break;
            case modoffset: s = offsetimage(s, intarg(arg1), intarg(arg2)); break;
            case modrotate: s = rotateimage(s, intarg(arg1), imagekind); break;
            case modreorient: s = reorientimage(s, intarg(arg1) > 0, intarg(arg2) > 0, intarg(arg3) > 0, imagekind); break;
            case modcompress:
            {
                compress = true;
                int factor = intarg(arg1);
                // Without S3TC the factor saves memory by shrinking instead: factor 2 makes 256 x
                // 256 into 128 x 128. Factors below 2 change nothing.
                if(!caps3tc && factor >= 2) s = scaleimage(s, s->w / factor, s->h / factor);
                break;
            }
            default: break;
        }
        // The step that failed has already freed its input, so there is nothing to release.
        if(!s) return nullptr;
    }
    return s;
}

// ---------------------------------------------------------------------------
// Formats and sizes

int formatbytes(GLenum format)
{
    switch(format)
    {
        case GL_ALPHA:
        case GL_LUMINANCE: return 1;
        case GL_LUMINANCE_ALPHA: return 2;
        case GL_RGB: return 3;
        default: return 4;
    }
}

// Takes bits per pixel, so callers that hold bytes multiply by 8. The result fits the byte order
// that normalisepicture establishes.
GLenum formatofbpp(int bpp)
{
    switch(bpp)
    {
        case 8: return GL_LUMINANCE;
        case 16: return GL_LUMINANCE_ALPHA;
        case 24: return GL_RGB;
        default: return GL_RGBA;
    }
}

static inline bool iscubetarget(GLenum target)
{
    return target == GL_TEXTURE_CUBE_MAP_ARB ||
           (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB);
}

// A power of two has a single bit, which n - 1 clears: 8 & 7 is 0, but 6 & 5 is 4.
static inline bool powerof2(int n) { return n > 0 && (n & (n - 1)) == 0; }

void fittexturesize(int &w, int &h, bool mipmap, GLenum format, GLenum target)
{
    if(mipmap) return; // the mipmap builder fits the size itself
    int limit = iscubetarget(target) ? hwcubetexsize : hwtexsize;
    if(!capnpot && (!powerof2(w) || !powerof2(h)))
    {
        int *sides[2] = { &w, &h };
        for(int *side : sides)
        {
            // Finds the next power of two at or above the side, then steps down unless the side is
            // at most 1 short of it: 127 becomes 128, 100 becomes 64. A power above the card's
            // limit is halved as well.
            int p = 1;
            while(p < *side) p *= 2;
            if(p - *side > 1 || (limit > 0 && p > limit)) p /= 2;
            *side = p < 1 ? 1 : p;
        }
    }
    if(limit <= 0) return; // not probed: no limit known
    // Both sides are halved together to keep the proportions: 4096 x 512 under a limit of 1024
    // becomes 1024 x 128.
    while(w > limit || h > limit)
    {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
}

GLenum s3tcformat(GLenum format, int w, int h, bool force)
{
    if(!caps3tc || !texcompress) return format;
    // The longer side decides, and reaching the threshold is enough. force, set by the compress
    // modifier, skips this test but not the one before it.
    if(!force && (w > h ? w : h) < texcompress) return format;
    switch(format)
    {
        case GL_RGB:
        case GL_RGB5:
        case GL_RGB8: return GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
        case GL_RGBA: return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        // Grey and alpha formats stay uncompressed.
        default: return format;
    }
}

// ---------------------------------------------------------------------------
// Upload

static GLenum pixelformat(GLenum internal, GLenum &type)
{
    // Sized and float internal formats are not valid as the layout of client memory, so the
    // matching plain layout and component type are derived here. Unsized formats such as GL_RGB
    // serve as both.
    type = GL_UNSIGNED_BYTE;
    switch(internal)
    {
        case GL_DEPTH_COMPONENT: type = GL_FLOAT; return GL_DEPTH_COMPONENT;
        case GL_RGB5:
        case GL_RGB8:
        case GL_RGB16: return GL_RGB;
        case GL_RGBA8:
        case GL_RGBA16: return GL_RGBA;
        case GL_RGBA16F_ARB:
        case GL_RGBA32F_ARB: type = GL_FLOAT; return GL_RGBA;
        case GL_RGB16F_ARB:
        case GL_RGB32F_ARB:
        case 0x8885: // the two float formats of GL_ATI_texture_float
        case 0x8886: type = GL_FLOAT; return GL_RGB;
        default: return internal;
    }
}

// With tnum 0 no texture is bound and no parameter set, so the image goes into whatever texture is
// bound at the time. Null pixels only reserve the storage of level 0.
void uploadteximage(GLuint tnum, int w, int h, const void *pixels, int clamp, bool mipmap, GLenum format, GLenum target,
                    bool compress, bool filter)
{
    bool cube = iscubetarget(target);
    // A cube map is bound as a whole, while the image goes to the single face that target names.
    GLenum bindtarget = cube ? GL_TEXTURE_CUBE_MAP_ARB : target;
    if(tnum)
    {
        glBindTexture(bindtarget, tnum);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexParameteri(bindtarget, GL_TEXTURE_WRAP_S, clamp & clamps ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        if(target != GL_TEXTURE_1D) glTexParameteri(bindtarget, GL_TEXTURE_WRAP_T, clamp & clampt ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        if(target == GL_TEXTURE_2D && capaniso)
        {
            // The smaller of the card's limit and the user's setting; 0 leaves GL's default in
            // place.
            int level = hwmaxaniso < aniso ? hwmaxaniso : aniso;
            if(level > 0) glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, level);
        }
        // filter false forces nearest sampling for magnification, and for minification only when
        // there are no mipmaps.
        GLenum mag = filter && bilinear ? GL_LINEAR : GL_NEAREST;
        GLenum min = mag;
        if(mipmap)
            min = trilinear ? (bilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR)
                            : (bilinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
        glTexParameteri(bindtarget, GL_TEXTURE_MAG_FILTER, mag);
        glTexParameteri(bindtarget, GL_TEXTURE_MIN_FILTER, min);
        // Has to be set before the image is specified, because GL builds the lower levels when
        // level 0 arrives.
        if(capgenmipmap && mipmap && pixels) glTexParameteri(bindtarget, GL_GENERATE_MIPMAP_SGIS, hwmipmap ? GL_TRUE : GL_FALSE);
    }
    GLenum type;
    GLenum layout = pixelformat(format, type);

    int limit = cube ? hwcubetexsize : hwtexsize;
    bool lowered = false;
    if(mipmap && maxtexsize && (limit <= 0 || maxtexsize < limit))
    {
        limit = maxtexsize;
        lowered = true;
    }
    unsigned char *scaled = nullptr;
    // Without mipmaps the picture must fit the card here. With them, this step only serves a user
    // limit below the card's.
    if(pixels && limit > 0 && (w > limit || h > limit) && (!mipmap || lowered))
    {
        int nw = w, nh = h;
        while(nw > limit || nh > limit)
        {
            nw = nw > 1 ? nw / 2 : 1;
            nh = nh > 1 ? nh / 2 : 1;
        }
        scaled = new unsigned char[size_t(nw) * nh * formatbytes(layout)];
        scalepixels(layout, w, h, pixels, nw, nh, scaled);
        w = nw;
        h = nh;
        pixels = scaled;
    }

    if(!mipmap || !pixels)
    {
        if(target == GL_TEXTURE_1D) glTexImage1D(target, 0, format, w, 0, layout, type, pixels);
        else glTexImage2D(target, 0, format, w, h, 0, layout, type, pixels);
    }
    else
    {
        GLenum compressed = s3tcformat(format, w, h, compress);
        if(capgenmipmap && hwmipmap)
        {
            if(target == GL_TEXTURE_1D) glTexImage1D(target, 0, compressed, w, 0, layout, type, pixels);
            else glTexImage2D(target, 0, compressed, w, h, 0, layout, type, pixels);
        }
        else
        {
            // GLU's builders return 0 on success, hence the comparisons below.
            auto build = [&](GLenum internal) {
                return target == GL_TEXTURE_1D ? gluBuild1DMipmaps(target, internal, w, layout, type, pixels)
                                               : gluBuild2DMipmaps(target, internal, w, h, layout, type, pixels);
            };
            bool failed = build(compressed) != 0;
            // A failure with the compressed format is tried once more with the plain one; if that
            // was the plain format already, a second try would be the same.
            if(failed && compressed != format) failed = build(format) != 0;
            if(failed) consoleprint(lineerror, "could not build mipmaps");
        }
    }
    delete[] scaled;
}

// ---------------------------------------------------------------------------
// Textures by name

hashmap<const char *, gltexture> texturetable(1024);
gltexture *placeholdertex = nullptr;

// Decodes one picture and applies the modifiers in its name. slotfile is relative to packages/ and
// wins over name, which is a full path. Returns null on failure or skippedimage; any other surface
// belongs to the caller. warn silences only the messages for a bad name or an unreadable file, not
// those for a bad depth or a failed step.
SDL_Surface *loadtextureimage(const char *name, const char *slotfile, int imagekind, bool warn, bool &compress)
{
    static fixedstring slotpath;
    const char *modifiers = slotfile ? slotfile : name;
    const char *file = picturepath(modifiers);
    const char *shown = slotfile ? "could not load texture packages/%s" : "could not load texture %s";
    if(!file)
    {
        if(warn) consoleprint(lineerror, shown, modifiers);
        return nullptr;
    }
    if(slotfile)
    {
        // The prefix goes before the path and not before the modifiers: <mad:2>a.png is read from
        // packages/a.png.
        formatfixed(slotpath, "packages/%s", file);
        file = normalisepath(slotpath);
    }
    // Tested before the file is opened, so a skipped picture costs no reading. It must be the
    // first modifier and written out in full.
    if(renderpath == pathfixed && !strncmp(modifiers, "<noff>", 6)) return skippedimage;
    if(warn) showprogress(0, file);
    SDL_Surface *s = IMG_Load(locatefile(file, "rb"));
    // Refused before any step allocates copies based on these sizes.
    if(s && !picturefits(s->w, s->h, s->format->BytesPerPixel))
    {
        SDL_FreeSurface(s);
        s = nullptr;
    }
    if(!s)
    {
        if(warn) consoleprint(lineerror, "could not load texture %s", file);
        return nullptr;
    }
    if(!knowndepth(s->format->BitsPerPixel))
    {
        SDL_FreeSurface(s);
        consoleprint(lineerror, "texture must be 8, 16, 24, or 32 bpp: %s", file);
        return nullptr;
    }
    // a picture that one of the steps cannot make is refused whole
    SDL_Surface *normal = normalisepicture(s);
    if(normal && modifiers[0] == '<') normal = applymodifiers(modifiers, normal, imagekind, compress);
    if(!normal) consoleprint(lineerror, "could not load texture %s", file);
    return normal;
}

gltexture *registertexture(gltexture *t, const char *name, SDL_Surface *s, int clamp, bool mipmap, bool canreduce,
                           bool composite, bool compress)
{
    // A given record is refilled under its old name. A new one gets a heap copy of the name, used
    // both as the table's key and as texname, so it must live as long as the entry.
    if(!t)
    {
        char *key = dupstring(name);
        t = texturetable.lookup(key, true);
        t->texname = key;
    }
    t->texclamp = clamp;
    t->texmipmap = mipmap;
    // The record stays without a GL texture but is found by name, so the picture is not tried
    // again at each lookup.
    if(s == skippedimage)
    {
        t->texkind = texnoimage;
        t->texw = t->texh = t->imagew = t->imageh = t->texbpp = 0;
        return t;
    }
    t->texkind = composite ? texcomposite : teximage;
    t->texbpp = s->format->BitsPerPixel;
    // imagew and imageh keep the picture's size, while texw and texh go on to be reduced and
    // fitted for upload.
    t->imagew = t->texw = s->w;
    t->imageh = t->texh = s->h;
    // Overwrites texid, so on a reload the caller must have saved or deleted the old object first.
    glGenTextures(1, &t->texid);
    if(canreduce)
        for(int i = 0; i < texreduce; i++)
        {
            if(t->texw > 1) t->texw /= 2;
            if(t->texh > 1) t->texh /= 2;
        }
    GLenum format = formatofbpp(t->texbpp);
    fittexturesize(t->texw, t->texh, mipmap, format, GL_TEXTURE_2D);
    unsigned char *copy;
    const unsigned char *pixels = tightrows(s, copy);
    unsigned char *scaled = nullptr;
    if(t->texw != s->w || t->texh != s->h)
    {
        scaled = new unsigned char[size_t(t->texw) * t->texh * formatbytes(format)];
        scalepixels(format, s->w, s->h, pixels, t->texw, t->texh, scaled);
        // From here the upload reads the scaled copy; otherwise it reads the tight rows, which may
        // lie inside s. That is why s is freed only after the upload.
        pixels = scaled;
    }
    uploadteximage(t->texid, t->texw, t->texh, pixels, clamp, mipmap, format, GL_TEXTURE_2D, compress, true);
    delete[] scaled;
    delete[] copy;
    SDL_FreeSurface(s);
    return t;
}

static gltexture *findtexture(const char *name)
{
    // The key is normalised on a copy, in the same way as when records are made, so different
    // spellings of a path meet. Nothing is loaded here.
    fixedstring key;
    copyfixed(key, name);
    return texturetable.lookup(normalisepath(key));
}

// A texture already in the table is returned as it is: clamp and mipmap count only for the call
// that loads it. A failed load is not recorded, so the next call tries the file again.
gltexture *texturebyname(const char *name, int clamp, bool mipmap, bool warn)
{
    fixedstring key;
    copyfixed(key, name);
    normalisepath(key);
    if(gltexture *t = texturetable.lookup(key)) return t;
    bool compress = false;
    SDL_Surface *s = loadtextureimage(key, nullptr, imagediffuse, warn, compress);
    if(!s) return placeholdertex;
    return registertexture(nullptr, key, s, clamp, mipmap, false, false, compress);
}

void bindtexturebyname(const char *name, int clamp)
{
    gltexture *t = texturebyname(name, clamp, true, false);
    // The placeholder itself may still be null, in which case texture 0 is bound.
    glBindTexture(GL_TEXTURE_2D, t ? t->texid : 0);
}

// loads the record's picture again into it; false when it cannot be read
static bool reloadimage(gltexture &t)
{
    if(t.texkind == texcubemap) return reloadcubemap(t);
    bool compress = false;
    SDL_Surface *s = loadtextureimage(t.texname, nullptr, imagediffuse, true, compress);
    if(!s) return false;
    // Clamping and mipmapping come from the record, so the texture returns with the settings of
    // its first load.
    registertexture(&t, t.texname, s, t.texclamp, t.texmipmap, false, false, compress);
    return true;
}

bool reuploadtexture(gltexture *t)
{
    if(!t) return false;
    // A composite's name joins several pictures and cannot be loaded as a file; its slot builds it
    // anew on next use.
    if(t->texid || t->texkind == texcomposite) return true;
    return reloadimage(*t);
}

void reuploadtextures()
{
    // collected first: a reload must not run inside the table's walk
    dynarray<gltexture *> lost;
    enumeratehashmap(texturetable, name, t, {
        if(!t.texid && t.texkind != texcomposite) lost.append(&t);
    });
    for(gltexture *t : lost) reuploadtexture(t);
}

bool reuploadtexturebyname(const char *name)
{
    gltexture *t = findtexture(name);
    return t && reuploadtexture(t);
}

static void reloadtex(const char *name)
{
    gltexture *t = findtexture(name);
    if(!t)
    {
        consoleprint(lineinfo, "texture %s is not loaded", name);
        return;
    }
    if(t->texkind == texcomposite)
    {
        consoleprint(lineinfo, "can't reload transient texture %s", name);
        return;
    }
    // Dropped before the record is copied, so that restoring the copy cannot bring back a pointer
    // to freed memory.
    delete[] t->texalphamask;
    t->texalphamask = nullptr;
    gltexture saved = *t;
    // Makes the reload create a new object while saved keeps the old one alive, so a failed reload
    // can put it back.
    t->texid = 0;
    if(!reloadimage(*t))
    {
        if(t->texid) glDeleteTextures(1, &t->texid);
        *t = saved;
        consoleprint(lineinfo, "failed to reload texture %s", name);
        return;
    }
    // the old picture's GL object would otherwise stay behind for the rest of the run
    if(saved.texid && saved.texid != t->texid) glDeleteTextures(1, &saved.texid);
}
SCRIPTCOMMAND(reloadtex, "s");

// Holds one bit per pixel, set for any alpha above 0, with each row starting on a new byte. Does
// nothing if the texture is not 32-bit or has its mask; after a failed load the mask stays null
// and a later call tries again.
void buildalphamask(gltexture &t)
{
    if(t.texbpp != 32 || t.texalphamask) return;
    bool compress = false;
    SDL_Surface *s = loadtextureimage(t.texname, nullptr, imagediffuse, false, compress);
    if(!s || s == skippedimage) return;
    // The file is read afresh, so its depth is checked again before the fourth byte is used.
    if(s->format->BytesPerPixel == 4)
    {
        // Rounded up to whole bytes: a row of 10 pixels takes 2, and pixel 9 is bit 1 of the
        // second.
        int rowbytes = (s->w + 7) / 8;
        t.texalphamask = new unsigned char[size_t(rowbytes) * s->h];
        memset(t.texalphamask, 0, size_t(rowbytes) * s->h);
        for(int y = 0; y < s->h; y++) for(int x = 0; x < s->w; x++)
            if(pixelat(s, x, y)[3]) t.texalphamask[y * rowbytes + x / 8] |= 1 << (x % 8);
    }
    SDL_FreeSurface(s);
}

void freetextures()
{
    // slots hold pointers to the composite textures dropped below
    releaseslottextures();
    freeenvmaps();
    // Names are collected during the walk and removed afterwards, so the table does not change
    // under it.
    dynarray<const char *> transient;
    enumeratehashmap(texturetable, name, t, {
        delete[] t.texalphamask;
        t.texalphamask = nullptr;
        if(t.texid) glDeleteTextures(1, &t.texid);
        t.texid = 0;
        if(t.texkind == texcomposite) transient.append(name);
    });
    for(const char *name : transient)
    {
        // The entry goes first, since the table still uses this string as its key until then;
        // after that nothing else owns it.
        texturetable.remove(name);
        delete[] name;
    }
}
