// Texture batches of the world pass: the batches of all arrays of a pass in one
// list sorted by vertex buffer, lights, shader and textures, equal batches of
// different arrays merged into groups, and the drawing of that list with each
// state change made once.
#include "engine/geometry/geometryinternal.h"
#include "engine/core/core.h"
#include "engine/shell/shell.h"
#include "engine/render/render.h"

// Collects the batches of a pass into one list sorted by the state they need, then draws it so
// that a change of buffer, lighting, shader or texture is made only between batches that differ in
// it. queuebatches inserts an array's batches and chains equal ones into groups; drawbatchlist
// walks the groups, binds what differs and hands their index ranges to the draw calls, then
// empties the list. The worldpassstate mirrors what GL holds, so a GL change made here has to be
// recorded there too. On the fixed path preparediffusecoords can store diffuse coordinates in the
// vertices, which saves setting planes for those ranges.
dynarray<batchentry> batchentries;
// Index of the list's first entry, -1 when it is empty. Links are indices, not pointers, because
// batchentries may move its storage as it grows.
int firstbatch = -1;

// tangent and binormal by texture rotation and orientation axis
const float texaxes[6][3][2][3] = {
    { { { 0, 1, 0 }, { 0, 0, -1 } }, { { 1, 0, 0 }, { 0, 0, -1 } }, { { 1, 0, 0 }, { 0, 1, 0 } } },
    { { { 0, 0, -1 }, { 0, -1, 0 } }, { { 0, 0, -1 }, { -1, 0, 0 } }, { { 0, 1, 0 }, { -1, 0, 0 } } },
    { { { 0, -1, 0 }, { 0, 0, 1 } }, { { -1, 0, 0 }, { 0, 0, 1 } }, { { -1, 0, 0 }, { 0, -1, 0 } } },
    { { { 0, 0, 1 }, { 0, 1, 0 } }, { { 0, 0, 1 }, { 1, 0, 0 } }, { { 0, -1, 0 }, { 1, 0, 0 } } },
    { { { 0, -1, 0 }, { 0, 0, -1 } }, { { -1, 0, 0 }, { 0, 0, -1 } }, { { -1, 0, 0 }, { 0, 1, 0 } } },
    { { { 0, 1, 0 }, { 0, 0, 1 } }, { { 1, 0, 0 }, { 0, 0, 1 } }, { { 1, 0, 0 }, { 0, -1, 0 } } },
};

static bool shaderpath() { return renderpath != pathfixed; }

shaderentry *slotworldshader(const texslot &slot) { return slot.shader ? slot.shader : stdshaders[stdworld]; }

// ---------------------------------------------------------------------------
// The sorted list

