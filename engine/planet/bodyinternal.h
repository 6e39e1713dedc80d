// One planet: a sphere of six cube-face terrain quadtrees shaped by its
// factories, under an optional atmosphere drawn by the scattering programs
// or by two sky shells coloured on the CPU, with one texture atlas holding a
// colour and a normal tile for every terrain node.  The planet lives in its
// own frame (scale, orientation, position); nodes and factories read its
// settings and its per-frame camera state through their pointer to it.
#pragma once
#include <list>
#include <vector>
#include "engine/planet/factoriesinternal.h"
#include "engine/planet/terraininternal.h"

// The atlas: 60 x 60 tiles of 17 x 17 texels in one 1024 x 1024 RGB texture.
// Tiles are handed out from a stack, the most recently freed one first.
struct tileatlas
{
    texobject texture;
    int size = 1024, tile = tilesize, channels = 3;
    unsigned int format = 0x1907 /* GL_RGB */, type = 0x1401 /* GL_UNSIGNED_BYTE */;
    int perrow = 60, count = 3600, used = 0;
    int *freetiles = nullptr; // count entries
    imagebuffer image;

    tileatlas() {}
    ~tileatlas() { release(); }
    tileatlas(const tileatlas &) = delete;
    tileatlas &operator=(const tileatlas &) = delete;

    // every tile free again, a new stack of 0 .. count - 1
    void reset();
    // the next free tile, or count when none is left
    int alloc();
    bool hasroom(int tiles) const { return freetiles && count - used >= tiles; }
    void free(int t);
    // nodetile into tile t of the texture
    void upload(int t);
    // the free stack, the texture and the image
    void release();
};

// The constants of the CPU sky shells' scattering.  The inner shell lies at
// the ground's radius and the outer one at the top of the atmosphere; a
// shell vertex carries the light the air scatters towards the camera on the
// way to it, weighted by its opacity already, and the opacity as alpha, so
// what lies behind shows through as much as the air lets it.
struct cpuscattering
{
    float innerradius = 0, outerradius = 0;
    spheremesh inner, outer;
    vec3 lightdir;
    int samples = 4;
    float kr4pi = 0, km4pi = 0, scale = 0;
    float wavelength4[3] = {0, 0, 0};
    float rayleighdepth = 0.25f, miedepth = 0.1f;
    imagebuffer opticaldepth; // 128 x 128 RGBA floats
    vec3 lastlight;           // the planet-space light the constants were made for
    bool ready = false;
    // the opacity of the air straight down from the top to the ground, which
    // the shells' plain colours are drawn with
    float plainopacity = 0;
    float shellopacity = -1;  // the opacity of the plain colours the shells hold; -1 scattered ones
    vec3 scatteredcamera;     // where the camera was when the shells were scattered
    bool scattered = false;
};

enum
{
    progbump = 0,
    progbumpgroundfromspace,
    progbumpgroundfromatmo,
    progskyfromspace,
    progskyfromatmosphere,
    planetprograms
};

// what a frame of drawing reached
struct planetdrawstats
{
    int deepest = 0, leaves = 0, triangles = 0, unused = 0;
};

// The vertices of all the terrain nodes of a planet in one buffer, a slot of
// 81 for each node, and the list of the triangles a frame draws from it:
// one drawing for the whole terrain, whose list is made again only after
// the trees or their culling changed.
struct terrainbuffer
{
    GLBufferObject buffer;
    int capacity = 0;                   // slots
    std::vector<int> freeslots;         // the most recently freed last
    std::vector<terrainnode *> owners;  // by slot
    std::vector<uint32_t> indices;      // the frame's triangles, three a triangle
    planetdrawstats stats;              // what the list reaches
    bool stale = true;                  // the list must be made again

    terrainbuffer() {}
    terrainbuffer(const terrainbuffer &) = delete;
    terrainbuffer &operator=(const terrainbuffer &) = delete;

