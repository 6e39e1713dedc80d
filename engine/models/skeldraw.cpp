// Drawing a skeletal mesh group.  A group of a rig without frames draws from
// one static buffer of shared vertices.  With GPU skinning one buffer holds a
// vertex a triangle corner with its bone weights and parameter indexes, and
// the poses go to the vertex program.  Otherwise the CPU skins the vertices
// into one of sixteen buffers kept by pose, so models of one group in
// different poses do not skin each other's vertices every frame.
#include "engine/models/skelinternal.h"
#include "engine/core/core.h"
#include "engine/shell/shell.h"

// the GLSL programs read the bones from this uniform array; where it was last filled
static dynarray<float> glslbonescratch;
// These point into the pose and blend arrays and own nothing. uploadbones sets them while the
// buffers are bound, and uploadglslbones reads them later, when a mesh has picked its shader, so
// the arrays must stay alive until the group is drawn.
static const float *glslbones = nullptr, *glslblends = nullptr;
static int glslbonefloats = 0, glslblendfloats = 0;
static GLhandleARB glslbonesprogram = 0;

// A blend with a slot of its own has its mixed pose sent as one entry, so the vertex follows that
// entry at full weight. With a negative slot the four weights are mixed per vertex. Bone numbers
// count four-float rows: slot 12 with stride 3 gives 36.
skelgpuweights gpuvertexweights(const boneblend &b, int stride)
{
    // For a negative slot the bone byte computed here means nothing, but the loop below then
    // overwrites all four pairs.
    skelgpuweights w = { { 255, 0, 0, 0 }, { uint8_t(b.slot * stride), 0, 0, 0 } };
    if(b.slot >= 0) return w;
    for(int k = 0; k < 4; k++)
    {
        // a file's biases may be anything (negative, NaN): past the ends a weight is 0 or whole
        float f = b.weights[k] * 255;
        // NaN fails the first test and gives 0. The fraction is cut off, not rounded: 0.5 gives
        // 127.5 and is stored as 127.
        w.weights[k] = uint8_t(f > 0 ? (f < 255 ? int(f) : 255) : 0);
        w.bones[k] = uint8_t(b.boneslots[k] * stride);
    }
    return w;
}

// ---------------------------------------------------------------------------
// Vertex data

static void putvec3(uint8_t *at, const vec3 &v) { memcpy(at, &v, sizeof(vec3)); }
// Copied bytewise because the target is a plain byte array, which promises no float alignment.
static void putfloat(uint8_t *at, float f) { memcpy(at, &f, sizeof(float)); }

static void puttangent(uint8_t *at, const skelmesh &m, int i)
{
    skeltangent t;
    // Only the sign has a default in skeltangent, so the vector is cleared by hand. A mesh without
    // tangents stores 16 bytes of zero value.
    t.tangent = vec3(0, 0, 0);
    if(m.tangents) t = m.tangents[i];
    putvec3(at, t.tangent);
    putfloat(at + 12, t.bitangentsign);
}

// one vertex of the static and CPU layouts (20, 32 or 48 bytes)
static void putplainvertex(uint8_t *d, const skelmesh &m, int i, int stride)
{
    const skelvert &v = m.verts[i];
    memset(d, 0, stride);
    putvec3(d, v.pos);
    putfloat(d + 12, v.u);
    putfloat(d + 16, v.v);
    // Each layout extends the shorter one: position, u and v take bytes 0 to 19, the normal 20 to
    // 31, the tangent and its sign 32 to 47.
    if(stride >= 32) putvec3(d + 20, v.normal);
    if(stride >= 48) puttangent(d + 32, m, i);
}

// one vertex of the GPU layouts (40 or 56 bytes)
static void putgpuvertex(uint8_t *d, const skelmesh &m, int i, int stride, const skelgpuweights &w)
{
    const skelvert &v = m.verts[i];
    putvec3(d, v.pos);
    putfloat(d + 12, v.u);
    putfloat(d + 16, v.v);
    putvec3(d + 20, v.normal);
    // The weights and bones take the place where the plain layouts have the tangent, which moves
    // to 40. These offsets must agree with the attribute pointers in bindbuffers and the tangent
    // offset in skelmesh::render.
    memcpy(d + 32, w.weights, 4);
    memcpy(d + 36, w.bones, 4);
    if(stride >= 56) puttangent(d + 40, m, i);
}

