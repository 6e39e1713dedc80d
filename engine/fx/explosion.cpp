// The explosion meshes and their set-up before a batch of balls: a full
// sphere for the shader paths, a subdivided dome turned to the camera for the
// 2D form and the fixed path (where it also wobbles), two falloff pictures
// that round the flames off at the ball's edge, and the shader of the pass.
#include <math.h>
#include <string.h>
#include "engine/fx/explosioninternal.h"
#include "engine/fx/particlesinternal.h"
#include "engine/fx/fx.h"
#include "engine/render/render.h"
#include "engine/geometry/geometry.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

// Builds the explosion meshes and falloff pictures on first use and keeps them until
// releaseexplosiongl. A batch runs setupexplosiondraw, then for its balls bindfalloff and
// drawexplosionmesh, then endexplosiondraw. Set-up leaves the chosen mesh in current and its
// arrays bound, which the draw call relies on, and the end undoes the same GL state by testing the
// same settings, so these must not change within a batch.
INTVAR(explosion2d, 0, 0, 1, bitpersistent);

// ---------------------------------------------------------------------------
// The meshes and pictures, free of GL

void buildexplosionsphere(float *verts, uint16_t *indices)
{
    // Both angles advance by 30 degrees. The caller's arrays must hold 91 vertices of 5 floats,
    // 455 in all, and 6 x 12 x 6 = 432 indices.
    const float step = float(M_PI) / 6;
    for(int i = 0; i <= 6; i++)
        for(int j = 0; j <= 12; j++)
        {
            float phi = step * i, lambda = step * j;
            float *v = verts + 5 * (13 * i + j);
            // column 12 repeats column 0 exactly, so the seam has no crack
            float sl = j == 12 ? 0 : sinf(lambda), cl = j == 12 ? 1 : cosf(lambda);
            // Ring 0 is the pole at z = 1 and ring 6 the one at z = -1. For i = 3 and j = 3 both
            // angles are 90 degrees, giving about (-1, 0, 0) with texture coordinates 0.25, 0.5.
            v[0] = -sl * sinf(phi);
            v[1] = cl * sinf(phi);
            v[2] = cosf(phi);
            v[3] = j / 12.0f;
            v[4] = 1 - i / 6.0f;
        }
    uint16_t *out = indices;
    for(int i = 0; i < 6; i++)
        for(int n = 0; n < 12; n++)
        {
            // Odd rows run backwards so that neighbouring quads keep sharing vertices at the turn,
            // where a vertex cache can reuse them: row 0 ends on 11, 24, 12, 25 and row 1 starts
            // on 24, 37, 25, 38.
            int j = i & 1 ? 11 - n : n, k = 13 * i + j;
            const int tri[6] = { k, k + 13, k + 1, k + 1, k + 13, k + 14 };
            for(int e : tri) *out++ = uint16_t(e);
        }
}

namespace
{
    // Appends to the caller's arrays without checking their ends, so they must hold
    // domevertexcount vertices and domeindexcount indices. The counts come out as 6 + 15 + 60 = 81
    // vertices and 5 x 16 = 80 triangles.
    struct domebuild
    {
        vec3 *verts;
        uint16_t *indices;
        int nverts = 0, ntris = 0;

        int addvert(const vec3 &v)
        {
            verts[nverts] = v;
            return nverts++;
        }
        int addtri(int a, int b, int c)
        {
            uint16_t *t = indices + 3 * ntris;
            t[0] = uint16_t(a), t[1] = uint16_t(b), t[2] = uint16_t(c);
            return ntris++;
        }
        // Scaling the midpoint to unit length lifts it from the flat edge onto the sphere. Two
        // opposite points would sum to zero and have no direction; the dome's edges never span
        // that far.
        vec3 mid(int a, int b) const
        {
            vec3 m = verts[a] + verts[b];
            return m.makeunit();
        }
        // Turns one triangle into four per level: the middle one takes over the old slot and the
        // three corners are appended, all wound like the original. The last corner is handled by
        // the loop instead of a call. Depth 2 makes 16 triangles, and depth 0 changes nothing.
        void subdivide(int depth, int tri)
        {
            while(depth > 0)
            {
                uint16_t *t = indices + 3 * tri;
                int a = t[0], b = t[1], c = t[2];
                int m1 = addvert(mid(a, b)), m2 = addvert(mid(b, c)), m3 = addvert(mid(c, a));
                // The corners were copied to a, b and c first because this overwrites them.
                t[0] = uint16_t(m1), t[1] = uint16_t(m2), t[2] = uint16_t(m3);
                subdivide(depth - 1, tri);
                subdivide(depth - 1, addtri(a, m1, m3));
                subdivide(depth - 1, addtri(b, m2, m1));
                tri = addtri(c, m3, m2);
                depth--;
            }
        }
    };
}

