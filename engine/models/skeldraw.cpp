// Drawing a skeletal mesh group: one client vertex array per group (position,
// texture coordinate, normal) that the CPU skins with the current pose before
// each draw, and the triangles of every mesh drawn with its skin.  Groups of a
// rig without frames keep their rest positions.
#include "engine/models/skelinternal.h"
#include "engine/core/core.h"
#include "engine/shell/shell.h"

enum { skelvertexstride = 32, skelmaxvertices = 65536 };

static void putvec(uint8_t *at, const vec3 &v) { memcpy(at, &v, sizeof(vec3)); }

bool skelmeshgroup::buildarrays()
{
    clientverts.shrink(0);
    clientindices.shrink(0);
    meshfirstindex.shrink(0);
    int total = 0;
    for(modelmesh *mm : meshlist) total += static_cast<skelmesh *>(mm)->vertcount;
    // indices are 16 bits: a group past that is refused rather than wrapped
    if(total > skelmaxvertices) return false;
    clientverts.ensurecapacity(total * skelvertexstride);
    int first = 0;
    for(modelmesh *mm : meshlist)
    {
        const skelmesh &m = *static_cast<skelmesh *>(mm);
        meshfirstindex.append(clientindices.length);
        for(int i = 0; i < m.vertcount; i++)
        {
            uint8_t v[skelvertexstride];
            putvec(v, m.verts[i].pos);
            memcpy(v + 12, &m.verts[i].u, 4);
            memcpy(v + 16, &m.verts[i].v, 4);
            putvec(v + 20, m.verts[i].normal);
            clientverts.appendn(v, skelvertexstride);
        }
        for(int i = 0; i < m.tricount; i++)
            for(uint16_t k : m.tris[i].vert) clientindices.append(uint16_t(first + k));
        first += m.vertcount;
    }
    meshfirstindex.append(clientindices.length);
    int most = 0;
    for(modelmesh *mm : meshlist) if(static_cast<skelmesh *>(mm)->vertcount > most) most = static_cast<skelmesh *>(mm)->vertcount;
    skinscratch.shrink(0);
    for(int i = 0; i < 2 * most; i++) skinscratch.appendnew();
    built = true;
    return true;
}

void skelmeshgroup::skinarrays(const rigpose &pose)
{
    assignblendslots();
    while(blenddqs.length < blendslotcount + 1) blenddqs.appendnew();
    while(blendmats.length < blendslotcount + 1) blendmats.appendnew();
    bool matrices = rig->matrixskinning;
    blendposes(pose, matrices ? nullptr : blenddqs.data, matrices ? blendmats.data : nullptr);
    uint8_t *out = clientverts.data;
    for(modelmesh *mm : meshlist)
    {
        const skelmesh &m = *static_cast<skelmesh *>(mm);
        if(matrices) skinverts(m, *this, pose.posematrices, blendmats.data, skinscratch.data);
        else skinverts(m, *this, pose.poses, blenddqs.data, skinscratch.data);
        for(int i = 0; i < m.vertcount; i++, out += skelvertexstride)
        {
            putvec(out, skinscratch[2 * i]);
            putvec(out + 20, skinscratch[2 * i + 1]);
        }
    }
}

static void bindclientarrays(const uint8_t *base, int word)
{
    modelrenderstatecache &rs = modelrenderstate;
    if(capvbo)
    {
        if(rs.boundvertsrc != (vertexsource)base) pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        if(rs.boundindexbuf)
        {
            pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
            rs.boundindexbuf = 0;
        }
    }
    if(rs.boundvertsrc != (vertexsource)base)
    {
        if(!rs.boundvertsrc) glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, skelvertexstride, base);
        rs.boundvertsrc = base;
    }
    if(!(word & animgeomonly))
    {
        if(!rs.tcnormalarrays || rs.boundtcsrc != (vertexsource)base)
        {
            if(!rs.tcnormalarrays) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, skelvertexstride, base + 20);
            glTexCoordPointer(2, GL_FLOAT, skelvertexstride, base + 12);
            rs.boundtcsrc = base;
            rs.tcnormalarrays = true;
        }
        if(rs.unit1texcoords) disableunit1texcoords();
        if(rs.tangentattrib)
        {
            pglDisableVertexAttribArrayARB(1);
            rs.tangentattrib = false;
        }
    }
}

void skelmeshgroup::draw(animframes *af, float pitch, const vec3 &axis, modelpart *p)
{
    if(!rig) return;
    if(!built && !buildarrays()) return;
    if(rig->framecount > 0)
    {
        // the vertex programs do not blend bones yet: every group is skinned here
        if(rig->posecache.empty() || rig->matrixskinning != (matskel != 0)) rig->flushposes();
        if(!built && !buildarrays()) return;
        const rigpose &pose = rig->findpose(af, pitch, axis, static_cast<const skelpart *>(p));
        rig->gpuskinning = false;
        skinarrays(pose);
    }
    const animframes &a = af[0];
    bindclientarrays(clientverts.data, a.word);
    for(int i = 0; i < meshlist.length && i < p->meshskins.length; i++)
    {
        int first = meshfirstindex[i], count = meshfirstindex[i + 1] - first;
        if(count <= 0) continue;
        p->meshskins[i].apply(*meshlist[i], a);
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, clientindices.data + first);
    }
}