// a CPU skinning target: u, v and the bitangent signs, the rest written per pose
static uint8_t *newskinarray(const skelmeshgroup &g)
{
    // Needs vertexstride, vertexcount and the meshes' firstvertex, so cpuindices must have run. An
    // empty group still gets room for one vertex. The caller owns the array.
    size_t n = size_t(g.vertexcount > 0 ? g.vertexcount : 1) * g.vertexstride;
    uint8_t *a = new uint8_t[n]();
    for(modelmesh *mm : g.meshlist)
    {
        const skelmesh &m = *static_cast<skelmesh *>(mm);
        for(int i = 0; i < m.vertcount; i++)
        {
            uint8_t *d = a + size_t(m.firstvertex + i) * g.vertexstride;
            putfloat(d + 12, m.verts[i].u);
            putfloat(d + 16, m.verts[i].v);
            // The sign follows the three floats of the tangent: 32 + 12 = 44.
            if(g.vertexstride >= 48 && m.tangents) putfloat(d + 44, m.tangents[i].bitangentsign);
        }
    }
    return a;
}

// Vertices stay unshared and in mesh order, so vertex i of a mesh is at firstvertex + i, which
// newskinarray relies on. The caller has checked that the total fits 16-bit indexes.
static void cpuindices(skelmeshgroup &g, dynarray<uint16_t> &indices)
{
    for(modelmesh *mm : g.meshlist)
    {
        skelmesh &m = *static_cast<skelmesh *>(mm);
        m.firstvertex = g.vertexcount;
        for(int i = 0; i < m.vertcount; i++)
        {
            const boneblend &b = g.blends[m.verts[i].blend];
            // Weights are in descending order, so a zero second weight means the vertex follows a
            // single bone and can use that bone's pose directly instead of a blended one.
            m.verts[i].slot = b.weights[1] != 0 ? b.slot : b.boneslots[0];
        }
        m.firstindex = indices.length;
        for(int i = 0; i < m.tricount; i++) for(uint16_t k : m.tris[i].vert) indices.append(uint16_t(m.firstvertex + k));
        m.lowvertex = uint16_t(m.firstvertex);
        // The range is inclusive: 50 vertices from 100 give 100 to 149. An empty mesh gets the
        // same low and high.
        m.highvertex = uint16_t(m.firstvertex + (m.vertcount > 0 ? m.vertcount - 1 : 0));
        m.indexcount = indices.length - m.firstindex;
        g.vertexcount += m.vertcount;
    }
}

// Corners are not shared, so the indexes simply count up. They fit 16 bits because draw sets
// cpuonly for larger groups, and gpuskinned() then keeps them off this path.
static void gpuvertices(skelmeshgroup &g, dynarray<uint8_t> &verts, dynarray<uint16_t> &indices)
{
    int bonestride = g.rig->matrixskinning ? 3 : 2;
    uint8_t v[56];
    for(modelmesh *mm : g.meshlist)
    {
        skelmesh &m = *static_cast<skelmesh *>(mm);
        m.firstvertex = g.vertexcount;
        m.firstindex = indices.length;
        for(int i = 0; i < m.tricount; i++) for(uint16_t k : m.tris[i].vert)
        {
            putgpuvertex(v, m, k, g.vertexstride, gpuvertexweights(g.blends[m.verts[k].blend], bonestride));
            verts.appendn(v, g.vertexstride);
            indices.append(uint16_t(g.vertexcount++));
        }
        m.lowvertex = uint16_t(m.firstvertex);
        m.highvertex = uint16_t(g.vertexcount > m.firstvertex ? g.vertexcount - 1 : m.firstvertex);
        m.indexcount = indices.length - m.firstindex;
    }
}

// With corners the result is three per triangle, the most vertices a layout without sharing can
// need; otherwise it is the number of stored vertices.
static int groupvertices(const skelmeshgroup &g, bool corners)
{
    int n = 0;
    for(modelmesh *mm : g.meshlist)
    {
        const skelmesh &m = *static_cast<skelmesh *>(mm);
        n += corners ? 3 * m.tricount : m.vertcount;
    }
    return n;
}

