// Decals: scorch marks, blood and bullet holes laid onto the world's faces.
// Each kind keeps a ring of decals and a ring of the triangles cut for them,
// both allocated once; a new decal takes the place of the oldest when either
// ring is full, expiry only moves ring indices, and fading rewrites only the
// decals near the two ends of the ring.  The cutting itself is decalcut.cpp.
#include <math.h>
#include <string.h>
#include "engine/fx/fx.h"
#include "engine/fx/decalsinternal.h"
#include "engine/world/world.h"
#include "engine/render/render.h"
#include "engine/geometry/geometry.h"
#include "engine/physics/physics.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

// Manages the life of decals, from allocating their rings to drawing them. spawndecal fills in a
// group's working fields, lets gathercubes append triangles, and records the vertex range as a new
// entry. drawdecals then expires, recolours and renders each group in that order. Entries and
// vertices are both queued oldest first, and each entry's range begins where the one before it
// ended, so moving the first indices forward is enough to discard old decals.
INTVARF(maxdecaltris, 1, 1024, 16384, bitpersistent);
INTVAR(decalfade, 1000, 10000, 60000, bitpersistent);
INTVAR(dbgdec, 0, 0, 1, 0);
INTVAR(decals, 0, 1, 1, bitpersistent);
INTVAR(maxdecaldistance, 1, 512, 10000, bitpersistent);

// The position in this table is the type number that spawndecal takes.
decalgroup decalgroups[decaltypes] = {
    decalgroup("packages/particles/scorch.png", decalrandomrotation, 500, 1000, -1),
    decalgroup("packages/particles/blood.png", decalrandomquarter | decalrandomrotation | decalinverse, 0, 1000, -1),
    decalgroup("<decal>packages/particles/bullet.png", decaloverbright, 0, 1000, -1),
};

// ---------------------------------------------------------------------------
// The rings

void decalgroup::freerings()
{
    delete[] entries;
    delete[] vertices;
    entries = nullptr;
    vertices = nullptr;
    // Capacities are cleared along with the pointers, so empty() works out zero free vertices and
    // drawdecals skips the group.
    entrycap = vertexcap = 0;
    empty();
}

void decalgroup::allocrings(int maxtris)
{
    freerings();
    entrycap = maxtris;
    entries = new decalentry[entrycap];
    // One spare triangle keeps a full ring from looking empty, as equal first and end indices mean
    // empty. A limit of 1024 gives 3075 vertices, of which 3072 can be used.
    vertexcap = 3 * maxtris + 3;
    vertices = new decalvertex[vertexcap];
    empty();
}

void decalgroup::empty()
{
    firstentry = endentry = firstvertex = endvertex = startvertex = 0;
    freevertices = vertexcap > 3 ? vertexcap - 3 : 0;
}

// Returns the number of vertices released, or -1 when no finished decal is left. The decal being
// cut has no entry yet, so it cannot be discarded here.
int decalgroup::freeoldest()
{
    if(firstentry == endentry) return -1;
    const decalentry &e = entries[firstentry];
    firstentry = nextentry(firstentry);
    int count = ringspan(e.firstvertex, e.endvertex);
    firstvertex = e.endvertex;
    if(firstvertex == endvertex)
    {
        // the ring is empty again: it restarts at 0, and so does the decal being cut,
        // which has written nothing yet (its vertices begin at endvertex)
        firstvertex = endvertex = startvertex = 0;
    }
    freevertices += count;
    return count;
}

void allocdecalrings()
{
    for(decalgroup &g : decalgroups) g.allocrings(maxdecaltris);
}

// Without a window (a setting read before the video starts, a dedicated
// server) there is nothing to upload the pictures to: start-up loads them.
void loaddecals()
{
    allocdecalrings();
    if(!videosurface) return;
    for(decalgroup &g : decalgroups) g.imagetex = texturebyname(g.imagename, 0, true, true);
}

// Changing the limit reallocates the rings, which removes every decal in the world.
void var_maxdecaltris() { loaddecals(); }

void removealldecals()
{
    for(decalgroup &g : decalgroups) g.empty();
}

// ---------------------------------------------------------------------------
// Making one

vec3 decaltangent(const vec3 &normal)
{
    // Reorders the normal's components to get a different direction, then removes the part along
    // the normal, which must have unit length. Normal (0, 0, 1) gives (1, 0, 0). The result is not
    // normalised; spawndecal does that.
    vec3 t(normal.z, -normal.x, normal.y);
    t -= normal * t.dot(normal);
    // normals along (1, 1, -1) map onto themselves above; x serves them instead
    if(t.squaredlength() < 1e-6f) t = vec3(1, 0, 0) - normal * normal.x;
    return t;
}