template<class T> static int order(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The keys run in order of precedence: a difference in an early one splits the list before any
// later one is looked at. A result of 0 means that both batches can be drawn under one set of
// bindings, which is what lets queuebatches group them.
static int compareentries(const batchentry &a, const batchentry &b)
{
    if(int c = order(a.entryarray->vertexbuffer, b.entryarray->vertexbuffer)) return c;
    if(int c = order(a.entryarray->dynlightmask, b.entryarray->dynlightmask)) return c;
    if(shaderpath())
    {
        // Compared as integers, since the order of unrelated pointers is not defined by the
        // language. The order itself means nothing; it only brings equal shaders together.
        if(int c = order(uintptr_t(a.entryslot->shader), uintptr_t(b.entryslot->shader))) return c;
        if(int c = order(a.entryslot->params.length, b.entryslot->params.length)) return c;
    }
    if(int c = order(a.entrybatch->slotindex, b.entrybatch->slotindex)) return c;
    if(int c = order(a.entrybatch->lightmapid, b.entrybatch->lightmapid)) return c;
    return order(a.entrybatch->envmapid, b.entrybatch->envmapid);
}

void resetbatchlist()
{
    batchentries.shrink(0);
    firstbatch = -1;
}

// Merges count batches of va into the sorted list; a null first stands for all of the array's
// batches and overrides count and indexpos. The entries keep pointers to the batches and the
// array, so both must stay in place until the list is drawn or reset.
void queuebatches(vertexarray *va, const texbatch *first, int count, intptr_t indexpos)
{
    if(!first)
    {
        first = va->batches;
        count = va->batchcount;
        indexpos = va->indexdata;
    }
    // Into an empty list the batches are linked one after another without a comparison, which
    // relies on their already being sorted. It is read once, before the loop sets firstbatch.
    bool wasempty = firstbatch < 0;
    // an array's batches come in the list's order: each walk goes on from where the last one stopped
    int prev = -1, cur = firstbatch;
    for(int i = 0; i < count; i++)
    {
        const texbatch &b = first[i];
        int n = batchentries.length;
        // This reference is good only until the next append, which may move the entries; later
        // steps go through the index n instead.
        batchentry &e = batchentries.appendnew();
        e.entrybatch = &b;
        e.entryslot = &texslotbyindex(b.slotindex, true);
        e.entryindices = indexpos;
        e.entryarray = va;
        e.entrynext = -1;
        e.entrygroupnext = -1;
        // Indices take two bytes and listends[5] is the batch's whole index count: with 36 indices
        // the next batch starts 72 bytes on. This has to happen before the branches below, which
        // leave the iteration early.
        indexpos += 2 * b.listends[5];
        if(wasempty)
        {
            if(prev >= 0) batchentries[prev].entrynext = n;
            else firstbatch = n;
            prev = n;
            continue;
        }
        // Starts at 1 so that an empty rest of the list, where nothing is compared, is not taken
        // for an equal entry.
        int c = 1;
        while(cur >= 0 && (c = compareentries(batchentries[n], batchentries[cur])) > 0)
        {
            prev = cur;
            cur = batchentries[cur].entrynext;
        }
        if(cur >= 0 && c == 0)
        {
            batchentry &head = batchentries[cur];
            if(head.entrygroupnext < 0)
            {
                // the newcomer takes the lone entry's place and leads the group
                batchentries[n].entrynext = head.entrynext;
                // Only the leader stays in the main list, so the old entry gives up its entrynext
                // and is reached through the group chain alone. With A queued first, then equal B
                // and C, the chain reads B, A, C.
                batchentries[n].entrygroupnext = cur;
                head.entrynext = -1;
                if(prev >= 0) batchentries[prev].entrynext = n;
                else firstbatch = n;
                cur = n;
            }
            else
            {
                // A group that exists already keeps its leader and the newcomer goes to the tail,
                // so the main list needs no relinking.
                int g = cur;
                while(batchentries[g].entrygroupnext >= 0) g = batchentries[g].entrygroupnext;
                batchentries[g].entrygroupnext = n;
            }
            continue;
        }
        batchentries[n].entrynext = cur;
        if(prev >= 0) batchentries[prev].entrynext = n;
        else firstbatch = n;
        // The next batch is compared with this one first, so an equal one joins it; prev still
        // points at the entry before it.
        cur = n;
    }
}

// ---------------------------------------------------------------------------
// Drawing the list

struct batchrange
{
    // Byte position of the first index, passed to GL as a pointer. low and high are the smallest
    // and largest vertex index in the range, which the ranged draw call requires as true bounds.
    intptr_t indices;
    uint16_t count, low, high;
    bool coords; // the diffuse coordinates come from the vertices
};
// by shadow group (0 unshadowed, 1 facing the shadow-map light) and orientation axis
static dynarray<batchrange> rangelists[2][3];

// binds on the unit unless it holds the texture already; true when it bound
static bool bindunittexture(worldpassstate &state, int unit, GLenum target, GLuint id)
{
    // slots with more pictures than units: the rest have nowhere to go
    if(unit < 0 || unit >= 8 || state.unittextures[unit] == id) return false;
    // The unit stays active after a bind, so callers must go back to the diffuse unit before they
    // set planes or texture generation, which act on the active unit.
    activeunit(unit);
    glBindTexture(target, id);
    state.unittextures[unit] = id;
    return true;
}

static GLuint lightmaptexture(int index)
{
    // An index outside the list gives texture 0, which unbinds the unit instead of leaving the
    // previous batch's lightmap on it.
    return index >= 0 && index < lightmapgltextures.length ? lightmapgltextures[index].glid : 0;
}

static gltexture *firsttexture(const texslot &slot)
{
    gltexture *t = slot.images.length ? slot.images[0].texture : nullptr;
    return t ? t : placeholdertex;
}

// True when both slots yield the same texgen parameters, so that drawbatchlist may keep the planes
// it has set. The picture size counts as well, because the parameters divide by it. Slots without
// pictures never match.
static bool samemapping(const texslot &a, const texslot &b)
{
    if(!a.images.length || !b.images.length) return false;
    const gltexture *ta = firsttexture(a), *tb = firsttexture(b);
    if(!ta || !tb || ta->imagew != tb->imagew || ta->imageh != tb->imageh) return false;
    return a.rotation == b.rotation && a.scale == b.scale && a.xoffset == b.xoffset && a.yoffset == b.yoffset &&
           a.scrollx == b.scrollx && a.scrolly == b.scrolly;
}

// Fills scale and shift for s, then for t. Rotations change the sign of a direction and, for 1 and
// 3, swap the offsets and scrolls. For a 256 by 128 picture, scale 1, rotation 0 and xoffset 64
// without scrolling, s gets 1/256 and -64/256 = -0.25, and t gets 1/128.
void computetexgenparams(const texslot &slot, int clock, float params[4])
{
    const gltexture *t = firsttexture(slot);
    float w = t ? float(t->imagew) : 1, h = t ? float(t->imageh) : 1;
    float k = (8 / slot.scale) * 0.125f, xs = w, ys = h;
    int r = slot.rotation;
    if(r == 2 || r == 3 || r == 4) xs = -xs;
    if(r == 1 || r == 2 || r == 5) ys = -ys;
    bool swapped = r == 1 || r == 3;
    float sscroll = swapped ? slot.scrolly : slot.scrollx, tscroll = swapped ? slot.scrollx : slot.scrolly;
    int soffset = swapped ? slot.yoffset : slot.xoffset, toffset = swapped ? slot.xoffset : slot.yoffset;
    params[0] = k / xs;
    // The scroll is multiplied by the size and divided by it again, so it counts in whole pictures
    // per clock unit, while the offset counts in texels.
    params[1] = (clock * sscroll * w - soffset) / xs;
    params[2] = k / ys;
    params[3] = (clock * tscroll * h - toffset) / ys;
}

// Turns the parameters into object planes for the orientation: each plane has one axis, and
// rotations 1 and 3 exchange the axes of s and t. Orientation 0 uses y and z, 1 uses x and z, 2
// uses x and y; the coordinate along z is negated for the first two.
void texgenplanes(const float params[4], int rotation, int orient, const ivec3 &offset, float s[4], float t[4])
{
    static const int saxis[3] = { 1, 0, 0 }, taxis[3] = { 2, 2, 1 };
    for(int i = 0; i < 3; i++) s[i] = t[i] = 0;
    s[3] = params[1];
    t[3] = params[3];
    int a = saxis[orient], b = taxis[orient];
    float flip = orient <= 1 ? -1 : 1;
    if(rotation != 1 && rotation != 3)
    {
        s[a] = params[0];
        t[b] = params[2] * flip;
    }
    else
    {
        s[b] = params[0] * flip;
        t[a] = params[2];
    }
    for(int i = 0; i < 3; i++)
    {
        // Vertices are relative to the array's offset, in units eight times finer than it, so the
        // offset's share goes into the constant term. With s[1] = 1/256 and an offset of 32 in y,
        // that adds 8 * 32 / 256 = 1.
        s[3] += s[i] * 8 * offset[i];
        t[3] += t[i] * 8 * offset[i];
    }
}

// Sends the planes for orient from state.texgenparams and the global renderoffset, so both must be
// current. On the fixed path the diffuse unit must be the active one.
static void settexgen(worldpassstate &state, const texslot &slot, int orient)
{
    float s[4], t[4];
    texgenplanes(state.texgenparams, slot.rotation, orient, renderoffset, s, t);
    if(shaderpath())
    {
        const float(&axes)[2][3] = texaxes[slot.rotation >= 0 && slot.rotation < 6 ? slot.rotation : 0][orient];
        sendlocalparamv("texgenS", paramvertex, 0, s);
        sendlocalparamv("texgenT", paramvertex, 1, t);
        sendlocalparam("orienttangent", paramvertex, 2, axes[0][0], axes[0][1], axes[0][2], 0);
        sendlocalparam("orientbinormal", paramvertex, 3, axes[1][0], axes[1][1], axes[1][2], 0);
    }
    else
    {
        // The diffuse unit may hold the right planes already when the call was made only because
        // the glow unit has just been switched on.
        if(orient != state.texgendim)
        {
            glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
            glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
            if(nvidia_texgen_bug)
            {
                glDisable(GL_TEXTURE_GEN_S);
                glDisable(GL_TEXTURE_GEN_T);
                glEnable(GL_TEXTURE_GEN_S);
                glEnable(GL_TEXTURE_GEN_T);
            }
        }
        if(state.glowunitenabled)
        {
            activeunit(state.glowunit);
            glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
            glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
            activeunit(state.diffuseunit);
        }
        // Remembers whether the glow unit got these planes too; drawrangeruns calls again when the
        // unit is enabled later without them.
        state.glowtexgendone = state.glowunitenabled;
    }
    state.texgendim = orient;
}

// ---------------------------------------------------------------------------
// Diffuse coordinates in the vertices (fixed path)

// The plane's product with (x, y, z, 1) as Mesa's fixed-function vertex
// stage works it out: from the last term to the first, each product rounded
// before it is added (no fused multiply-add), so that a vertex's coordinates
// are the very ones its planes would make (the planes have one axis each, so
// any order of the sum gives the same).
static float planedot(const float p[4], const float v[3])
{
    float sum = p[3];
    for(int i = 2; i >= 0; i--)
    {
        volatile float term = p[i] * v[i];
        sum = sum + term;
    }
    return sum;
}

static bool slotscrolls(const texslot &slot) { return slot.scrollx != 0 || slot.scrolly != 0; }

// a scrolling slot's planes follow the clock: its batches keep the planes
static uint8_t coordmapping(const texslot &slot) { return coordsfilled | (slotscrolls(slot) ? coordsscrolled : 0); }

// Whether the stored coordinates still fit the slot. The orientation bits are masked out, since a
// list that had to keep its planes is no reason to fill again. Parameters of a scrolling slot
// change with the clock and its vertices are not filled, so they are not compared.
static bool coordscurrent(const texbatch &b, const texslot &slot, const float params[4])
{
    if((b.coordstate & (coordsfilled | coordsscrolled)) != coordmapping(slot) || b.coordrotation != uint8_t(slot.rotation))
        return false;
    return slotscrolls(slot) || memcmp(b.coordparams, params, sizeof(b.coordparams)) == 0;
}

static void vertexposition(const uint8_t *v, float pos[3])
{
    for(int i = 0; i < 3; i++) pos[i] = floatvtx ? ((const float *)v)[i] : float(((const int16_t *)v)[i]);
}

// The coordinates of one orientation of one batch, into vertices no other
// list gave others; false, with nothing written, where one of them has others.
static bool fillorientation(uint8_t *verts, dynarray<uint8_t> &taken, const uint16_t *idx, int from, int to,
                            const vertexarray *va, const float s[4], const float t[4])
{
    int vsize = vertexformatsize(), offset = diffusecoordoffset();
    // The first pass only checks and the second writes, so a conflict on the last vertex still
    // leaves all of them untouched. A taken vertex is no conflict when its stored coordinates are
    // the same bytes.
    for(int pass = 0; pass < 2; pass++)
        for(int i = from; i < to; i++)
        {
            // Indices count from the start of the shared buffer, whereas verts holds only this
            // array's vertices. An index outside them makes the list keep its planes.
            int k = idx[i] - va->vertexbase;
            if(k < 0 || k >= va->vertexcount) return false;
            uint8_t *v = verts + k * vsize;
            float pos[3], st[2];
            vertexposition(v, pos);
            st[0] = planedot(s, pos);
            st[1] = planedot(t, pos);
            if(!pass)
            {
                if(taken[k] && memcmp(v + offset, st, sizeof(st))) return false;
                continue;
            }
            memcpy(v + offset, st, sizeof(st));
            taken[k] = 1;
        }
    return true;
}

// A vertex that lists of other planes share keeps the first one's
// coordinates; a list that meets it keeps its planes.
static void filldiffusecoords(vertexarray *va)
{
    // reading back unbinds the buffers the pass has bound
    GLint arraybuffer = 0, elementbuffer = 0;
    if(capvbo)
    {
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &arraybuffer);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB, &elementbuffer);
    }
    uint16_t *idx = nullptr;
    uint8_t *verts = nullptr;
    // When reading fails, the loop below still records parameters and mapping but no orientation
    // bits: the batches use planes, and coordscurrent does not ask for another attempt until the
    // slot changes.
    bool read = readvertexarray(va, idx, verts);
    static dynarray<uint8_t> taken;
    taken.shrink(0);
    for(int i = 0; i < va->vertexcount; i++) taken.append(0);
    ivec3 offset = arrayrenderoffset(va);
    for(int i = 0, pos = 0; i < va->batchcount; pos += va->batches[i++].listends[5])
    {
        texbatch &b = va->batches[i];
        const texslot &slot = texslotbyindex(b.slotindex, true);
        computetexgenparams(slot, gameclock, b.coordparams);
        b.coordrotation = uint8_t(slot.rotation);
        b.coordstate = coordmapping(slot);
        if(!read || slotscrolls(slot)) continue;
        // Each orientation has two lists in a row, and both are filled together. With listends 6,
        // 12, 12, 18, 18, 30 the orientations cover indices 0 to 12, 12 to 18 and 18 to 30 of the
        // batch.
        for(int d = 0, start = 0; d < 3; start = b.listends[2 * d + 1], d++)
        {
            float s[4], t[4];
            texgenplanes(b.coordparams, slot.rotation, d, offset, s, t);
            if(fillorientation(verts, taken, idx, pos + start, pos + b.listends[2 * d + 1], va, s, t)) b.coordstate |= 1 << d;
        }
    }
    if(read)
    {
        int vsize = vertexformatsize();
        // With buffer objects this is an offset into the buffer, not an address, and is used only
        // as a number; without them it is the real destination of the copy.
        uint8_t *dest = va->vertexdata + va->vertexbase * vsize;
        if(capvbo)
        {
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, va->vertexbufferobject);
            pglBufferSubDataARB(GL_ARRAY_BUFFER_ARB, intptr_t(dest), va->vertexcount * vsize, verts);
        }
        else memcpy(dest, verts, va->vertexcount * vsize);
    }
    if(capvbo)
    {
        pglBindBufferARB(GL_ARRAY_BUFFER_ARB, GLuint(arraybuffer));
        pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GLuint(elementbuffer));
    }
    delete[] idx;
    delete[] verts;
}

