// What the explosion spheres share between their set-up, their drawing and
// the depth effect: the two meshes, the falloff pictures, the choice of
// shader and the per-ball arithmetic, the GL-free parts kept apart so that
// they can be checked on their own.
#pragma once
#include <stdint.h>
#include "util/geom.h"
#include "engine/render/render.h"

struct particlerec;

// Scene depth around soft particles (depthfx.cpp).
struct depthfxtexture : rendertarget
{
    depthfxtexture() : rendertarget("depthfx") {}
    const GLenum *colourformatlist() const override;
    void clearcontent() override;
    bool drawcontent() override;
    bool preparecontent() override;
    bool screensized() const override;
    bool usesrecttexture() const override;
    bool usesfiltering() const override;
    void drawdebugoverlay(int w, int h) override;
};

// Where the depth effect's colour list is entered for these settings (the
// list runs on from there to its end).
const GLenum *depthfxformatentry(bool floattex, bool fbo, bool fpdepth, bool floatbuffer, bool recttexture, bool filtering,
                                 bool precision);

enum
{
    spherevertexcount = 91, sphereindexcount = 432, // 7 rings of 13, the seam column repeated
    domevertexcount = 81, domeindexcount = 240,     // five triangles subdivided twice
    fallofftexsize = 64
};

extern int explosion2d, depthfx, depthfxblend, depthfxbias, depthfxscissor, depthfxmargin, blurdepthfx, depthfxsize;

// the depth effect's target and the balls it gathered this frame
extern depthfxtexture depthfxtarget;
extern particlerec *depthfxparts[4];
// the soft shaders can read the target this frame
bool depthfxready();
// The box's screen rectangle under the view-projection mvp; false when it
// lies off the screen.
bool projectdepthbox(const float *mvp, const vec3 &bbmin, const vec3 &bbmax, float &x1, float &y1, float &x2, float &y2);
// grows the target's scissor area and tiles by the box's rectangle
void markdepthbox(rendertarget &t, const float *mvp, const vec3 &bbmin, const vec3 &bbmax);
// the margin around count gathered balls, and the box's marks unless each ball marked its own
void finishdepthbox(rendertarget &t, const float *mvp, int count, vec3 &bbmin, vec3 &bbmax);
// a ball of radius r at o overlaps the world's geometry
bool balltouchesworld(float r, const vec3 &o);

// (x, y, z, u, v) per vertex and the triangle list of the full sphere
void buildexplosionsphere(float *verts, uint16_t *indices);
// the half sphere over +z: unit vertices never shared between triangles
void buildexplosiondome(vec3 *verts, uint16_t *indices);
// the fixed path's wobbling copy at game time clock: position, flame and falloff coordinates
void animateexplosiondome(const vec3 *dome, int clock, float *out);
// size x size alpha bytes of max(t^k, floor) over the disc (t^4 for floor 0, sqrt t otherwise)
void makefalloffpixels(uint8_t *out, int size, float floor);

// The shader of a pass: glare, soft (8-bit or high precision, rectangle or
// not) or plain, each in the dome or the sphere form.
const char *explosionshadername(bool dome, bool glare, bool soft, bool highprecision, bool rect);

// the dome is drawn on the fixed path and whenever explosion2d asks for it
bool explosionusesdome();
// the falloff pictures need a shader path or a second texture unit
inline bool explosionusesfalloff(int path, int tmus) { return path != 0 || tmus > 1; }
// binds the mesh, the shader and the falloff set-up before a batch of balls
void setupexplosiondraw();
void endexplosiondraw();
// the falloff last bound to unit 1: 0 none, 1 sharp, 2 soft
void bindfalloff(bool soft);
void drawexplosionmesh();
void releaseexplosiongl();

// ---------------------------------------------------------------------------
// One ball

struct fireballsize
{
    float t, radius, bound, final; // bound is 1.25 x radius
};
fireballsize measurefireball(const particlerec &p, int age);

// passes of a ball: two inside it in the normal view, else one
inline int fireballpasses(bool inside, bool reflecting, int refract) { return inside && !reflecting && refract == 0 ? 2 : 1; }

// colour formats that hold the depth with more than 8 bits a channel
bool depthfxhighprecision(unsigned format);

// the "depthfxselect" and "depthfxparams" of a ball; select false when it is not sent
struct depthfxballparams
{
    bool select;
    float selectv[4], params[3];
};
// slot: the ball's entry among the gathered ones, -1 when it is not one
depthfxballparams depthfxparamsfor(unsigned format, float final, int slot, const float *depths);

// The screen rectangle (-1..1) of a sphere of radius r around the eye-space
// centre e, with the vertical field of view f = 1 / tan(fovy / 2) and aspect.
void spherescissor(const vec3 &e, float r, float f, float aspect, float &x1, float &y1, float &x2, float &y2);
// the tiles of a -1..1 rectangle grown by the margin mx, my in the 32 x 32 mask
void marktilesfor(uint32_t *tiles, float x1, float y1, float x2, float y2, float mx, float my);

// What the gathering asks of the world for each ball, so that it can be fed
// from a test as well as from the frame.
struct gatherprobe
{
    virtual ~gatherprobe() {}
    virtual int visibility(float r, const vec3 &o) = 0;       // spherevisibility
    virtual bool touches(float r, const vec3 &o) = 0;         // geometry within the ball
    virtual bool onscreen(float r, const vec3 &o, float &x1, float &y1, float &x2, float &y2) = 0;
    virtual float nearestdepth(float r, const vec3 &o) = 0;   // eye depth of the point nearest the camera
    virtual void mark(float x1, float y1, float x2, float y2) {} // scissor and tiles of a taken ball
};
// The soft balls of the list (nodes linked by next at the given offset are
// walked by the caller through the callback), at most maxcount in depth order.
struct depthgather
{
    particlerec **parts;
    float *depths;
    int maxcount, count;
    vec3 bbmin, bbmax;
    bool scissorperball; // depthfxscissor 2
    bool limitsize;      // 8-bit formats: balls larger than the depth scale are left out
};
void gatherball(depthgather &g, gatherprobe &probe, particlerec *p, int age);
// keeps the parts in ascending depth, equal depths in the order met
void insertbydepth(depthgather &g, particlerec *p, float depth);