void spawndecal(int type, const vec3 &centre, const vec3 &surface, float radius, const uint8_t colour[3], int info)
{
    if(!decals || type < 0 || type >= decaltypes) return;
    // Distance is measured to the decal's near edge, so a large mark may have its centre beyond
    // the limit.
    if(cameraent && cameraent->pos.distanceto(centre) - radius > maxdecaldistance) return;
    decalgroup &g = decalgroups[type];
    int r = int(ceilf(radius));
    g.boxorigin = ivec3(centre) - ivec3(r, r, r);
    g.boxsize = ivec3(2 * r, 2 * r, 2 * r);
    memcpy(g.colour, colour, 3);
    g.centre = centre;
    g.radius = radius;
    g.normal = surface;

    vec3 t = decaltangent(surface);
    if(g.flags & decalrandomrotation) t.rotateabout(randomint(360) * 0.017453292f, surface);
    g.tangent = t.makeunit();
    g.bitangent = g.tangent.cross(g.normal);
    if(g.flags & decalrandomquarter)
    {
        // The two low bits of info pick the quarter of the picture: 2 gives offsets (0, 0.5) and 3
        // gives (0.5, 0.5).
        g.offsetu = (info & 1) * 0.5f;
        g.offsetv = ((info >> 1) & 1) * 0.5f;
    }

    // Marks where this decal begins, and must be set before cutting: freeoldest may move both ends
    // back to 0 during the walk, and the count below depends on them matching.
    g.startvertex = g.endvertex;
    g.gathercubes(octroot, ivec3(0, 0, 0), worldspan / 2, nullptr, 0);
    int added = g.ringspan(g.startvertex, g.endvertex);
    if(dbgdec)
        consoleprint(linedebug, "tris = %d, verts = %d, total tris = %d", added / 3, added,
                     (g.vertexcap - g.freevertices - 3) / 3);
    if(!added) return;

    int next = g.nextentry(g.endentry);
    // One entry slot stays unused so that a full ring differs from an empty one; the oldest decal
    // gives way when the next slot would reach it.
    if(next == g.firstentry && next != g.endentry) g.freeoldest();
    decalentry &e = g.entries[g.endentry];
    e.birth = gameclock;
    memcpy(e.colour, colour, 3);
    // Sixteen bits are enough: the largest maxdecaltris, 16384, makes a ring of 49155 vertices.
    e.firstvertex = uint16_t(g.startvertex);
    e.endvertex = uint16_t(g.endvertex);
    g.endentry = next;
}

// ---------------------------------------------------------------------------
// Expiry and fading

void decalgroup::expire(int life)
{
    // With the clock at 20000, a life of 10000 and a fadeout of 1000, decals born at 9000 or
    // earlier are gone.
    int threshold = gameclock - life - fadeout;
    while(firstentry != endentry && entries[firstentry].birth <= threshold) firstentry = nextentry(firstentry);
    if(firstentry == endentry) firstvertex = endvertex = 0;
    else firstvertex = entries[firstentry].firstvertex;
    // Recomputes the free room from the indices, less the spare triangle: capacity 3075, first 300
    // and end 900 leave 2472.
    freevertices = endvertex < firstvertex ? firstvertex - endvertex - 3 : firstvertex + vertexcap - endvertex - 3;
}

void decalgroup::colourentry(const decalentry &e, int strength)
{
    uint8_t c[4] = {e.colour[0], e.colour[1], e.colour[2], uint8_t(strength)};
    if(flags & decaloverbright)
    {
        // with a combiner or a shader the picture fades toward the neutral grey
        uint8_t grey = renderpath != pathfixed || capenvcombine ? 128 : uint8_t(strength);
        c[0] = c[1] = c[2] = grey;
    }
    else if(flags & (decalinverse | decaladdinverse))
        for(int k = 0; k < 3; k++) c[k] = uint8_t(e.colour[k] * strength / 256);
    for(int v = e.firstvertex; v != e.endvertex; v = v + 1 >= vertexcap ? 0 : v + 1) memcpy(vertices[v].colour, c, 4);
}

static int strengthof(int part, int whole)
{
    // Half way gives 128, and a full part gives 256, which is capped at 255 to fit a byte. whole
    // must not be 0; fade() checks that first.
    int f = part * 256 / whole;
    return f < 0 ? 0 : (f > 255 ? 255 : f);
}