void preparediffusecoords(vertexarray *va)
{
    // One outdated batch refills the whole array, because batches can share vertices and which of
    // them owns a shared one is settled in batch order. A still slot's parameters do not depend on
    // the clock, so they do not force a refill each frame.
    for(int i = 0; i < va->batchcount; i++)
    {
        const texbatch &b = va->batches[i];
        const texslot &slot = texslotbyindex(b.slotindex, true);
        float params[4];
        computetexgenparams(slot, gameclock, params);
        if(!coordscurrent(b, slot, params))
        {
            filldiffusecoords(va);
            return;
        }
    }
}

vec3 slotglowcolour(const texslot &slot, int clock)
{
    if(!slot.pulseglowspeed) return slot.glowcolor;
    // t is a triangle wave: 1 at the start of a period, 0 halfway, 1 again at the end. With speed
    // 0.001 and clock 250, f is 0.25 and t is 0.5, an even mix of both colours.
    float k = clock * slot.pulseglowspeed, f = k - floorf(k), t = fabsf(2 * f - 1);
    return slot.glowcolor * (1 - t) + slot.pulseglowcolor * t;
}

static bool samecolour(const vec3 &c, const float g[3]) { return c.x == g[0] && c.y == g[1] && c.z == g[2]; }

// Sets the glow colour and picture: through glColor in pass 3, otherwise through the glow unit's
// combiner. glowmark tells pass 3 whether the slot's glow has been added already.
static void setglowcolour(worldpassstate &state, int pass, texslot &slot)
{
    vec3 colour = slotglowcolour(slot, gameclock);
    if(pass == 3)
    {
        if(!samecolour(colour, state.glowcolour)) glColor3f(colour.x, colour.y, colour.z);
    }
    else
    {
        if(samecolour(colour, state.glowcolour)) activeunit(state.glowunit);
        else if(colour == vec3(1, 1, 1))
        {
            activeunit(state.glowunit);
            configuretmu(state.glowunit, "P + T", nullptr);
        }
        else if(!capcombine3 && !capcombine4)
        {
            // a coloured glow needs combine3 or combine4: left to the glow pass
            slot.glowmark = 0;
            // The return comes before state.glowcolour is changed, so that it keeps describing
            // what the unit was last set to.
            state.needglowpass = true;
            return;
        }
        else
        {
            activeunit(state.glowunit);
            // the unit still adds a white glow: it takes the colour from now on
            if(samecolour(vec3(1, 1, 1), state.glowcolour)) configuretmu(state.glowunit, capcombine3 ? "TPK3" : "TKP14", nullptr);
            settmucolour(state.glowunit, colour.x, colour.y, colour.z, 0);
        }
        if(!state.glowunitenabled)
        {
            glEnable(GL_TEXTURE_2D);
            state.glowunitenabled = true;
        }
        slot.glowmark = 1;
    }
    // The first glow picture that is not combined into another one is used, and the search ends
    // there even if it has no texture.
    for(const slotimage &img : slot.images)
    {
        if(img.kind != slotglow || img.combinedinto >= 0) continue;
        if(img.texture && state.unittextures[state.glowunit] != img.texture->texid)
        {
            glBindTexture(GL_TEXTURE_2D, img.texture->texid);
            state.unittextures[state.glowunit] = img.texture->texid;
        }
        break;
    }
    // the texture-coordinate planes that follow go to the diffuse unit first
    if(pass != 3) activeunit(state.diffuseunit);
    state.glowcolour[0] = colour.x;
    state.glowcolour[1] = colour.y;
    state.glowcolour[2] = colour.z;
}