    // a slot for the node's vertices, the buffer grown when all are taken
    int take(terrainnode *node);
    void give(int slot);
    void upload(int slot, const planetvertex *vertices);
    // the buffer current and the vertex arrays pointing into it
    void bind() const;
    void release();
};

class planetbody
{
public:
    float scale = 1;
    float orientation[4] = {0, 0, 0, 1}; // x, y, z, w
    vec3 position;
    std::list<TRefHolder<CPlanetaryFactory>> factories;
    glslprogram programs[planetprograms];
    float radius = 0, frustumradius = 0, maxheight = 0;
    // the band of distances from the centre the factories can give the
    // ground, and the sphere the level of detail places quadrant centres on:
    // the file's, raised to the highest ground so the relief lies inside it
    float lowestground = 0, highestground = 0, cullradius = 0;
    float atmosphereradius = 0;
    float wavelength[3] = {0.65f, 0.57f, 0.475f};
    float esun = 0, kr = 0, km = 0, g = 0;
    terrainnode *roots[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    uint8_t faceorder[6] = {0, 1, 2, 3, 4, 5};
    tileatlas atlas;
    float lodexponent = 0, lodfactor = 0;
    int nodescreated = 0, nodelimit = 50;
    float camu = 0, camv = 0;
    float cameradistance = 0;
    uint8_t cameraface = 0;
    vec3 light, camera, cameraworld;
    float cameraorientation[4] = {0, 0, 0, 1};
    float horizon = 0;
    // the farthest the camera can see any ground: over the lowest ground to
    // the highest; 0 culls nothing
    float sightdistance = 0;
    float frustum[6][4] = {};
    planetdrawstats stats;
    terrainbuffer terrain;
    bool drawtextured = false; // the atlas is on while the terrain draws
    cpuscattering scatter;
    unsigned int skylist = 0;  // the display list of the scattering sky's sphere

    planetbody() {}
    // a planet is never copied once it is made: a copy starts empty
    planetbody(const planetbody &) {}
    planetbody &operator=(const planetbody &) = delete;
    ~planetbody();

    // from the planet's keys under the map's current prefix
    void init(propertymap &props);
    void update(const float light[3], const float camera[3], const float turn[4], float lodexponent,
                float lodfactor);
    // the horizon and the sight distance from the camera distance
    void sethorizon();
    void draw(const planetshading &shading);
    void clear();
    float altitude(const vec3 &world) const;

    // the model matrix, 16 floats in GL's column order
    void modelmatrix(float m[16]) const;
    // a world point in the planet's frame
    vec3 toplanet(const vec3 &world) const;
    // the program the ground or the sky is drawn with, by camera distance
    int groundprogram() const;
    int skyprogram() const;

    void setscattering(glslprogram &program);
    void initscattering();
    void scattervertex(spherevertex &v) const;
    // whether no ground can lie between the camera and the point
    bool insight(const float point[3]) const;
    // every shell vertex in sight scattered, the others clear
    void scattershells();
    // the shells' own colours at an opacity (1 gives the colours as they are)
    void plainshells(float opacity);

private:
    void readsettings(propertymap &props);
    void makefactories(propertymap &props);
    void measurerelief();
    void makeroots();
    void sortfaces();
    void drawterrain();
    void drawsky();
    void drawatmosphere(bool shaderpath, const planetshading &shading);
};

struct planetbodies
{
    std::vector<planetbody> bodies;
};

// the table of optical depths along rays through the atmosphere: rows by the
// ray's cosine to the vertical, columns by the start height
void opticaldepthtable(imagebuffer &image, float innerradius, float outerradius, float rayleighdepth,
                       float miedepth);
// the four channels of the table at a height and a cosine, blended
void opticaldepthat(const imagebuffer &table, float innerradius, float scale, float height, float cosine,
                    float out[4]);
void phasetable(imagebuffer &image, float intensity, float rayleigh, float mie, float g);
// a scattered colour as a byte: 1 and above give 255
unsigned char scatterbyte(float c);