void decalgroup::fade(int life)
{
    if(fadein > 0)
        for(int i = endentry; i != firstentry;)
        {
            i = (i > 0 ? i : entrycap) - 1;
            const decalentry &e = entries[i];
            int age = gameclock - e.birth;
            if(age >= fadein) break;
            colourentry(e, strengthof(age, fadein));
        }
    if(fadeout > 0)
        for(int i = firstentry; i != endentry; i = nextentry(i))
        {
            const decalentry &e = entries[i];
            // Time left until removal: birth 9500, life 10000 and fadeout 1000 at clock 20000
            // leave 500, or strength 128.
            int left = e.birth + life + fadeout - gameclock;
            if(left >= fadeout) break;
            colourentry(e, strengthof(left, fadeout));
        }
}

// ---------------------------------------------------------------------------
// Drawing

void decalgroup::render()
{
    if(firstvertex == endvertex) return;
    bool overbright = (flags & decaloverbright) != 0;
    bool neutralfog = overbright && (renderpath != pathfixed || capenvcombine);
    bool fogswap = (flags & (decalinverse | decaloverbright | decaladdinverse)) != 0;
    GLfloat savedfog[4];
    if(fogswap)
    {
        // fog must leave the world under the mark as it is: black adds nothing,
        // grey doubles to one
        glGetFloatv(GL_FOG_COLOR, savedfog);
        GLfloat f = neutralfog ? 0.5f : 0.0f, fogcolour[4] = {f, f, f, 1};
        glFogfv(GL_FOG_COLOR, fogcolour);
    }
    bool combined = false;
    if(overbright && renderpath != pathfixed)
    {
        static shaderentry *overbrightshader = findshader("overbrightdecal");
        // This blend yields twice the product of picture and world, so mid grey leaves the world
        // unchanged.
        glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
        shader::activate(overbrightshader);
    }
    else if(overbright && capenvcombine)
    {
        glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
        configuretmu(0, "T , C @ Ca", nullptr);
        combined = true;
    }
    else if(overbright) glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
    else
    {
        // The world is multiplied by one minus the picture, so black leaves no mark; that is why
        // fading darkens the colour.
        if(flags & decalinverse) glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
        else if(flags & decaladdinverse) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
        else glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if(stdshaders[stdfogged]) shader::activate(stdshaders[stdfogged]);
    }

    glBindTexture(GL_TEXTURE_2D, imagetex ? imagetex->texid : 0);
    glVertexPointer(3, GL_FLOAT, sizeof(decalvertex), &vertices->pos);
    glTexCoordPointer(2, GL_FLOAT, sizeof(decalvertex), &vertices->u);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(decalvertex), vertices->colour);
    int drawn;
    // When the live range wraps past the end of the ring, it takes two draws: the tail first, then
    // the part from 0.
    if(endvertex < firstvertex)
    {
        glDrawArrays(GL_TRIANGLES, firstvertex, vertexcap - firstvertex);
        glDrawArrays(GL_TRIANGLES, 0, endvertex);
        drawn = vertexcap - firstvertex + endvertex;
        drawcallcount += 2;
    }
    else
    {
        glDrawArrays(GL_TRIANGLES, firstvertex, endvertex - firstvertex);
        drawn = endvertex - firstvertex;
        drawcallcount++;
    }
    extravavertcount += drawn;

    if(combined) cleartmu(0);
    if(fogswap) glFogfv(GL_FOG_COLOR, savedfog);
}

static void begindecalstate()
{
    // Marks lie in the same plane as the faces beneath them, so a depth offset keeps the two from
    // flickering, and depth writes are off because decals only tint what is there.
    pushdepthoffset(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // the rings are client memory
    if(capvbo) pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
}

static void enddecalstate()
{
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    popdepthoffset(GL_POLYGON_OFFSET_FILL);
}

void drawdecals(int update)
{
    // Passing 0 draws without ageing anything, as the water views do, so extra passes in a frame
    // do not repeat the expiry work.
    if(update)
        for(decalgroup &g : decalgroups)
        {
            if(!g.vertexcap) continue;
            // A negative lifetime means the group follows the decalfade setting.
            int life = g.lifetime < 0 ? decalfade : g.lifetime;
            g.expire(life);
            g.fade(life);
        }
    // Tested after the update, so existing decals still age and expire while drawing is switched
    // off.
    if(!decals) return;
    bool begun = false;
    for(decalgroup &g : decalgroups)
    {
        if(!g.hasdecals()) continue;
        if(!begun) begindecalstate();
        begun = true;
        g.render();
    }
    if(begun) enddecalstate();
}