// Picks the variant for the pass, the shadow group and the number of dynamic lights.
// state.dynlightcount must be that of the batch, which bindbatchlighting sees to in pass 0.
static void pickbatchshader(worldpassstate &state, shaderentry *s, texslot &slot, bool shadowed)
{
    const shaderentry *rows = s->detailshader();
    int lights = state.dynlightcount;
    auto variantat = [&](int row, int index) -> shaderentry * {
        int last = rows->variants[row].length - 1;
        // More lights than the row has variants for take its last one: with three variants, five
        // lights give index 2.
        return rows->variant(row, index < last ? index : last);
    };
    shaderentry *chosen;
    bool activate = false;
    if(inglarepass)
    {
        chosen = variantat(4, lights);
        if(!chosen)
        {
            static shaderentry *noglare = findshader("noglareworld");
            chosen = noglare;
        }
    }
    else if(refractfadepass) chosen = variantat(shadowed ? 3 : 2, lights);
    else if(shadowed) chosen = variantat(1, lights);
    else
    {
        // This row starts at one light, so the count is lowered by one, and no lights means the
        // shader itself. The other rows are indexed by the count directly.
        chosen = lights > 0 ? variantat(0, lights - 1) : nullptr;
        activate = true;
    }
    if(!chosen && !inglarepass) chosen = s;
    if(activate) shader::activate(chosen, &slot);
    else if(chosen && chosen->isvalid())
    {
        shaderentry *bound = chosen->detailshader();
        if(bound != currentshader) shader::useprograms(bound);
        shader::commitenvparams(currentshader, &slot);
        shader::applyslotparams(currentshader, &slot);
    }
    // GLSL uniforms belong to their program, so planes sent for another program do not reach this
    // one; -1 makes drawrangeruns send them again.
    if(s->isglsl()) state.texgendim = -1;
}