void buildexplosiondome(vec3 *verts, uint16_t *indices)
{
    domebuild b;
    b.verts = verts;
    b.indices = indices;
    b.addvert(vec3(0, 0, 1));
    for(int i = 0; i < 5; i++)
    {
        float a = float(M_PI) * 2 * i / 5;
        b.addvert(vec3(cosf(a), sinf(a), 0));
    }
    // The remainder closes the fan: the fifth triangle is 0, 5, 1.
    for(int i = 0; i < 5; i++) b.subdivide(2, b.addtri(0, 1 + i, 1 + (i + 1) % 5));
}

void animateexplosiondome(const vec3 *dome, int clock, float *out)
{
    double g = clock;
    for(int i = 0; i < domevertexcount; i++, out += 7)
    {
        const vec3 &p = dome[i];
        // The phase depends on position and time alone, so duplicate vertices at one point move
        // together and no crack opens. The clock term repeats every 500 units, and double keeps
        // the fraction exact enough when the clock is large.
        double s = 0.002 * g + 13 * p.x + 2.3 * p.y + 7.1 * p.z;
        // A triangle wave from 1 to 1.25: a fraction of 0.75 gives 0.25 x 0.5 + 1 = 1.125. It
        // never shrinks the dome, and its peak matches the bound of 1.25 x radius in fireballsize.
        float e = float(fabs(s - floor(s) - 0.5) * 0.5 + 1);
        out[0] = p.x * e, out[1] = p.y * e, out[2] = p.z * e;
        // The flame coordinates drift with the clock, while the falloff pair below stays fixed
        // within 0..1. Both use the unit position, so the wobble does not stretch them.
        out[3] = float(0.5 * p.x + 0.0004 * g), out[4] = float(0.5 * p.y + 0.0004 * g);
        out[5] = 0.5f * p.x + 0.5f, out[6] = 0.5f * p.y + 0.5f;
    }
}

void makefalloffpixels(uint8_t *out, int size, float floor)
{
    for(int j = 0; j < size; j++)
        for(int i = 0; i < size; i++)
        {
            // size must be at least 2, or this divides by zero. The outermost pixels land exactly
            // on -1 and 1.
            float x = 2.0f * i / (size - 1) - 1, y = 2.0f * j / (size - 1) - 1;
            float t = 1 - x * x - y * y;
            if(t < 0) t = 0;
            // At t = 0.5 the sharp picture stores 0.0625 x 255, cut to 15, and the soft one 0.707
            // x 255, cut to 180. Outside the disc they hold 0 and 63.
            float v = floor > 0 ? sqrtf(t) : t * t * t * t;
            if(v < floor) v = floor;
            out[j * size + i] = uint8_t(v * 255);
        }
}

const char *explosionshadername(bool dome, bool glare, bool soft, bool highprecision, bool rect)
{
    // by [dome][glare, soft 8, soft, plain][rect]
    static const char *const names[2][4][2] = {
        { { "explosion3dglare", "explosion3dglare" }, { "explosion3dsoft8", "explosion3dsoft8rect" },
          { "explosion3dsoft", "explosion3dsoftrect" }, { "explosion3d", "explosion3d" } },
        { { "explosion2dglare", "explosion2dglare" }, { "explosion2dsoft8", "explosion2dsoft8rect" },
          { "explosion2dsoft", "explosion2dsoftrect" }, { "explosion2d", "explosion2d" } },
    };
    // Glare wins over soft. chooseshader works out the same number to index its cache, so a change
    // to the order has to be made in both places.
    int kind = glare ? 0 : (soft ? (highprecision ? 2 : 1) : 3);
    return names[dome ? 1 : 0][kind][rect ? 1 : 0];
}