// The first vertex equal to one being added, through a table of vertex
// numbers by a hash of the bytes every layout compares (position, u, v and
// the normal), so big static groups do not compare every pair.
struct sharedvertextable
{
    dynarray<int> slots;
    int hashed = 0;

    // At most 32 bytes are hashed because a mesh without tangents compares only those. Hashing the
    // tangent too could send two vertices that count as equal to different places.
    sharedvertextable(int corners, int stride) : hashed(stride < 32 ? stride : 32)
    {
        // The size is a power of two so that a mask can replace the modulo, and at least twice the
        // corners so that probing meets an empty place. 100 corners give 256 slots.
        int n = 64;
        while(n < 2 * corners) n *= 2;
        for(int i = 0; i < n; i++) slots.append(-1);
    }
    static uint32_t hash(const uint8_t *v, int n)
    {
        // This is the FNV-1a hash; the unsigned multiplication is meant to wrap. It works on
        // bytes, like the memcmp in find, so 0.0 and -0.0 count as different.
        uint32_t h = 2166136261u;
        for(int i = 0; i < n; i++) h = (h ^ v[i]) * 16777619u;
        return h;
    }
    // the slot of the first vertex equal in compared bytes, or of the empty place where it goes
    int &find(const dynarray<uint8_t> &verts, int stride, const uint8_t *v, int compared)
    {
        int mask = slots.length - 1, i = int(hash(v, hashed) & mask);
        while(slots[i] >= 0 && memcmp(&verts[slots[i] * stride], v, compared)) i = (i + 1) & mask;
        // Returned by reference so that the caller can store the new vertex number in the empty
        // place without a second search.
        return slots[i];
    }
};

// false when the shared vertices would pass the 16-bit indexes
static bool staticvertices(skelmeshgroup &g, dynarray<uint8_t> &verts, dynarray<uint16_t> &indices)
{
    uint8_t v[48];
    int stride = g.vertexstride;
    sharedvertextable table(groupvertices(g, true), stride);
    for(modelmesh *mm : g.meshlist)
    {
        skelmesh &m = *static_cast<skelmesh *>(mm);
        m.firstvertex = g.vertexcount;
        m.firstindex = indices.length;
        // Collects the smallest index this mesh reuses; vertices it adds itself are covered by
        // firstvertex after the loop.
        int low = 0xFFFF;
        // the tangent takes part in the comparison only when the mesh has one
        int compared = stride == 48 && !m.tangents ? 32 : stride;
        for(int i = 0; i < m.tricount; i++) for(uint16_t k : m.tris[i].vert)
        {
            putplainvertex(v, m, k, stride);
            int &found = table.find(verts, stride, v, compared);
            if(found < 0)
            {
                // Tested before adding, so the highest index given out is 65535. The half-filled
                // arrays are local to genbuffers, which then refuses the group.
                if(g.vertexcount >= skelmaxvertices) return false;
                verts.appendn(v, stride);
                found = g.vertexcount++;
            }
            else if(found < low) low = found;
            indices.append(uint16_t(found));
        }
        // A mesh can reach back to vertices of earlier meshes: one that reuses vertex 4 and adds
        // 50 to 59 gets the range 4 to 59.
        if(m.firstvertex < low) low = m.firstvertex;
        m.lowvertex = uint16_t(low);
        m.highvertex = uint16_t(g.vertexcount - 1 > low ? g.vertexcount - 1 : low);
        m.indexcount = indices.length - m.firstindex;
    }
    return true;
}