// Empty ranges are dropped here, so a list that is not empty has something to draw. start and end
// count indices within the batch, and their difference must fit 16 bits.
static void addrange(int group, int orient, intptr_t indices, int start, int end, int low, int high, bool coords)
{
    if(end <= start) return;
    batchrange &r = rangelists[group][orient].appendnew();
    r.indices = indices + 2 * start;
    r.count = uint16_t(end - start);
    r.low = uint16_t(low);
    r.high = uint16_t(high);
    r.coords = coords;
}

// The ranges of one list, which share every state: in one call where the
// driver takes many at once, which spares it checking the state for each.
static void drawranges(const batchrange *ranges, int count)
{
    for(int i = 0; i < count; i++) worldstatcounters.visibletris += ranges[i].count / 3;
    if(capmultidraw && count > 1)
    {
        static dynarray<GLsizei> counts;
        static dynarray<const GLvoid *> starts;
        counts.shrink(0);
        starts.shrink(0);
        for(int i = 0; i < count; i++)
        {
            counts.append(ranges[i].count);
            starts.append((const GLvoid *)ranges[i].indices);
        }
        // This call takes no vertex bounds, so low and high go unused. However many ranges it
        // takes, it counts as one draw call.
        pglMultiDrawElementsEXT(GL_TRIANGLES, counts.data, GL_UNSIGNED_SHORT, starts.data, count);
        drawcallcount++;
        return;
    }
    for(int i = 0; i < count; i++)
    {
        const batchrange &r = ranges[i];
        if(caprangeelements)
            pglDrawRangeElementsEXT(GL_TRIANGLES, r.low, r.high, r.count, GL_UNSIGNED_SHORT, (const GLvoid *)r.indices);
        else glDrawElements(GL_TRIANGLES, r.count, GL_UNSIGNED_SHORT, (const GLvoid *)r.indices);
        drawcallcount++;
    }
}