bool explosionusesdome() { return renderpath == pathfixed || explosion2d; }

// ---------------------------------------------------------------------------
// GL objects

namespace
{
    // a mesh in client memory, or in two static buffers once uploaded
    struct explosionmesh
    {
        // Null once uploaded. GL then reads the same pointer as offset 0 into the bound buffer,
        // which lets the set-up and the draw call serve both cases without a branch.
        float *verts = nullptr;
        uint16_t *indices = nullptr;
        GLuint vbuf = 0, ibuf = 0;
        int nverts = 0, nindices = 0;
        bool built = false;
    };
}

static explosionmesh sphere, dome;
static vec3 *domeshape = nullptr;       // the dome's unit vertices, kept for the animation
static float *animdome = nullptr;       // the fixed path's wobbling copy
static GLuint animbuf = 0;
static int animclock = -1;
static GLuint falloffsharp = 0, falloffsoft = 0;
static int lastfalloff = 0;
static const explosionmesh *current = nullptr;

static GLuint makefallofftexture(float floor)
{
    uint8_t pixels[fallofftexsize * fallofftexsize];
    makefalloffpixels(pixels, fallofftexsize, floor);
    GLuint t;
    glGenTextures(1, &t);
    uploadteximage(t, fallofftexsize, fallofftexsize, pixels, clamps | clampt, true, GL_ALPHA, GL_TEXTURE_2D, false, true);
    return t;
}

// Leaves the new buffer bound to target; set-up binds what it needs afterwards and
// endexplosiondraw unbinds.
static GLuint staticbuffer(GLenum target, const void *data, int bytes)
{
    GLuint b;
    pglGenBuffersARB(1, &b);
    pglBindBufferARB(target, b);
    pglBufferDataARB(target, bytes, data, GL_STATIC_DRAW_ARB);
    return b;
}

static void buildsphere()
{
    sphere.nverts = spherevertexcount;
    sphere.nindices = sphereindexcount;
    sphere.verts = new float[spherevertexcount * 5];
    sphere.indices = new uint16_t[sphereindexcount];
    buildexplosionsphere(sphere.verts, sphere.indices);
    if(capvbo)
    {
        sphere.vbuf = staticbuffer(GL_ARRAY_BUFFER_ARB, sphere.verts, spherevertexcount * 5 * sizeof(float));
        sphere.ibuf = staticbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, sphere.indices, sphereindexcount * sizeof(uint16_t));
        delete[] sphere.verts;
        delete[] sphere.indices;
        sphere.verts = nullptr;
        sphere.indices = nullptr;
    }
    sphere.built = true;
}

static void builddome(bool animated)
{
    dome.nverts = domevertexcount;
    dome.nindices = domeindexcount;
    domeshape = new vec3[domevertexcount];
    dome.indices = new uint16_t[domeindexcount];
    buildexplosiondome(domeshape, dome.indices);
    dome.verts = new float[domevertexcount * 3];
    // Relies on vec3 being three packed floats.
    memcpy(dome.verts, domeshape, domevertexcount * sizeof(vec3));
    if(capvbo)
    {
        dome.ibuf = staticbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, dome.indices, domeindexcount * sizeof(uint16_t));
        delete[] dome.indices;
        dome.indices = nullptr;
        // the fixed path animates a copy, so only the shader paths keep the dome in a buffer
        if(!animated)
        {
            dome.vbuf = staticbuffer(GL_ARRAY_BUFFER_ARB, dome.verts, domevertexcount * 3 * sizeof(float));
            delete[] dome.verts;
            dome.verts = nullptr;
        }
    }
    dome.built = true;
}