// Indexes, stride and blend slots are made once for the group, vertex storage once for each skin
// entry. Once the indexes exist, a further entry only needs a buffer name or a client array, and
// draw fills it with the skinned pose.
void skelmeshgroup::genbuffers(bool normals, bool tangents, skelskinentry &e)
{
    if(capvbo)
    {
        if(!e.vertexbuffer) pglGenBuffersARB(1, &e.vertexbuffer);
        if(indexbuffer) return;
    }
    else if(indexcopy)
    {
        if(!e.clientverts) e.clientverts = newskinarray(*this);
        return;
    }
    // Remembered so that draw can notice a skin change that needs another layout and release the
    // buffers first.
    hasnormals = normals;
    hastangents = tangents;
    vertexcount = 0;
    blendslotcount = 0;
    // Must come before the vertices are built, since both skinned paths copy slots out of the
    // blends.
    assignblendslots();
    dynarray<uint8_t> verts;
    dynarray<uint16_t> indices;
    bool animated = rig->framecount > 0, fits = true;
    if(animated && !gpuskinned())
    {
        vertexstride = tangents ? 48 : (normals ? 32 : 20);
        fits = groupvertices(*this, false) <= skelmaxvertices;
        if(fits)
        {
            cpuindices(*this, indices);
            delete[] sharedskinverts;
            sharedskinverts = nullptr;
            // With buffer objects one array serves as the staging copy for all entries and is
            // uploaded after skinning. Without them the entry is drawn straight from its own
            // array, so each needs one.
            if(capvbo) sharedskinverts = newskinarray(*this);
            else
            {
                delete[] e.clientverts;
                e.clientverts = newskinarray(*this);
            }
        }
    }
    else if(animated)
    {
        vertexstride = tangents ? 56 : 40;
        gpuvertices(*this, verts, indices);
    }
    else
    {
        vertexstride = tangents ? 48 : (normals ? 32 : 20);
        fits = staticvertices(*this, verts, indices);
    }
    if(!fits)
    {
        consoleprint(lineerror, "model %s needs more than %d vertices in one group: not drawn", groupname, int(skelmaxvertices));
        // releasegl leaves this flag set, so later draws return early and the message is not
        // repeated each frame. It also resets e, which is why draw tests the flag after this call.
        refused = true;
        releasegl();
        return;
    }
    // CPU skinning fills its buffers per pose; the others hold their vertices now
    if(!animated || gpuskinned()) uploadmeshverts(verts, e.vertexbuffer, e.clientverts);
    uploadmeshindices(indices, indexbuffer, indexcopy);
}

void skelmeshgroup::releasegl()
{
    for(skelblendentry &b : blendcache)
    {
        delete[] b.dqs;
        delete[] b.mats;
        // A default entry clears the freed pointers and sets owner to -1, so the next draw makes
        // the data again.
        b = skelblendentry();
    }
    for(skelskinentry &e : skincache)
    {
        if(e.vertexbuffer && pglDeleteBuffersARB) pglDeleteBuffersARB(1, &e.vertexbuffer);
        delete[] e.clientverts;
        e = skelskinentry();
    }
    if(indexbuffer && pglDeleteBuffersARB) pglDeleteBuffersARB(1, &indexbuffer);
    indexbuffer = 0;
    delete[] indexcopy;
    indexcopy = nullptr;
    delete[] sharedskinverts;
    sharedskinverts = nullptr;
    modelrenderstatecache &rs = modelrenderstate;
    // A later allocation or buffer name may equal a freed one. If the cache still held the old
    // value, the comparison would match and the needed bind or upload would be skipped.
    rs.boundvertsrc = rs.boundtcsrc = rs.boundunit1tcsrc = rs.boundtangentsrc = rs.boundbonesrc = nullptr;
    rs.boundindexbuf = 0;
    rs.uploadedblends = nullptr;
}

// ---------------------------------------------------------------------------
// Bones for the vertex program

static void sendbones(int first, const float *data, int count)
{
    // first and count are in parameters of four floats each: 20 bones as matrices make 60.
    if(count <= 0) return;
    if(capprogparams) pglProgramEnvParameters4fvEXT(GL_VERTEX_PROGRAM_ARB, first, count, data);
    else for(int i = 0; i < count; i++) pglProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, first + i, data + 4 * i);
    // the parameter tables no longer know what these entries hold
    dirtyenvparams(paramvertex, first, count);
}

