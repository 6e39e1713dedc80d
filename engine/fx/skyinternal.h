// What the sky and the glare units keep for themselves and their tests: the
// settings, and the arithmetic of a sky frame (which box faces, where the box
// is cut, the corners of its quads, the cloud layer's disc) apart from GL.
#pragma once
#include "engine/fx/fx.h"
#include "engine/render/render.h"

// texels x1..x2 of rows y1..y2, both ends included; empty when x1 > x2
struct texelbox
{
    int x1, y1, x2, y2;
    bool empty() const { return x1 > x2 || y1 > y2; }
};

// The glow of bright surfaces: the glare scene, blurred (glare.cpp).  On a
// software renderer the scene is read back, and the blur and the blend keep to
// where it lit something: elsewhere both would only add black.
struct glaretexture : rendertarget
{
    texelbox lit = { 0, 0, -1, -1 }; // what the glare scene lit, when litknown
    bool litknown = false;

    glaretexture() : rendertarget("glare") {}
    bool drawcontent() override;
    bool blurpassrect(int pass, int &x, int &y, int &w, int &h) override;
};

// The box of texels whose colour is not black in w x h RGBA pixels.
texelbox litbox(const unsigned char *rgba, int w, int h);
// How far a blur of this radius carries a texel: its outermost tap lies under
// two texels a step out, and filtering reaches one texel further.
inline int blurreach(int radius) { return radius > 0 ? 2 * radius + 1 : 0; }
// The rectangles (x, y, w, h) of a w x h target the blur across and then the
// blur down redraw, for the same texels as whole passes.  Down covers the lit
// box grown by the reach, and across that grown again above and below, since
// down reads that far; outside them both passes would write black.  Nothing
// lit leaves both empty.
void glareblurrects(const texelbox &lit, int reach, int w, int h, int across[4], int down[4]);
// The pixels (x, y, w, h) of a view vw x vh whose filtered lookup of a
// texw x texh target, stretched over the view, can meet the box.
void glareblendrect(const texelbox &glow, int texw, int texh, int vw, int vh, int rect[4]);

// ---------------------------------------------------------------------------
// Sky settings (sky.cpp)

extern char *skybox, *cloudbox, *cloudlayer;
extern int skyboxglare; // the glare scene draws the glowing sky (capture.cpp)
extern float spinsky, spinclouds, cloudclip, cloudscrollx, cloudscrolly, cloudscale, spincloudlayer, yawcloudlayer,
    cloudheight, cloudfade;
extern int yawsky, yawclouds, cloudsubdiv, cloudcolour, sparklyfix, showsky, clipsky, clampsky, skytexture;

// box face bits, in the side order lf, rt, ft, bk, dn, up
enum { skysidebits = 0x0F, skybottombit = 0x10, skytopbit = 0x20, skyallfaces = 0x3F, skynofloor = 2147483647 };

// the pictures of a box: "packages/<name>_<side>.jpg", else ".png", else the placeholder
void loadskytextures(const char *name, gltexture *set[6]);
// the cloud layer's picture "packages/<name>.jpg", else ".png", else the placeholder
gltexture *loadcloudoverlay(const char *name);

// The whole sky shows in the editor, from outside the world and in a mirror.
bool wholesky(bool editing, const vec3 &eye, int worldsize, bool reflecting);
// The faces of a box to draw: a spinning or turned box needs all four sides
// as soon as one of them shows.
int skyboxfaces(int facemask, bool turned);
// The height the box is cut at, 0 for none: just below the lowest sky face, or
// the plane of the water view when that lies above it within the world.
float skycutheight(int floor, bool clip, float waterz, int worldsize);
// The share of the box height cut off from below for a cut height, 0 for none.
float skycutfraction(float cutheight, float eyez, int worldsize);

// one corner of a box quad: texture s, t and position in the box's own
// coordinates, in which +z points down
struct skycorner
{
    float s, t, x, y, z;
};
// The quads of the enabled faces of a box of half size w cut by the share t
// (the bottom face only when nothing is cut), with the side each one shows;
// their count.
int skyboxquads(int w, float t, int faces, skycorner quads[6][4], int sides[6]);

// The cloud layer shows above the horizon through the top or the sides, below
// it through the sides or the bottom.
bool cloudlayershown(bool named, float height, int facemask);
// Direction i of the layer's n-sided disc: (1, 1) turned by -2 pi i / n.
void clouddirection(int i, int n, float &x, float &y);

// ---------------------------------------------------------------------------
// Glare settings and target (glare.cpp)

extern int glaresize, blurglare, blurglaresigma;
extern float glarescale;
extern glaretexture glaretarget;