static void animatedome()
{
    if(!animdome) animdome = new float[domevertexcount * 7];
    if(capvbo && !animbuf) pglGenBuffersARB(1, &animbuf);
    // Needed even when the copy is current, because the pointers set afterwards refer to whichever
    // buffer is bound.
    if(capvbo) pglBindBufferARB(GL_ARRAY_BUFFER_ARB, animbuf);
    // Batches at the same gameclock share one animation and one upload.
    if(animclock == gameclock) return;
    animclock = gameclock;
    animateexplosiondome(domeshape, gameclock, animdome);
    if(capvbo) pglBufferDataARB(GL_ARRAY_BUFFER_ARB, domevertexcount * 7 * sizeof(float), animdome, GL_STREAM_DRAW_ARB);
}

// GL keeps separate active units for textures and for client arrays; both move together here so
// that an enable and a coordinate pointer reach the same unit.
static void selectunit(int unit)
{
    pglActiveTextureARB(GL_TEXTURE0_ARB + unit);
    pglClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

// the shader of this pass; a soft one reads the depth target on unit 2
static void chooseshader()
{
    static shaderentry *shaders[2][4][2];
    static bool looked[2][4][2];
    bool d = explosion2d != 0;
    // Glare, reflection and refraction passes stay hard even when the depth target is ready.
    bool soft = !inglarepass && !inreflectpass && refractmode == 0 && depthfxready();
    bool high = soft && depthfxhighprecision(depthfxtarget.colourformat);
    bool rect = soft && depthfxtarget.target == GL_TEXTURE_RECTANGLE_ARB;
    int kind = inglarepass ? 0 : (soft ? (high ? 2 : 1) : 3);
    shaderentry *&s = shaders[d][kind][rect];
    // A shader that was not found is remembered too, since the null entry alone would not show
    // that the search had been made. In that case the shader already active stays in use.
    if(!looked[d][kind][rect])
    {
        s = findshader(explosionshadername(d, inglarepass, soft, high, rect));
        looked[d][kind][rect] = true;
    }
    if(s) shader::activate(s);
    if(!soft) return;
    const rendertarget &t = depthfxtarget;
    // A rectangle texture is addressed in texels, others by fraction: a view 128 wide in a texture
    // 256 wide sends 64 or 0.25.
    if(rect) sendlocalparam("depthfxview", paramvertex, 6, 0.5f * t.vieww, 0.5f * t.viewh, 0, 0);
    else sendlocalparam("depthfxview", paramvertex, 6, 0.5f * t.vieww / t.texturew, 0.5f * t.viewh / t.textureh, 0, 0);
    pglActiveTextureARB(GL_TEXTURE2_ARB);
    glBindTexture(t.target, t.rendertex);
    pglActiveTextureARB(GL_TEXTURE0_ARB);
}

void setupexplosiondraw()
{
    bool fixed = renderpath == pathfixed;
    if(explosionusesfalloff(renderpath, maxtmus))
    {
        if(!falloffsharp) falloffsharp = makefallofftexture(0);
        if(!falloffsoft) falloffsoft = makefallofftexture(0.25f);
        // Makes the first bindfalloff of the batch bind again, as other drawing may have changed
        // unit 1 since.
        lastfalloff = 0;
    }
    if(!fixed) chooseshader();
    if(!explosionusesdome())
    {
        if(!sphere.built) buildsphere();
        current = &sphere;
        if(capvbo)
        {
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, sphere.vbuf);
            pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, sphere.ibuf);
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, 5 * sizeof(float), sphere.verts);
        // The coordinates follow the three position floats, 12 bytes into each vertex.
        glTexCoordPointer(2, GL_FLOAT, 5 * sizeof(float), (const GLvoid *)(uintptr_t(sphere.verts) + 3 * sizeof(float)));
        return;
    }
    if(!dome.built) builddome(fixed);
    current = &dome;
    if(capvbo) pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, dome.ibuf);
    glEnableClientState(GL_VERTEX_ARRAY);
    // The shader dome sends positions only and leaves the coordinate array off; endexplosiondraw
    // tests explosion2d for the same reason.
    if(!fixed)
    {
        if(capvbo) pglBindBufferARB(GL_ARRAY_BUFFER_ARB, dome.vbuf);
        glVertexPointer(3, GL_FLOAT, 3 * sizeof(float), dome.verts);
        return;
    }
    animatedome();
    // offsets into the stream buffer, or into the copy without buffers
    uintptr_t base = capvbo ? 0 : uintptr_t(animdome);
    glVertexPointer(3, GL_FLOAT, 7 * sizeof(float), (const GLvoid *)base);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 7 * sizeof(float), (const GLvoid *)(base + 3 * sizeof(float)));
    // With a single unit only the flame coordinates are used, and bindfalloff does nothing.
    if(maxtmus <= 1) return;
    configuretmu(0, "C * T", "= Ca");
    selectunit(1);
    glEnable(GL_TEXTURE_2D);
    configuretmu(1, "P * Ta x 4", "Pa * Ta x 4");
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Floats 5 and 6 of each vertex address the falloff picture that bindfalloff puts on unit 1.
    glTexCoordPointer(2, GL_FLOAT, 7 * sizeof(float), (const GLvoid *)(base + 5 * sizeof(float)));
    selectunit(0);
}