void skelmeshgroup::uploadbones(const rigpose &pose, const skelblendentry *blends)
{
    modelrenderstatecache &rs = modelrenderstate;
    bool matrices = rig->matrixskinning;
    int stride = matrices ? 3 : 2;
    const float *bones = matrices ? (const float *)pose.posematrices : (const float *)pose.poses;
    const float *blended = nullptr;
    if(blends && blendslotcount > 0) blended = matrices ? (const float *)blends->mats : (const float *)blends->dqs;
    if(renderpath == pathglsl)
    {
        // the uniforms belong to the program: the skin's shader fills them (skelmesh::pickshader)
        glslbones = bones;
        glslbonefloats = 4 * stride * rig->gpuslotcount;
        glslblends = blended;
        glslblendfloats = blended ? 4 * stride * blendslotcount : 0;
        return;
    }
    // An equal pointer is taken to mean equal contents, so code that refills an array in place
    // must clear the remembered pointer, as blendentry does for blends.
    if(rs.uploadedbones != bones)
    {
        sendbones(10, bones, stride * rig->gpuslotcount);
        rs.uploadedbones = bones;
    }
    if(blended && rs.uploadedblends != blended)
    {
        // Blended poses follow straight after the bones: 20 matrix bones fill 10 to 69, so the
        // blends start at 70.
        sendbones(10 + stride * rig->gpuslotcount, blended, stride * blendslotcount);
        rs.uploadedblends = blended;
    }
}

static void uploadglslbones(const shaderentry *s)
{
    modelrenderstatecache &rs = modelrenderstate;
    if(!s->program || !glslbones) return;
    // Uniform values belong to one program, so the same bones must be sent again when the program
    // differs from the last one filled.
    if(glslbonesprogram == s->program && rs.uploadedbones == glslbones && rs.uploadedblends == glslblends) return;
    GLint loc = pglGetUniformLocationARB(s->program, "animdata");
    if(loc < 0) return;
    // bones and blend poses side by side, in one call
    while(glslbonescratch.length < glslbonefloats + glslblendfloats) glslbonescratch.append(0);
    memcpy(glslbonescratch.data, glslbones, glslbonefloats * sizeof(float));
    if(glslblendfloats) memcpy(glslbonescratch.data + glslbonefloats, glslblends, glslblendfloats * sizeof(float));
    // The count is in four-float vectors, and the call writes to the program in use, so the shader
    // must already be active.
    pglUniform4fvARB(loc, (glslbonefloats + glslblendfloats) / 4, glslbonescratch.data);
    glslbonesprogram = s->program;
    rs.uploadedbones = glslbones;
    rs.uploadedblends = glslblends;
}

void skelmeshgroup::bindbuffers(const animframes &a, skelskinentry &e, const rigpose *pose, const skelblendentry *blends)
{
    modelrenderstatecache &rs = modelrenderstate;
    vertexsource src = capvbo ? buffersource(e.vertexbuffer) : (vertexsource)e.clientverts;
    const uint8_t *base = capvbo ? nullptr : e.clientverts;
    // A static group passes no pose and has no bone attributes in its layout.
    bool bones = pose && gpuskinned();
    bindmeshstreams(indexbuffer, e.vertexbuffer, src, base, vertexstride, hasnormals || hastangents, a.word, bones);
    if(!bones) return;
    if(!rs.boneattribs)
    {
        pglEnableVertexAttribArrayARB(6);
        pglEnableVertexAttribArrayARB(7);
        rs.boneattribs = true;
    }
    if(rs.boundbonesrc != src)
    {
        // The attribute pointer calls take the buffer bound at that moment, and base is null then,
        // so 32 and 36 act as offsets into it.
        if(capvbo) pglBindBufferARB(GL_ARRAY_BUFFER_ARB, e.vertexbuffer);
        // Weights are normalized, so 255 arrives as 1.0. The bone bytes below are not, so 36
        // arrives as 36.0 and can serve as an index.
        pglVertexAttribPointerARB(6, 4, GL_UNSIGNED_BYTE, GL_TRUE, vertexstride, base + 32);
        pglVertexAttribPointerARB(7, 4, GL_UNSIGNED_BYTE, GL_FALSE, vertexstride, base + 36);
        rs.boundbonesrc = src;
    }
    uploadbones(*pose, blends);
}

// ---------------------------------------------------------------------------
// Shaders and meshes

