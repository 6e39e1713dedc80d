// Hardware occlusion queries: two banks of records that alternate frame by
// frame, the boxes drawn for arrays believed hidden, the model renderer's
// question whether a box lies only in hidden arrays, and the GL clean-up of the
// world renderer.
#include "engine/geometry/geometryinternal.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"
#include "engine/world/world.h"
#include <limits.h>

enum { querybanksize = 2048 };

struct querybank
{
    int taken = 0, created = 0;
    queryrecord records[querybanksize];
};
static querybank querybanks[2];
static int curquerybank = 0;

// Arrays believed hidden that follow one another in the near-to-far list,
// in one block and with nothing drawn between them, share one query of a
// frame: the facing faces of every member's box between one begin and end,
// asked where the first member comes, so each box meets the depth its own
// query would have met.  Only an array whose box, alone or in a run, counted
// no sample at all last frame joins, so a still view hides the same arrays as
// queries of their own (a box showing a few samples, under the threshold,
// keeps asking alone); and a run's samples are the sum of its boxes', so a run
// under the threshold hides each member as its own query would.  A run over
// it lets every member be drawn, each then asking again on its own.  On a
// software renderer each query costs a rebuild of its fragment state and a
// command in every screen tile, so a view past a thousand hidden rooms pays
// for tens of queries instead of a thousand.
struct queryrun
{
    queryrecord *query;
    int first, count; // its members in runmembers
    bool drawn;
};
static dynarray<queryrun> runs;            // this frame's
static dynarray<vertexarray *> runmembers; // this frame's, run by run
static int openrun = -1;                   // the run the next hidden array may join
static const char runowner = 0;            // what every run's record names as its owner
// by box slot: the frame of its last box query alone, and the run it last joined with its frame
static dynarray<int> slotboxframes, slotrunframes, slotruns;
static dynarray<const queryrecord *> slotrunrecords;
static int queryframe = 0; // counts the main view's bank flips

void flipquerybanks()
{
    queryframe++;
    runs.shrink(0);
    runmembers.shrink(0);
    openrun = -1;
    curquerybank = 1 - curquerybank;
    querybank &b = querybanks[curquerybank];
    for(int i = 0; i < b.taken; i++) b.records[i].queryowner = nullptr;
    b.taken = 0;
}

queryrecord *allocquery(const void *owner)
{
    querybank &b = querybanks[curquerybank];
    if(b.taken >= b.created)
    {
        if(b.created >= querybanksize) return nullptr;
        queryrecord &fresh = b.records[b.created++];
        fresh.queryid = 0;
        if(capocclusion) pglGenQueriesARB(1, &fresh.queryid);
    }
    queryrecord *q = &b.records[b.taken++];
    q->queryowner = owner;
    q->querysamples = -1;
    return q;
}

int readquerysamples(queryrecord *q)
{
    if(q->querysamples >= 0) return q->querysamples;
    // a query that never ran counted nothing it could hide
    GLuint samples = UINT_MAX;
    if(capocclusion) pglGetQueryObjectuivARB(q->queryid, GL_QUERY_RESULT_ARB, &samples);
    q->querysamples = samples > GLuint(INT_MAX) ? INT_MAX : int(samples);
    return q->querysamples;
}

bool queryhidden(queryrecord *q, bool nowait)
{
    if(nowait && q->querysamples < 0 && capocclusion)
    {
        GLuint ready = 0;
        pglGetQueryObjectuivARB(q->queryid, GL_QUERY_RESULT_AVAILABLE_ARB, &ready);
        if(!ready) return false;
    }
    int samples = readquerysamples(q);
    int threshold = inreflectpass || refractmode != 0 ? oqreflect : oqfrags;
    return unsigned(samples) < unsigned(threshold);
}

int queriesused() { return querybanks[curquerybank].taken; }

void resetqueryowners()
{
    for(querybank &b : querybanks)
        for(int i = 0; i < b.created; i++) b.records[i].queryowner = nullptr;
}

// ---------------------------------------------------------------------------
// Query boxes

