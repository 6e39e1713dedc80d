// Planar stencil shadows: without shadow maps a model with a shadow flag gets
// a dark flattened copy of itself on the floor below it, drawn once more
// through a matrix that projects along the shadow direction onto the floor
// plane.  The stencil lets every pixel darken once, and with bounddynshadows
// a pre-pass limits the shadow to where the floor is.  The frame clears the
// stencil to 0 with the depth buffer.
#include <math.h>
#include "engine/models/modelsinternal.h"
#include "engine/core/core.h"
#include "engine/shell/shell.h"
#include "engine/fx/fx.h"
#include "engine/geometry/geometry.h"
#include "engine/physics/physics.h"

vec3 planarshadowdirection(int flags, const vec3 &lightdir)
{
    vec3 L;
    if(flags & shadowbyscene)
    {
        L = shadowdir;
        return L.makeunit();
    }
    L = vec3(lightdir.x, lightdir.y, 0);
    if(L.x || L.y) L.makeunit();
    L.z = (lightdir.z * 0.5f + 1) * 1.5f;
    return L.makeunit();
}

void planarshadowmatrix(const plane &p, const vec3 &L, float m[16])
{
    const vec3 &n = p.normal;
    float k = n.dot(L), d = p.offset;
    const float cols[16] = {
        k - L.x * n.x, -L.y * n.x, -L.z * n.x, 0,
        -L.x * n.y, k - L.y * n.y, -L.z * n.y, 0,
        -L.x * n.z, -L.y * n.z, k - L.z * n.z, 0,
        -L.x * d, -L.y * d, -L.z * d, k,
    };
    for(int i = 0; i < 16; i++) m[i] = cols[i];
}

// Off-screen targets have a stencil only with a packed depth-stencil format.
bool stencilusable() { return !(capfbo && (inreflectpass || refractmode != 0) && !capdepthstencil); }

float planarshadowalpha(int anim, int basetime, float floorz)
{
    float a = dynshadow / 100.0f;
    if(waterfogpass && renderpath == pathfixed)
    {
        float depth = float(waterfog ? waterfog : 1), t = (reflectz - floorz) / depth;
        a *= 1 - fmaxf(0, fminf(1, t));
    }
    if((anim & 0xFF) == 1) a *= fmaxf(0, 1 - (gameclock - basetime) / 1000.0f);
    return a;
}

static void multplane(const vec3 &n, const vec3 &through, const vec3 &L)
{
    float m[16];
    planarshadowmatrix(plane(n.x, n.y, n.z, -n.dot(through)), L, m);
    glPushMatrix();
    glMultMatrixf(m);
}

// corner order of the faces -x, +x, -y, +y, -z, +z: 0 low, 1 high per axis
static const uint8_t boundcorners[6][4][3] = {
    { { 0, 1, 1 }, { 0, 1, 0 }, { 0, 0, 0 }, { 0, 0, 1 } }, { { 1, 1, 1 }, { 1, 0, 1 }, { 1, 0, 0 }, { 1, 1, 0 } },
    { { 1, 0, 1 }, { 0, 0, 1 }, { 0, 0, 0 }, { 1, 0, 0 } }, { { 0, 1, 0 }, { 0, 1, 1 }, { 1, 1, 1 }, { 1, 1, 0 } },
    { { 0, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, { 1, 0, 0 } }, { { 0, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 } },
};

// The volume the shadow can fall in, flattened onto a plane one unit below
// the floor: it fails the depth test exactly where visible geometry lies in
// front of that plane, and those pixels get stencil 1.
static void drawshadowbound(const vec3 &F, const vec3 &n, const vec3 &L, const vec3 &c, float r)
{
    shader::activate(stdshaders[stdnocolor]);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_ALWAYS, 1, 1);
    glStencilOp(GL_KEEP, GL_REPLACE, GL_ZERO);
    multplane(n, F - vec3(0, 0, 1), L);
    vec3 lo(c.x - 1.5f * r, c.y - 1.5f * r, F.z - 1), hi(c.x + 1.5f * r, c.y + 1.5f * r, c.z + r);
    glBegin(GL_QUADS);
    for(int k = 0; k < 3; k++)
    {
        const uint8_t(*face)[3] = boundcorners[2 * k + (L[k] > 0 ? 1 : 0)];
        for(int v = 0; v < 4; v++)
            glVertex3f(face[v][0] ? hi.x : lo.x, face[v][1] ? hi.y : lo.y, face[v][2] ? hi.z : lo.z);
        extravertcount += 4;
    }
    glEnd();
    glPopMatrix();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, refractfadepass ? GL_FALSE : GL_TRUE);
}

void drawplanarshadow(const vec3 &lightdir, model *m, int anim, const vec3 &pos, const vec3 &c, float r, float yaw,
                      float pitch, float speed, int basetime, dynent *d, int flags, modelattachment *a)
{
    vec3 n;
    float dist = floordistance(c, n, 0, c.z);
    // no floor, or one at or below height 0
    if(dist <= 0 || dist >= c.z) return;
    if(flags & cullview && refractmode < 0 && c.z - dist >= reflectz) return;
    vec3 F(c.x, c.y, c.z - dist);
    if((F - cameraent->pos).dot(n) > 0) return; // seen from below the floor
    vec3 L = planarshadowdirection(flags, lightdir);

    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_FALSE);
    bool stencil = stencilusable();
    if(stencil)
    {
        glEnable(GL_STENCIL_TEST);
        if(bounddynshadows) drawshadowbound(F, n, L, c, r);
    }
    if(waterfogpass && renderpath != pathfixed) loadfogplane(0, fmaxf(reflectz - F.z, 0.1f), false);
    glColor4f(0, 0, 0, planarshadowalpha(anim, basetime, F.z));
    if(stencil)
    {
        glStencilFunc(GL_NOTEQUAL, bounddynshadows ? 0 : 1, 1);
        glStencilOp(GL_KEEP, GL_REPLACE, GL_REPLACE);
    }
    multplane(n, F + vec3(0, 0, 0.25f), L);
    m->draw(anim | animgeomonly | animshadowblend, speed, basetime, pos, yaw, pitch, d, a, vec3(0, 0, 0), vec3(0, 0, 0));
    glPopMatrix();
    glEnable(GL_TEXTURE_2D);
    glDepthMask(GL_TRUE);
    if(stencil) glDisable(GL_STENCIL_TEST);
}
