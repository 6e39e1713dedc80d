// Texture slots: the pictures, shader, shader parameters and texture-coordinate
// settings that draw one kind of surface.  World faces name slots by number;
// water, lava and glass use the slots of their material.  Pictures load on
// first use and are combined into as few GL textures as the render path allows.
#pragma once
#include "util/containers.h"
#include "util/text.h"
#include "util/geom.h"
#include "engine/render/glprobe.h"
#include "engine/render/shader.h"

struct gltexture;
struct SDL_Surface;

// picture kinds, with their letters in the texture command
enum
{
    slotdiffuse = 0, // "c"
    slotother = 1,   // "u"
    slotdecal = 2,   // "d"
    slotnormal = 3,  // "n"
    slotglow = 4,    // "g"
    slotspecular = 5, // "s"
    slotdepth = 6,   // "z"
    slotenvmap = 7,  // "e"
    slotkinds = 8
};
enum { maxworldslots = 65536, materialslotcount = 8 };

struct slotimage
{
    int kind;
    gltexture *texture;   // set when the slot loads
    fixedstring filename; // normalised, below "packages/", modifiers first
    int combinedinto;     // the image whose texture carries this picture too, -1 none

    slotimage() : kind(slotdiffuse), texture(nullptr), combinedinto(-1) { filename[0] = '\0'; }
};

struct texslot
{
    dynarray<slotimage> images; // in the order of the texture commands
    shaderentry *shader = nullptr;
    dynarray<paramvalue> params;
    float scale = 1;
    int rotation = 0;           // 0..5
    int xoffset = 0, yoffset = 0;
    float scrollx = 0, scrolly = 0; // per millisecond
    vec3 glowcolor = vec3(1, 1, 1), pulseglowcolor = vec3(0, 0, 0);
    float pulseglowspeed = 0;
    bool loaded = false;
    int imagekinds = 0;         // bit k: an image of kind k was added
    char *grassname = nullptr;  // owned
    gltexture *grasstex = nullptr, *thumbnail = nullptr;
    uint8_t glowmark = 0;       // the world pass: 1 when this frame's lit pass added the glow

    texslot() {}
    texslot(const texslot &) = delete;
    texslot &operator=(const texslot &) = delete;
    ~texslot() { delete[] grassname; }

    // back to a fresh slot
    void reset();
    bool hasimage(int kind) const { return (imagekinds >> kind) & 1; }
};

// world slots, numbered from 0 (records never move)
extern dynarray<texslot *> texslots;
extern texslot materialtexslots[materialslotcount];
extern texslot defaultslot;    // stands in while there is no world slot
extern int texslotcounter;     // slots started since the last texturereset
extern int lastslotmaterial;   // material of the last started slot, -1 a world slot
inline int texslotcount() { return texslots.length; }

// -7..-1 the material slots, 0..count-1 the world slots, else world slot 0 (or
// the default slot); with load the slot's pictures are loaded first
texslot &texslotbyindex(int index, bool load);
gltexture *slotthumbnail(texslot &slot);
void loadslot(texslot &slot, bool materialslot);
// at a GL reset: every slot forgets its textures and loads again on next use
void releaseslottextures();

// The script commands' work.
void addslotimage(const char *kind, const char *file, int rotation, int xoffset, int yoffset, float scale);
void texturereset();
void materialreset();

// The name of image i's texture with the partners the render path combines
// into it, which are marked as combined into i.
void combinedtexturename(texslot &slot, int i, bool shaderpath, fixedstring &name, dynarray<int> &partners);

// Picture combining, in place on the base (pictures of the same size).
// Fixed-function path: a 32-bit decal blended over the base; a normal map
// darkening it by its z.
void blenddecalpicture(SDL_Surface *base, const SDL_Surface *decal);
void darkenbynormalpicture(SDL_Surface *base, const SDL_Surface *normal);
// Shader paths, on a 32-bit base: a specular picture's brightness, or a depth
// picture's first byte, becomes the base's alpha.
void packalphapicture(SDL_Surface *base, const SDL_Surface *partner, bool specular);

// The texture coordinates of the corners (0,0), (1,0), (1,1), (0,1) of a slot's
// picture of w x h pixels turned by the slot's rotation 0..5 and shifted by its
// offsets; divx and divy stretch a picture that is not square.
void slotpicturecoords(int rotation, int xoffset, int yoffset, float w, float h, float divx, float divy, float tc[8]);