void skelmesh::pickshader(shaderentry *s, const animframes &a)
{
    if(!s || renderpath == pathfixed) return;
    const skelmeshgroup &g = *static_cast<skelmeshgroup *>(ownergroup);
    shaderentry *fast = s->detailshader(), *use = fast;
    bool gpu = g.gpuskinned(), matrices = g.rig->matrixskinning;
    // The matrix variants are chosen by the mesh's own weight count, limited to the group's
    // gpuweights; the dual quaternion ones use the mesh's count alone.
    int w = mostweights, fewest = w < g.gpuweights ? w : g.gpuweights;
    if(inglarepass && !gpu)
    {
        if(shaderentry *glare = fast->variant(2, 0)) use = glare;
        if(use != currentshader) shader::useprograms(use);
        shader::commitenvparams(currentshader, nullptr);
        return;
    }
    int row = -1, index = 0;
    if(gpu && !inglarepass)
    {
        row = matrices ? 0 : 1;
        index = matrices ? fewest - 1 : w - 1;
    }
    else if(gpu)
    {
        row = matrices ? 2 : 3;
        // No 1 is subtracted here because place 0 of row 2 is the glare shader without GPU
        // skinning, used above. With two weights the normal pass takes row 0, place 1, and the
        // glare pass row 2, place 2.
        index = matrices ? fewest : w - 1;
    }
    // If the variant does not exist, the plain detail shader stays in use.
    if(row >= 0) if(shaderentry *v = fast->variant(row, index)) use = v;
    shader::activate(use);
    if(gpu && renderpath == pathglsl && currentshader) uploadglslbones(currentshader);
}

void skelmesh::render(const animframes &a, modelskin &s, vertexsource src, const uint8_t *base)
{
    const skelmeshgroup &g = *static_cast<skelmeshgroup *>(ownergroup);
    if(indexcount <= 0) return;
    s.apply(*this, a);
    // Only the 56-byte layout has bone data ahead of the tangent, hence 40 instead of 32.
    int scrolled = skinstreams(s, a, src, base, g.vertexstride, g.vertexstride == 56 ? 40 : 32, g.hastangents);
    drawmeshelements(lowvertex, highvertex, firstindex, indexcount, g.indexcopy, vertcount);
    undoscroll(scrolled);
}

// ---------------------------------------------------------------------------
// Drawing a part

static void setkey(skelposekey &k, const rigpose &p)
{
    k.states[0] = p.states[0];
    k.states[1] = p.states[1];
    k.pitch = p.pitch;
    k.map = p.map;
}

// the entry that holds, or is to hold, the pose numbered owner
template<class E> static E &pickentry(E *entries, int owner, const rigpose &pose, bool needdata)
{
    for(int i = 0; i < skelcachesize; i++)
    {
        E &c = entries[i];
        if(c.owner != owner) continue;
        // The pose number alone is not enough, because a place in the pose cache can be refilled
        // with another pose. The key tells them apart, and a stale entry loses its owner so that
        // it can be taken again.
        if(samepose(c.key, pose)) return c;
        c.owner = -1;
        break;
    }
    for(int i = 0; i < skelcachesize - 1; i++)
    {
        E &c = entries[i];
        // Takes the first entry that is empty, unowned or not used at this clock. If the first
        // fifteen are all busy the last one is overwritten, and the caller sees by its owner that
        // it must be filled again.
        if((needdata && !c.hasdata()) || c.owner < 0 || c.lastusetime < gameclock) return c;
    }
    return entries[skelcachesize - 1];
}

// the tag bones' transforms into the part's links: the bind pose, or the animated one
static void linkmatrices(const skelrig &rig, const rigpose *pose, modelpart *p)
{
    for(partlink &l : p->partlinks)
    {
        if(l.tag < 0 || l.tag >= rig.tags.length) continue;
        const skelbone &b = rig.bones[rig.tags[l.tag].bone];
        affinematrix m;
        m.fromdualquat(b.bindpose);
        // A bone without a pose slot is not animated and keeps its bind place. Otherwise the pose,
        // which maps rest to animated places, is applied after the bind transform.
        if(pose && b.poseslot >= 0)
        {
            affinematrix posed;
            if(rig.matrixskinning) posed = pose->posematrices[b.poseslot];
            else posed.fromdualquat(pose->poses[b.poseslot]);
            m.product(posed, m);
        }
        setlinkmatrix(l.transform, m);
    }
}

