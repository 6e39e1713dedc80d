// Cube maps and environment maps: cube maps from six pictures named by a
// pattern, the sky box as a cube map, and the map's environment-map probes
// (the effects capture the world into them); which cube map a point or a face
// uses.
// Without the cube-map capability none of it yields a texture.
#pragma once
#include "util/geom.h"
#include "util/containers.h"
#include "util/text.h"
#include "engine/render/glprobe.h"

struct gltexture;
struct texslot;
struct SDL_Surface;

// One side of a cube map, in the order of files, sky boxes and captures, and
// how its picture is turned before it is stored.
struct cubemapside
{
    const char *suffix;
    GLenum target;
    bool flipx, flipy, transpose;
};
enum { cubesides = 6 };
extern const cubemapside cubemapsides[cubesides];

struct envprobe
{
    int radius;      // serves points closer than this
    int size;        // side length exponent 4..9, 0 for envmapsize
    vec3 position;
    GLuint texture;  // 0 until captured
};
extern dynarray<envprobe> envprobes;
extern GLuint skycubetex;
extern int envmapradius, aaenvmap;
// the six sky-box textures in the order lf, rt, ft, bk, dn, up; null before a sky box is set
extern gltexture *skytextures[6];

// environment-map indices of surfaces: 0 none, 1 and 2 the sky, 3 + i probe i
enum { envmapnone = 0, envmapsky = 2, envmapfirstprobe = 3 };

gltexture *loadcubemap(gltexture *t, const char *name, bool mipmap, bool warn);
gltexture *envmapfromfiles(const char *name, bool mipmap, bool warn);
void collectenvmaps();
GLuint buildskycubetex(int size);
int nearestenvmap(const vec3 &pos);
int nearestenvmapforface(int orient, int x, int y, int z, int size);
GLuint envmaptexbyindex(int index);
// the slot's first environment map that has a texture, else the sky's
GLuint slotenvmaptex(texslot &slot);
// the GL reset deletes the cube textures of the sky and the probes (the
// probes stay until the rebuild collects them again)
void freeenvmaps();

// ---------------------------------------------------------------------------
// The parts free of GL

// the file of one side: the "*" of the name becomes the side's suffix; a name
// without one gives every side the same file
void cubemapsidefile(const char *name, int side, fixedstring &out);
// The six pictures of a cube map, in side order; false, with none left, when a
// side cannot be loaded or differs in pixel size from the first.
bool loadcubesides(const char *name, bool warn, SDL_Surface *sides[cubesides], bool &compress);

// a probe from an envmap entity's first two attributes
envprobe probefromattrs(int radiusattr, int sizeattr, const vec3 &pos, int defaultradius);

// the size a capture renders at and the size it stores
void envmapcapturesizes(int n, int aa, int screenw, int screenh, int hwcubesize, int maxsize, int &rendersize, int &texsize);
// the view of a cube side
void cubesideview(int side, float &yaw, float &pitch);
// whether a side's picture keeps counter-clockwise front faces
bool cubesideccw(const cubemapside &side);

// the index of the nearest probe serving the point, envmapsky when none does
int nearestprobe(const dynarray<envprobe> &probes, const vec3 &pos);
// the centre of a face of a cube (origin x, y, z, size) with that orientation
vec3 cubefacecentre(int orient, int x, int y, int z, int size);
