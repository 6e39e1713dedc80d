// Passes that draw the plain triangles of the visible arrays without textures:
// the editor's wireframe outline, the shadow map's receivers and the obstacles
// of the depth effect.
#include "engine/geometry/geometryinternal.h"
#include "engine/core/core.h"
#include "engine/render/render.h"

// Draws the world's visible vertex arrays as bare positions, for passes that need their shape but
// no textures. Each pass picks its shader and GL state, then calls drawvisiblegeometry between
// begingeometrypass and endgeometrypass, with a skip test that decides which arrays take part. The
// passes undo their own polygon, blend, depth and colour mask state, because the later drawing
// shares the same GL context. The list starting at visiblehead must be built before any of them
// runs.
INTVAR(outline, 0, 0, 0xFFFFFF, 0);
INTVAR(dtoutline, 0, 1, 1, 0);

// The matrix pushed here is popped in endgeometrypass, so the two calls must stay paired. The
// remembered render offset is reset too, so that one left by an earlier pass is not taken for the
// current one.
static void begingeometrypass()
{
    glDisable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glPushMatrix();
    renderoffset = ivec3(-1, -1, -1);
}

static void endgeometrypass()
{
    glPopMatrix();
    unbindworldbuffers();
    glDisableClientState(GL_VERTEX_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

// Walks the visible list in its given order and binds a vertex buffer only when it differs from
// the last one drawn, so neighbours in the list that share a buffer bind it once. Skipped arrays
// leave the binding as it was.
template<class skipfn> static void drawvisiblegeometry(skipfn skip)
{
    uint32_t lastbuffer = 0;
    for(vertexarray *va = visiblehead; va; va = va->nextvisible)
    {
        if(skip(va)) continue;
        setrenderoffset(va, false);
        if(va->vertexbuffer != lastbuffer)
        {
            bindarraygeometry(va);
            lastbuffer = va->vertexbuffer;
        }
        drawalltriangles(va); // counts the draw call and the vertices
    }
}

bool wireoutlineskips(const vertexarray *va) { return va->batchcount == 0 || va->occlusionstate != 0; }

// occluded arrays in the shadow area still receive
bool shadowreceiverskips(const vertexarray *va)
{
    return va->batchcount == 0 || va->frustumstate >= 2 ||
           !vareceivesshadow(vec3(va->receivermin), vec3(va->receivermax));
}

// a cell touching the box only at a face still counts
bool depthfxskips(const vertexarray *va, const vec3 &bbmin, const vec3 &bbmax)
{
    if(va->batchcount == 0 || va->occlusionstate != 0) return true;
    // The cell spans cellorigin to cellorigin + cellsize on each axis, and one separated axis is
    // enough to skip it. A cell from 0 to 64 is drawn for a box that starts at 64 and skipped for
    // one that starts at 65.
    for(int d = 0; d < 3; d++)
        if(va->cellorigin[d] > bbmax[d] || bbmin[d] > va->cellorigin[d] + va->cellsize) return true;
    return false;
}

void drawwireoutline()
{
    // Zero means off, so pure black cannot be chosen as the outline colour.
    if(!outline) return;
    if(renderpath != pathfixed) shader::activate(stdshaders[stdnotexture]);
    begingeometrypass();
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // The casts keep the low eight bits of each shift: 0xFF8000 gives 255, 128, 0.
    glColor3ub(GLubyte(outline >> 16), GLubyte(outline >> 8), GLubyte(outline));
    pushdepthoffset(GL_POLYGON_OFFSET_LINE);
    if(!dtoutline) glDisable(GL_DEPTH_TEST);
    drawvisiblegeometry(wireoutlineskips);
    if(!dtoutline) glEnable(GL_DEPTH_TEST);
    popdepthoffset(GL_POLYGON_OFFSET_LINE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    endgeometrypass();
    if(renderpath != pathfixed) shader::activate(stdshaders[stddefault]);
}

void drawshadowreceivers()
{
    if(!capblendminmax) return;
    static shaderentry *receivershader = findshader("shadowmapreceiver");
    if(renderpath != pathfixed) shader::activate(receivershader);
    begingeometrypass();
    glCullFace(GL_BACK);
    glDepthMask(GL_FALSE);
    // Receivers pass where they lie behind the depth already stored, and the depth mask keeps that
    // stored depth unchanged for the arrays that follow.
    glDepthFunc(GL_GREATER);
    if(!ati_minmax_bug) glColorMask(GL_FALSE, GL_FALSE, GL_TRUE, GL_FALSE);
    glEnable(GL_BLEND);
    // With the maximum equation the largest value at a pixel wins, so the order of the arrays does
    // not matter. GL ignores the blend factors for this equation.
    pglBlendEquationEXT(GL_MAX_EXT);
    glBlendFunc(GL_ONE, GL_ONE);
    drawvisiblegeometry(shadowreceiverskips);
    glDisable(GL_BLEND);
    pglBlendEquationEXT(GL_FUNC_ADD_EXT);
    glCullFace(GL_FRONT);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    if(!ati_minmax_bug) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    endgeometrypass();
}

// Fills factors so that depth * scale + offset gives the value for each of four channels. A
// negative count spreads one depth over up to four channels, each 256 times finer than the one
// before: count -2 and range 512 give scales 1/512, 1/2, 0, 0. A positive count gives each channel
// its own start: range 100 and offset 50 give 0.01 and -0.5, so depth 80 becomes 0.3. Zero puts
// depth / range in all four, and offsets is read only for a positive count.
void depthfxparams(float range, const float *offsets, int count, float scale[4], float offset[4])
{
    for(int i = 0; i < 4; i++) scale[i] = offset[i] = 0;
    if(count < 0)
    {
        int n = count < -4 ? 4 : -count;
        scale[0] = 1 / range;
        for(int i = 1; i < n; i++) scale[i] = scale[i - 1] * 256;
    }
    else if(count > 0)
    {
        int n = count > 4 ? 4 : count;
        for(int i = 0; i < n; i++)
        {
            scale[i] = 1 / range;
            offset[i] = -offsets[i] / range;
        }
    }
    else
        for(int i = 0; i < 4; i++) scale[i] = 1 / range;
}

void drawdepthfxobstacles(const vec3 &bbmin, const vec3 &bbmax, float range, const float *offsets, int count)
{
    static shaderentry *worldshader = findshader("depthfxworld"), *splitshader = findshader("depthfxsplitworld");
    if(renderpath != pathfixed) shader::activate(count < 0 ? splitshader : worldshader);
    float scale[4], offset[4];
    depthfxparams(range, offsets, count, scale, offset);
    // The parameters follow the shader's activation and come before the first array is drawn,
    // since the draws rely on them.
    sendlocalparamv("depthscale", paramvertex, 0, scale);
    sendlocalparamv("depthoffsets", paramvertex, 1, offset);
    begingeometrypass();
    drawvisiblegeometry([&](const vertexarray *va) { return depthfxskips(va, bbmin, bbmax); });
    endgeometrypass();
    if(renderpath != pathfixed) shader::activate(stdshaders[stddefault]);
}
