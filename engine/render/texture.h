// Pictures and GL textures: decoding with SDL_image, the modifiers written in
// angle brackets before a file name, fitting to the card's limits and upload.
#pragma once
#include "util/containers.h"
#include "engine/render/glprobe.h"

struct SDL_Surface;

// the card's limits (set by the probe) and the user's texture settings
extern int hwtexsize, hwcubetexsize, hwmaxaniso;
extern int maxtexsize, texreduce, texcompress, trilinear, bilinear, aniso, hwmipmap;

// What the loader hands back when a modifier decided that the picture is not
// to be drawn at all; never decoded, never freed.
extern SDL_Surface *const skippedimage;

// Picture kinds of a texture slot; a normal map's vectors turn with the picture.
enum { imagediffuse = 0, imagenormal = 3 };

// Pictures are kept with their bytes in memory order R, G, B(, A) for 24 and
// 32 bits, L(, A) for 8 and 16 (bpp is in bytes).  Its sides are bounded as
// SDL's surfaces are (the row's bytes are counted in 16 bits) and its bytes by
// maxpicturebytes; null for one beyond that, or when memory runs out.
enum { maxpicturewidth = 16383, maxpictureheight = 65535, maxpicturebytes = 1 << 28 };
bool picturefits(int w, int h, int bpp);
SDL_Surface *createpicture(int w, int h, int bpp);
// Writes the picture as a BMP file by the name, as every write goes; false
// after the console line when it cannot.
bool writebmp(SDL_Surface *s, const char *name);
// Brings a decoded picture to that byte order (palettes, BGR files); the old
// one is freed when a new one is made.  Null, with the old one freed, when the
// depth is not 8, 16, 24, 32 or the new one cannot be made.
SDL_Surface *normalisepicture(SDL_Surface *s);

// Picture operations: each makes a new picture and frees the old one, except
// madimage and dupchannel, which work in place.  One that cannot make its
// picture frees the old one and gives null, and so does applymodifiers.
SDL_Surface *scaleimage(SDL_Surface *s, int w, int h); // needs a GL context (GLU)
SDL_Surface *expandtorgba(SDL_Surface *s);
SDL_Surface *offsetimage(SDL_Surface *s, int x, int y);
SDL_Surface *reorientimage(SDL_Surface *s, bool flipx, bool flipy, bool transpose, int imagekind);
SDL_Surface *rotateimage(SDL_Surface *s, int n, int imagekind);
SDL_Surface *ffmaskimage(SDL_Surface *s); // luminance from green, alpha from blue
SDL_Surface *decalimage(SDL_Surface *s);  // luminance from red, alpha its inverse
void madimage(SDL_Surface *s, const float mul[3], const float add[3]);
void dupchannel(SDL_Surface *s, int from, int to);

// One to three numbers separated by "/", one number standing for all three;
// reading stops at "," or ">".
void parsecolourarg(const char *text, float colour[3]);

// Applies the modifiers of a name such as "<mad:0.5><rotate:1>x.png" in order.
// The picture comes back changed, or skippedimage; compress is set by "compress".
SDL_Surface *applymodifiers(const char *name, SDL_Surface *s, int imagekind, bool &compress);
// the file part of a name: after the last ">" when it starts with "<"; null
// when such a name has no ">"
const char *picturepath(const char *name);

// GL formats and sizes
int formatbytes(GLenum format);
GLenum formatofbpp(int bpp);
void fittexturesize(int &w, int &h, bool mipmap, GLenum format, GLenum target);
GLenum s3tcformat(GLenum format, int w, int h, bool force);

// ---------------------------------------------------------------------------
// Textures by name

enum { texnoimage = 0, texcomposite = 1, teximage = 2, texcubemap = 3 };
enum { clamps = 1, clampt = 2 };

struct gltexture
{
    char *texname = nullptr; // normalised, modifiers included; also the table key
    int texkind = texnoimage;
    int texw = 0, texh = 0;       // as uploaded
    int imagew = 0, imageh = 0;   // as decoded
    int texbpp = 0;
    int texclamp = 0;
    bool texmipmap = false;
    GLuint texid = 0;             // 0 while released
    unsigned char *texalphamask = nullptr; // a bit a pixel where alpha is not 0 (buildalphamask)
};

// every texture of the run by normalised name; records never move
extern hashmap<const char *, gltexture> texturetable;
// the texture of "data/notexture.png", handed out for every picture that cannot be loaded
extern gltexture *placeholdertex;

// Looks the normalised name up, else loads the picture; the placeholder when
// it cannot be loaded.  A found texture comes back whatever its flags.
gltexture *texturebyname(const char *name, int clamp, bool mipmap, bool warn);
void bindtexturebyname(const char *name, int clamp);
// The picture of a name (or of a texture slot's file, under "packages/"),
// decoded and modified; skippedimage, or null after an error line.
SDL_Surface *loadtextureimage(const char *name, const char *slotfile, int imagekind, bool warn, bool &compress);
// Fills the record (a new one in the table when null) from the picture, which
// it frees.
gltexture *registertexture(gltexture *t, const char *name, SDL_Surface *s, int clamp, bool mipmap, bool canreduce,
                           bool composite, bool compress);
void uploadteximage(GLuint tnum, int w, int h, const void *pixels, int clamp, bool mipmap, GLenum format, GLenum target,
                    bool compress, bool filter);

bool reuploadtexture(gltexture *t);
void reuploadtextures();
bool reuploadtexturebyname(const char *name);
void buildalphamask(gltexture &t);
void freetextures(); // at a GL reset: GL objects and alpha masks go, composites leave the table

// Cube maps reload themselves (environment maps).
bool reloadcubemap(gltexture &t);