void bindfalloff(bool soft)
{
    if(!explosionusesfalloff(renderpath, maxtmus)) return;
    int want = soft ? 2 : 1;
    if(want == lastfalloff) return;
    pglActiveTextureARB(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D, soft ? falloffsoft : falloffsharp);
    pglActiveTextureARB(GL_TEXTURE0_ARB);
    lastfalloff = want;
}

// Needs a preceding setupexplosiondraw, since current is null before the first one and after a
// release. The vertex statistic counts indices, so shared vertices are counted repeatedly.
void drawexplosionmesh()
{
    const explosionmesh &m = *current;
    const GLvoid *idx = m.indices;
    if(caprangeelements) pglDrawRangeElementsEXT(GL_TRIANGLES, 0, m.nverts - 1, m.nindices, GL_UNSIGNED_SHORT, idx);
    else glDrawElements(GL_TRIANGLES, m.nindices, GL_UNSIGNED_SHORT, idx);
    extravertcount += m.nindices;
    drawcallcount++;
}

void endexplosiondraw()
{
    glDisableClientState(GL_VERTEX_ARRAY);
    if(renderpath != pathfixed)
    {
        if(!explosion2d) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        if(waterfogpass) loadfogplane(1, reflectz, false);
    }
    else
    {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        if(maxtmus > 1)
        {
            cleartmu(0);
            selectunit(1);
            glDisable(GL_TEXTURE_2D);
            cleartmu(1);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            selectunit(0);
        }
    }
    // With a buffer still bound, later drawing from client memory would have its addresses taken
    // as offsets.
    if(capvbo)
    {
        pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    if(renderpath != pathfixed && particleshader) shader::activate(particleshader);
}

static void freemesh(explosionmesh &m)
{
    if(m.vbuf) pglDeleteBuffersARB(1, &m.vbuf);
    if(m.ibuf) pglDeleteBuffersARB(1, &m.ibuf);
    delete[] m.verts;
    delete[] m.indices;
    // Also clears built, so the next set-up makes the mesh again.
    m = explosionmesh();
}

void releaseexplosiongl()
{
    if(falloffsharp) glDeleteTextures(1, &falloffsharp);
    if(falloffsoft) glDeleteTextures(1, &falloffsoft);
    falloffsharp = falloffsoft = 0;
    lastfalloff = 0;
    freemesh(sphere);
    freemesh(dome);
    delete[] domeshape;
    domeshape = nullptr;
    if(animbuf) pglDeleteBuffersARB(1, &animbuf);
    animbuf = 0;
    delete[] animdome;
    animdome = nullptr;
    // Without this a release and a new set-up at the same gameclock would leave animatedome early,
    // with the new copy never filled.
    animclock = -1;
    current = nullptr;
}