skelblendentry *skelmeshgroup::blendentry(const rigpose &pose, int owner)
{
    if(blendslotcount <= 0) return nullptr;
    skelblendentry &b = pickentry(blendcache, owner, pose, false);
    b.lastusetime = gameclock;
    // pickentry has already cleared the owner of an entry with a different key, so a matching
    // owner means that the blended poses are still good.
    if(b.owner == owner) return &b;
    b.owner = owner;
    setkey(b.key, pose);
    bool matrices = rig->matrixskinning;
    // The array stays with the entry for later poses until releasegl frees it. Its length comes
    // from blendslotcount, so genbuffers must have run first.
    if(matrices && !b.mats) b.mats = new affinematrix[blendslotcount];
    if(!matrices && !b.dqs) b.dqs = new dualquaternion[blendslotcount];
    blendposes(pose, matrices ? nullptr : b.dqs, matrices ? b.mats : nullptr);
    // made again in place: what the vertex program holds of it is stale
    const void *made = matrices ? (const void *)b.mats : (const void *)b.dqs;
    if(modelrenderstate.uploadedblends == made) modelrenderstate.uploadedblends = nullptr;
    return &b;
}

void skelmeshgroup::rendermeshes(const animframes &a, modelpart *p, skelskinentry &e)
{
    vertexsource src = capvbo ? buffersource(e.vertexbuffer) : (vertexsource)e.clientverts;
    for(int i = 0; i < meshlist.length && i < p->meshskins.length; i++)
        static_cast<skelmesh *>(meshlist[i])->render(a, p->meshskins[i], src, capvbo ? nullptr : e.clientverts);
}

void skelmeshgroup::draw(animframes *af, float pitch, const vec3 &axis, modelpart *p)
{
    if(!rig || refused) return;
    bool normals, tangents;
    partlayoutneeds(*p, normals, tangents);
    // Set before gpuskinned() is asked, which reads it. 21845 triangles make 65535 corners and
    // still fit; one more makes 65538 and the group is skinned on the CPU.
    cpuonly = groupvertices(*this, true) > skelmaxvertices;
    bool animated = rig->framecount > 0;
    if(animated && (rig->posecache.empty() || rig->skinningmodechanged()))
    {
        // Cached poses are in the form of the old mode, matrices or dual quaternions, so they are
        // dropped before the mode is chosen again.
        rig->flushposes();
        rig->setskinningmode();
    }
    if(normals != hasnormals || tangents != hastangents) releasegl();
    const animframes &a = af[0];
    if(!animated)
    {
        skelskinentry &e = skincache[0];
        if(!e.hasdata()) genbuffers(normals, tangents, e);
        if(refused) return;
        bindbuffers(a, e, nullptr, nullptr);
        rendermeshes(a, p, e);
        linkmatrices(*rig, nullptr, p);
        return;
    }
    const rigpose &pose = rig->findpose(af, pitch, axis, static_cast<const skelpart *>(p));
    // The place in the pose cache serves as the pose's number in both the skin and blend caches.
    int owner = int(&pose - rig->posecache.data);
    bool gpu = gpuskinned();
    // With GPU skinning the vertices do not depend on the pose, so entry 0 serves all poses.
    skelskinentry &e = gpu ? skincache[0] : pickentry(skincache, owner, pose, true);
    e.lastusetime = gameclock;
    if(!e.hasdata()) genbuffers(normals, tangents, e);
    if(refused) return;
    skelblendentry *blend = blendentry(pose, owner);
    // An entry that already holds this pose skips both the skinning and the upload.
    if(!gpu && e.owner != owner)
    {
        e.owner = owner;
        setkey(e.key, pose);
        skinmeshes(pose, blend, capvbo ? sharedskinverts : e.clientverts);
        if(capvbo)
        {
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, e.vertexbuffer);
            pglBufferDataARB(GL_ARRAY_BUFFER_ARB, size_t(vertexstride) * vertexcount, sharedskinverts, GL_STREAM_DRAW_ARB);
        }
    }
    // Must come before the meshes are drawn: it leaves the bone pointers that a GLSL shader's
    // upload reads.
    bindbuffers(a, e, &pose, blend);
    rendermeshes(a, p, e);
    linkmatrices(*rig, &pose, p);
}