static const uint8_t queryboxcorners[6][4][3] = {
    {{0, 1, 1}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}}, // -x
    {{1, 1, 1}, {1, 0, 1}, {1, 0, 0}, {1, 1, 0}}, // +x
    {{1, 0, 1}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}}, // -y
    {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, // +y
    {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, // -z
    {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, // +z
};

// a face whose plane passes through the eye is drawn
int queryboxfaces(const ivec3 &o, const ivec3 &size, const vec3 &eye)
{
    int faces = 0;
    for(int d = 0; d < 3; d++)
    {
        if(eye[d] <= o[d]) faces |= 1 << (2 * d);
        if(eye[d] >= o[d] + size[d]) faces |= 2 << (2 * d);
    }
    return faces;
}

// the box's corner with bit d of corner set for its far side along axis d
static vec3 queryboxcorner(int corner, const ivec3 &o, const ivec3 &size, int shift, const ivec3 &offset)
{
    ivec3 rel(o.x + (corner & 1) * size.x, o.y + ((corner >> 1) & 1) * size.y, o.z + (corner >> 2) * size.z);
    rel -= offset;
    return vec3(ivec3(rel.x << shift, rel.y << shift, rel.z << shift));
}

vec3 queryboxvertex(int f, int k, const ivec3 &o, const ivec3 &size, int shift, const ivec3 &offset)
{
    const uint8_t *c = queryboxcorners[f][k];
    return queryboxcorner(c[0] | c[1] << 1 | c[2] << 2, o, size, shift, offset);
}

void drawquerybox(const ivec3 &o, const ivec3 &size, const vec3 &eye, int shift, const ivec3 &offset)
{
    int faces = queryboxfaces(o, size, eye);
    glBegin(GL_QUADS);
    for(int f = 0; f < 6; f++)
    {
        if(!(faces & (1 << f))) continue;
        for(int k = 0; k < 4; k++)
        {
            vec3 v = queryboxvertex(f, k, o, size, shift, offset);
            glVertex3f(v.x, v.y, v.z);
        }
        extravertcount += 4;
    }
    glEnd();
}

// Every array's box, its six faces of four corners in queryboxvertex order,
// relative to the array's render offset: one static buffer, made again only
// when bounds change, from which a query draws just the faces facing the eye.
static uint32_t boxbuffer = 0; // GL name with buffer objects
static dynarray<float> boxvertices;
static bool boxesstale = true;
enum : uint32_t { boxbufferbound = 0xFFFFFFFFu }; // state.curvertbuf while it is bound: no array's block

void staleallqueryboxes() { boxesstale = true; }

// every slot with no box asked alone and no run joined
static void resetslotqueries()
{
    slotboxframes.shrink(0);
    slotrunframes.shrink(0);
    slotruns.shrink(0);
    slotrunrecords.shrink(0);
    for(int i = 0; i < vertexarrays.length; i++)
    {
        slotboxframes.append(-1);
        slotrunframes.append(-1);
        slotruns.append(-1);
        slotrunrecords.append(nullptr);
    }
}

static void refreshqueryboxes()
{
    boxesstale = false;
    boxvertices.shrink(0);
    for(int i = 0; i < vertexarrays.length; i++)
    {
        vertexarray *va = vertexarrays[i];
        va->queryboxslot = i;
        ivec3 box = va->boundsmax - va->boundsmin, offset = arrayrenderoffset(va);
        for(int f = 0; f < 6; f++)
            for(int k = 0; k < 4; k++)
            {
                vec3 v = queryboxvertex(f, k, va->boundsmin, box, 3, offset);
                boxvertices.append(v.x);
                boxvertices.append(v.y);
                boxvertices.append(v.z);
            }
    }
    resetslotqueries();
    if(!capvbo) return;
    if(!boxbuffer) pglGenBuffersARB(1, &boxbuffer);
    pglBindBufferARB(GL_ARRAY_BUFFER_ARB, boxbuffer);
    pglBufferDataARB(GL_ARRAY_BUFFER_ARB, boxvertices.length * sizeof(float), boxvertices.data, GL_STATIC_DRAW_ARB);
    pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

static void freequeryboxes()
{
    if(boxbuffer && capvbo) pglDeleteBuffersARB(1, &boxbuffer);
    boxbuffer = 0;
    boxvertices.shrink(0);
    boxesstale = true;
    runs.shrink(0);
    runmembers.shrink(0);
    openrun = -1;
}

static bool slotcurrent(const vertexarray *va)
{
    return va->queryboxslot >= 0 && va->queryboxslot < vertexarrays.length && vertexarrays[va->queryboxslot] == va;
}

// the slot tables describe the array
static bool slotknown(const vertexarray *va)
{
    if(boxesstale) refreshqueryboxes();
    return slotcurrent(va) && va->queryboxslot < slotruns.length;
}

bool ownsquery(const vertexarray *va)
{
    const queryrecord *q = va->occlusionquery;
    if(!q || !q->queryowner) return false;
    if(q->queryowner == va) return true;
    // a run's record is the array's while it is of this frame or the last
    return q->queryowner == &runowner && slotknown(va) && slotrunrecords[va->queryboxslot] == q &&
           slotrunframes[va->queryboxslot] >= queryframe - 1;
}

void endqueryrun() { openrun = -1; }

bool joinqueryrun(vertexarray *va)
{
    // the last answer, read by now, of a query on its box alone or in a run: not a sample
    const queryrecord *last = va->occlusionquery;
    if(!last || last->querysamples != 0 || !slotknown(va) || !ownsquery(va)) return false;
    int slot = va->queryboxslot;
    if(last->queryowner == va && slotboxframes[slot] != queryframe - 1) return false;
    // a run's boxes are drawn in the render offset of its first
    if(openrun >= 0 && arrayrenderoffset(runmembers[runs[openrun].first]) != arrayrenderoffset(va)) openrun = -1;
    if(openrun < 0)
    {
        queryrecord *q = allocquery(&runowner);
        if(!q) return false;
        openrun = runs.length;
        runs.append({q, runmembers.length, 0, false});
    }
    queryrun &r = runs[openrun];
    runmembers.append(va);
    r.count++;
    va->occlusionquery = r.query;
    slotrunframes[slot] = queryframe;
    slotruns[slot] = openrun;
    slotrunrecords[slot] = r.query;
    return true;
}

// While only the vertex array is enabled (the depth pass before the lit one)
// boxes come from the static buffer in their array's own render offset, as
// drawing the array would set it; false where they must be drawn by hand.
static bool bindboxbuffer(worldpassstate &state, vertexarray *va)
{
    if(state.litunits) return false;
    if(boxesstale) refreshqueryboxes();
    if(!slotcurrent(va)) return false;
    if(setrenderoffset(va, false))
    {
        state.dynlightcount = 0;
        state.dynlightmask = 0;
    }
    if(state.curvertbuf != boxbufferbound)
    {
        // the corners come from the box buffer, the few indices from memory
        if(capvbo)
        {
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, boxbuffer);
            pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        }
        glVertexPointer(3, GL_FLOAT, 3 * sizeof(float), capvbo ? nullptr : boxvertices.data);
        state.curvertbuf = boxbufferbound;
    }
    return true;
}

// the box's faces facing the eye, as indices into the box buffer
static void addfacingfaces(dynarray<GLuint> &indices, const vertexarray *va, const vec3 &eye)
{
    int faces = queryboxfaces(va->boundsmin, va->boundsmax - va->boundsmin, eye);
    for(int f = 0; f < 6; f++)
    {
        if(!(faces & (1 << f))) continue;
        for(int k = 0; k < 4; k++) indices.append(GLuint(24 * va->queryboxslot + 4 * f + k));
        extravertcount += 4;
    }
}

static void drawboxbyhand(const vertexarray *va, const vec3 &eye)
{
    ivec3 box = va->boundsmax - va->boundsmin;
    if(renderoffset.x >= 0) drawquerybox(va->boundsmin, box, eye, 3, renderoffset);
    else drawquerybox(va->boundsmin, box, eye, 0, ivec3(0, 0, 0));
}

// The box's eight corners as queryboxvertex works them out, and its faces
// facing the eye as indices of them in drawboxbyhand's order.
static void addboxcorners(dynarray<float> &corners, dynarray<GLuint> &indices, const vertexarray *va, const vec3 &eye)
{
    ivec3 box = va->boundsmax - va->boundsmin;
    int faces = queryboxfaces(va->boundsmin, box, eye);
    if(!faces) return;
    bool offset = renderoffset.x >= 0;
    int shift = offset ? 3 : 0;
    ivec3 base = offset ? renderoffset : ivec3(0, 0, 0);
    GLuint first = GLuint(corners.length / 3);
    corners.ensurecapacity(corners.length + 8 * 3);
    for(int i = 0; i < 8; i++)
    {
        vec3 v = queryboxcorner(i, va->boundsmin, box, shift, base);
        for(int d = 0; d < 3; d++) corners.data[corners.length++] = v[d];
    }
    indices.ensurecapacity(indices.length + 6 * 4);
    for(int f = 0; f < 6; f++)
    {
        if(!(faces & (1 << f))) continue;
        for(int k = 0; k < 4; k++)
        {
            const uint8_t *c = queryboxcorners[f][k];
            indices.data[indices.length++] = first + GLuint(c[0] | (c[1] << 1) | (c[2] << 2));
        }
        extravertcount += 4;
    }
}

// Beside the lit pass's arrays the boxes go in one draw from memory, the
// corners alone: begin and end for each box cost a software renderer more
// than the box itself, and a corner is transformed once for all its faces.
static void drawboxcorners(const worldpassstate &state, vertexarray *const *arrays, int count, const vec3 &eye)
{
    static dynarray<float> corners;
    static dynarray<GLuint> indices;
    corners.shrink(0);
    indices.shrink(0);
    for(int i = 0; i < count; i++) addboxcorners(corners, indices, arrays[i], eye);
    if(indices.empty()) return;
    // the pop gives back the arrays' pointers, enables and buffer bindings, so the next array finds its own
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    // texture coordinates read from an array's buffer would run past it at the corners' indices
    int units[2] = {state.lightmapunit, state.diffusecoords ? state.diffuseunit : -1};
    for(int unit : units)
    {
        if(unit < 0) continue;
        if(pglClientActiveTextureARB) pglClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glDisableClientState(GL_COLOR_ARRAY);
    if(capvbo)
    {
        pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    glVertexPointer(3, GL_FLOAT, 3 * sizeof(float), corners.data);
    if(caprangeelements) pglDrawRangeElementsEXT(GL_QUADS, 0, corners.length / 3 - 1, indices.length, GL_UNSIGNED_INT, indices.data);
    else glDrawElements(GL_QUADS, indices.length, GL_UNSIGNED_INT, indices.data);
    glPopClientAttrib();
}

// the boxes of arrays of one block inside one query: the renderer pays per call, not per face
static void drawboxesinquery(worldpassstate &state, queryrecord *q, vertexarray *const *arrays, int count)
{
    if(renderpath != pathfixed) shader::activate(stdshaders[stdnocolor]);
    if(state.colormaskon)
    {
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        state.colormaskon = false;
    }
    if(state.depthmaskon)
    {
        glDepthMask(GL_FALSE);
        state.depthmaskon = false;
    }
    vec3 eye = cameraent->pos;
    if(inreflectpass) eye.z = reflectz;
    if(capocclusion) pglBeginQueryARB(GL_SAMPLES_PASSED_ARB, q->queryid);
    if(bindboxbuffer(state, arrays[0]))
    {
        static dynarray<GLuint> indices;
        indices.shrink(0);
        for(int i = 0; i < count; i++)
            if(slotcurrent(arrays[i])) addfacingfaces(indices, arrays[i], eye);
            else drawboxbyhand(arrays[i], eye);
        if(indices.length) glDrawElements(GL_QUADS, indices.length, GL_UNSIGNED_INT, indices.data);
    }
    else drawboxcorners(state, arrays, count, eye);
    if(capocclusion) pglEndQueryARB(GL_SAMPLES_PASSED_ARB);
    if(ati_oq_bug) glFlush();
}

void drawarrayquerybox(worldpassstate &state, queryrecord *q, vertexarray *va)
{
    // the main view's answer on the box alone, which may let it join a run next frame
    if(q == va->occlusionquery && slotcurrent(va) && va->queryboxslot < slotboxframes.length)
        slotboxframes[va->queryboxslot] = queryframe;
    drawboxesinquery(state, q, &va, 1);
}

void drawrunquery(worldpassstate &state, vertexarray *va)
{
    if(!slotknown(va) || slotrunframes[va->queryboxslot] != queryframe) return;
    queryrun &r = runs[slotruns[va->queryboxslot]];
    if(r.drawn) return;
    r.drawn = true;
    drawboxesinquery(state, r.query, &runmembers[r.first], r.count);
}

// ---------------------------------------------------------------------------
// Boxes hidden by the arrays around them

static const vertexarray *cubearray(const cube &c) { return c.extinfo ? c.extinfo->vertarray : nullptr; }

// culled, or occluded with the box inside what its query tested
static bool vahidesbox(const vertexarray *va, const ivec3 &o, const ivec3 &e)
{
    if(va->frustumstate > 1) return true;
    return va->occlusionstate > 1 && va->boundsmin.x <= o.x && va->boundsmin.y <= o.y && va->boundsmin.z <= o.z &&
           e.x <= va->boundsmax.x && e.y <= va->boundsmax.y && e.z <= va->boundsmax.z;
}

static int childat(const ivec3 &o, int level)
{
    return ((o.x >> level) & 1) | (((o.y >> level) & 1) << 1) | (((o.z >> level) & 1) << 2);
}

// children of side 2^level of the cube at origin
static bool boxhiddenbelow(const cube *children, const ivec3 &origin, int level, const ivec3 &o, const ivec3 &e)
{
    int half = 1 << level;
    int mask = octantmask(o, e, origin + ivec3(half, half, half));
    for(int i = 0; i < 8; i++)
    {
        if(!(mask & (1 << i))) continue;
        const cube &c = children[i];
        const vertexarray *va = cubearray(c);
        if(va && vahidesbox(va, o, e)) continue;
        if(!c.subcubes || level == 0) return false;
        if(!boxhiddenbelow(c.subcubes, childorigin(origin, i, half), level - 1, o, e)) return false;
    }
    return true;
}

bool boxhiddenbyvas(const ivec3 &o, const ivec3 &size)
{
    ivec3 e = o + size;
    // the bit test below cannot see a box wholly below the world's origin
    if(o.x < 0 || o.y < 0 || o.z < 0 || e.x > worldspan || e.y > worldspan || e.z > worldspan) return false;
    int bits = (o.x ^ e.x) | (o.y ^ e.y) | (o.z ^ e.z);
    if(bits >> worldbits) return false;
    const cube *children = octroot;
    int level = worldbits - 1;
    for(; level >= 0 && !(bits & (1 << level)); level--)
    {
        const cube &c = children[childat(o, level)];
        const vertexarray *va = cubearray(c);
        if(va && vahidesbox(va, o, e)) return true;
        if(!c.subcubes) return false;
        children = c.subcubes;
    }
    if(level < 0) return false;
    int cubemask = ~((2 << level) - 1);
    ivec3 origin(o.x & cubemask, o.y & cubemask, o.z & cubemask);
    return boxhiddenbelow(children, origin, level, o, e);
}

// ---------------------------------------------------------------------------

void freeworldrender()
{
    if(octroot) freesubtreearrays(octroot);
    visiblehead = reflectedhead = nullptr;
    for(querybank &b : querybanks)
    {
        for(int i = 0; i < b.created; i++)
        {
            queryrecord &r = b.records[i];
            if(capocclusion && r.queryid) pglDeleteQueriesARB(1, &r.queryid);
            r.queryowner = nullptr;
        }
        b.created = b.taken = 0;
    }
    freequeryboxes();
    freeworldpassgl();
}