static void setdiffusetexgen(worldpassstate &state, bool on)
{
    if(state.diffusetexgen == on) return;
    if(on)
    {
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    }
    else
    {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
    state.diffusetexgen = on;
}

// ranges that take their coordinates from the vertices, kept for one call
// over the orientations that follow each other with nothing between them
static dynarray<batchrange> coordranges;

// Draws what has been gathered and empties it. It must run before the shader, slot or buffer
// changes, as the ranges carry no state of their own.
static void drawcoordranges(worldpassstate &state)
{
    if(coordranges.empty()) return;
    setdiffusetexgen(state, false);
    drawranges(coordranges.data, coordranges.length);
    coordranges.shrink(0);
}

// the ranges of one orientation in their order, each run of them that takes
// its coordinates from the same place in one call
static void drawrangeruns(worldpassstate &state, const texslot &slot, int d, const dynarray<batchrange> &ranges)
{
    for(int first = 0, last; first < ranges.length; first = last)
    {
        bool coords = ranges[first].coords;
        for(last = first + 1; last < ranges.length && ranges[last].coords == coords;) last++;
        if(coords)
        {
            coordranges.appendn(&ranges[first], last - first);
            continue;
        }
        // The gathered ranges go first, while generation can still be off for them. For runs with
        // coords yes, yes, no, yes, the first two are drawn here, the third with planes, and the
        // last waits for the next orientation or the end of the group.
        drawcoordranges(state);
        if(state.diffusecoords) setdiffusetexgen(state, true);
        if(d != state.texgendim || state.glowtexgendone < state.glowunitenabled) settexgen(state, slot, d);
        drawranges(&ranges[first], last - first);
    }
}

// Sorts the ranges of all batches in the group by shadow group and orientation, then draws them
// with the leader's slot, which equals that of the others. entry must be an element of
// batchentries, since its index is worked out from its address.
static void drawbatchgroup(worldpassstate &state, int pass, const batchentry &entry)
{
    // a glow unit takes the planes with the diffuse unit
    bool coordpass = state.diffusecoords && (pass == 0 || pass == 1) && !state.glowunitenabled;
    for(int e = &entry - batchentries.data; e >= 0; e = batchentries[e].entrygroupnext)
    {
        const batchentry &g = batchentries[e];
        const texbatch &b = *g.entrybatch;
        int start = 0;
        for(int d = 0; d < 3; d++)
        {
            int mid = b.listends[2 * d], end = b.listends[2 * d + 1];
            bool coords = coordpass && (b.coordstate & (1 << d));
            // The first list of an orientation is unshadowed, the second faces the shadow-map
            // light. With ends 6 and 12, an array in the shadow map gives 0 to 6 and 6 to 12 to
            // different groups; any other array gives 0 to 12 as one range.
            if(g.entryarray->inshadowmap)
            {
                addrange(0, d, g.entryindices, start, mid, b.listlow[2 * d], b.listhigh[2 * d], coords);
                addrange(1, d, g.entryindices, mid, end, b.listlow[2 * d + 1], b.listhigh[2 * d + 1], coords);
            }
            else
            {
                int low = b.listlow[2 * d] < b.listlow[2 * d + 1] ? b.listlow[2 * d] : b.listlow[2 * d + 1];
                int high = b.listhigh[2 * d] > b.listhigh[2 * d + 1] ? b.listhigh[2 * d] : b.listhigh[2 * d + 1];
                addrange(0, d, g.entryindices, start, end, low, high, coords);
            }
            start = end;
        }
    }
    texslot &slot = *entry.entryslot;
    for(int group = 0; group < 2; group++)
    {
        bool picked = false;
        for(int d = 0; d < 3; d++)
        {
            dynarray<batchrange> &ranges = rangelists[group][d];
            if(ranges.empty()) continue;
            // The shader is picked at the first range found, so a shadow group without ranges
            // causes no program change.
            if(shaderpath() && !picked)
            {
                pickbatchshader(state, slotworldshader(slot), slot, group == 1);
                picked = true;
            }
            texbatchcount++;
            drawrangeruns(state, slot, d, ranges);
            // The lists are shared by all calls and must be empty again before the next batch
            // group adds to them.
            ranges.shrink(0);
        }
        drawcoordranges(state);
    }
}

// the lightmap, its direction picture, the environment map and the lights of a batch
static void bindbatchlighting(worldpassstate &state, const batchentry &entry)
{
    const texbatch &b = *entry.entrybatch;
    int lm = unlitlightmaps ? int(lmidbright) : int(b.lightmapid);
    bool bound = bindunittexture(state, state.lightmapunit, GL_TEXTURE_2D, lightmaptexture(lm));
    if(shaderpath())
    {
        // Units follow the lightmap in a fixed order: direction picture, environment map, then the
        // slot's other pictures, with no gap for one the shader lacks. bindslottextures counts the
        // same way, so a change here has to be made there as well.
        int type = slotworldshader(*entry.entryslot)->type, unit = state.lightmapunit + 1;
        if(type & shaderbumplightmap) bound |= bindunittexture(state, unit++, GL_TEXTURE_2D, lightmaptexture(lm + 1));
        if((type & shaderenvmap) && b.envmapid != 1)
            bound |= bindunittexture(state, unit, GL_TEXTURE_CUBE_MAP_ARB, envmaptexbyindex(b.envmapid));
    }
    if(bound) activeunit(state.diffuseunit);
    vertexarray *va = entry.entryarray;
    if(state.dynlightmask != va->dynlightmask)
    {
        state.dynlightcount = binddynlightparams(va, renderoffset);
        state.dynlightmask = va->dynlightmask;
    }
}

static void bindslottextures(worldpassstate &state, int pass, texslot &slot)
{
    if(pass == 0 || pass == 1)
        bindunittexture(state, state.diffuseunit, GL_TEXTURE_2D, firsttexture(slot) ? firsttexture(slot)->texid : 0);
    if(shaderpath())
    {
        // With the lightmap on unit 1 and a shader that uses both extras, unit 2 is passed over
        // for the direction picture, 3 is the environment map and the other pictures start at 4.
        int type = slotworldshader(slot)->type, unit = state.lightmapunit + 1;
        if(type & shaderbumplightmap) unit++;
        int envunit = unit;
        if(type & shaderenvmap) unit++;
        for(const slotimage &img : slot.images)
        {
            if(img.kind == slotdiffuse || img.combinedinto >= 0) continue;
            GLuint id = img.texture ? img.texture->texid : 0;
            if(img.kind == slotenvmap)
            {
                if(type & shaderenvmap) bindunittexture(state, envunit, GL_TEXTURE_CUBE_MAP_ARB, id);
            }
            else bindunittexture(state, unit++, GL_TEXTURE_2D, id);
        }
        activeunit(state.diffuseunit);
        return;
    }
    bool glow = slot.hasimage(slotglow);
    if(glow)
    {
        if(pass == 0 || pass == 1)
        {
            // Without a unit for it, the glow is left to the later glow pass.
            if(state.glowunit < 0)
            {
                slot.glowmark = 0;
                state.needglowpass = true;
            }
            else setglowcolour(state, pass, slot);
        }
        else if(pass == 3 && !slot.glowmark) setglowcolour(state, 3, slot);
    }
    // The unit may still be on from the slot before, whose glow would then be added to this one.
    if(state.glowunitenabled && (!glow || !slot.glowmark))
    {
        activeunit(state.glowunit);
        glDisable(GL_TEXTURE_2D);
        state.glowunitenabled = false;
        activeunit(state.diffuseunit);
    }
}

// Draws the queued list for one pass and empties it, so another pass has to queue its batches
// again. For each entry the buffer comes first, then lighting, then the slot, because the later
// steps use the render offset and light count set by the earlier ones.
void drawbatchlist(worldpassstate &state, int pass)
{
    // Makes the first entry bind its textures and compute its parameters, whatever an earlier list
    // left behind.
    state.curslot = nullptr;
    if(firstbatch >= 0)
    {
        if(!state.depthmaskon)
        {
            glDepthMask(GL_TRUE);
            state.depthmaskon = true;
        }
        if(!state.colormaskon)
        {
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            state.colormaskon = true;
        }
    }
    for(int i = firstbatch; i >= 0; i = batchentries[i].entrynext)
    {
        const batchentry &entry = batchentries[i];
        vertexarray *va = entry.entryarray;
        if(state.curvertbuf != va->vertexbuffer)
        {
            setvertexpointers(state, pass, va);
            setarrayfog(state, pass);
        }
        if(pass == 0) bindbatchlighting(state, entry);
        texslot &slot = *entry.entryslot;
        if(&slot != state.curslot)
        {
            bindslottextures(state, pass, slot);
            if(!state.curslot || !samemapping(*state.curslot, slot))
            {
                computetexgenparams(slot, gameclock, state.texgenparams);
                // New parameters make the planes in GL outdated even for the same orientation.
                state.texgendim = -1;
            }
            state.curslot = &slot;
        }
        drawbatchgroup(state, pass, entry);
    }
    if(pass == 0 && state.glowunitenabled)
    {
        activeunit(state.glowunit);
        glDisable(GL_TEXTURE_2D);
        activeunit(state.diffuseunit);
        state.glowunitenabled = false;
    }
    resetbatchlist();
}
