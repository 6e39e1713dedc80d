// Drawing a terrain subtree: each node puts its leaf quadrants into the
// planet's list of the frame, a fan of eight triangles and a border whose
// edges take the fine form where the node beside them is a level finer, so
// no cracks open between levels.  The node's tiles are reached through
// texture coordinates made when it is built, which map its face coordinates
// onto the centres of its texels in the atlas, so the whole terrain goes out
// in one drawing.
#include <GL/glew.h>
#include "engine/planet/bodyinternal.h"

// The matrix of a tile for the node's face coordinates; the identity for a
// node without a tile of its own (t -1, or past the atlas when it ran out).
static void tilematrix(const terrainnode &n, int t, float m[16])
{
    const tileatlas &a = n.planet->atlas;
    for(int i = 0; i < 16; i++) m[i] = i % 5 == 0 ? 1 : 0;
    if(t < 0) return;
    PLANETASSERT(t < a.count, "Texture", 214);
    if(t >= a.count) return;
    float A = float(a.size), T = float(a.tile);
    float su = (T - 1) / (A * (n.bounds[2] - n.bounds[0])), sv = (T - 1) / (A * (n.bounds[3] - n.bounds[1]));
    m[0] = su;
    m[5] = sv;
    m[12] = (T * (t % a.perrow) + 0.5f) / A - n.bounds[0] * su;
    m[13] = (T * (t / a.perrow) + 0.5f) / A - n.bounds[1] * sv;
}

void terrainnode::maptiles()
{
    // a node without a colour tile is drawn from its face coordinates on both units
    float colourm[16], normalm[16];
    tilematrix(*this, colourtile == notile ? -1 : colourtile, colourm);
    tilematrix(*this, colourtile == notile ? -1 : normaltile, normalm);
    for(planetvertex &v : vertices)
    {
        v.colourst[0] = colourm[0] * v.u + colourm[12];
        v.colourst[1] = colourm[5] * v.v + colourm[13];
        v.normalst[0] = normalm[0] * v.u + normalm[12];
        v.normalst[1] = normalm[5] * v.v + normalm[13];
    }
}

// The triangles of leaf quadrant q, numbered from the node's first vertex:
// its fan of eight, then each edge's border in the fine form where the node
// beside it is a level finer.  The fan goes into the list as the triangles a
// fan makes, in the fan's winding.
static int quadrantindices(terrainnode &n, int q, uint32_t first, uint32_t *out)
{
    static const uint8_t fan[10] = {20, 22, 12, 2, 10, 18, 28, 38, 30, 22};
    static const uint8_t bases[4] = {0, 4, 36, 40};
    // per edge: the coarse form's two triangles, the fine form's four
    static const uint8_t coarse[4][6] = {
        {0, 10, 2, 2, 12, 4}, {4, 12, 22, 22, 30, 40}, {40, 30, 38, 38, 28, 36}, {36, 28, 18, 18, 10, 0}};
    static const uint8_t fine[4][12] = {
        {0, 10, 1, 1, 10, 2, 2, 12, 3, 3, 12, 4},
        {4, 12, 13, 13, 12, 22, 22, 30, 31, 31, 30, 40},
        {40, 30, 39, 39, 30, 38, 38, 28, 37, 37, 28, 36},
        {36, 28, 27, 27, 28, 18, 18, 10, 9, 9, 10, 0},
    };
    uint32_t base = first + bases[q];
    int k = 0;
    for(int i = 1; i < 9; i++)
    {
        out[k++] = base + fan[0];
        out[k++] = base + fan[i];
        out[k++] = base + fan[i + 1];
    }
    for(int e = 0; e < 4; e++)
    {
        bool finer = n.neighbour(q, e, false) != nullptr;
        const uint8_t *tri = finer ? fine[e] : coarse[e];
        for(int i = 0, m = finer ? 12 : 6; i < m; i++) out[k++] = base + tri[i];
    }
    return k;
}

enum { quadrantmostindices = 24 + 48 };

static void drawlist(const terrainbuffer &t, const uint32_t *indices, int count)
{
    if(count <= 0 || t.capacity <= 0) return;
    t.bind();
    GLuint last = GLuint(t.capacity * vertexcount - 1);
    if(glDrawRangeElements) glDrawRangeElements(GL_TRIANGLES, 0, last, count, GL_UNSIGNED_INT, indices);
    else glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, indices);
}

int terrainnode::drawquadrant(int q)
{
    uint32_t indices[quadrantmostindices];
    int n = slot >= 0 ? quadrantindices(*this, q, uint32_t(slot * vertexcount), indices) : 0;
    drawlist(planet->terrain, indices, n);
    return n / 3;
}

int terrainnode::draw()
{
    planetdrawstats &st = planet->stats;
    if(level() > st.deepest) st.deepest = level();
    std::vector<uint32_t> &list = planet->terrain.indices;
    int triangles = 0;
    for(int i = 0; i < 4; i++)
    {
        int q = quadorder[i];
        if(hidden(q) || culled(q)) continue;
        if(children[q])
        {
            triangles += children[q]->draw();
            continue;
        }
        if(slot < 0) continue;
        size_t at = list.size();
        list.resize(at + quadrantmostindices);
        int n = quadrantindices(*this, q, uint32_t(slot * vertexcount), list.data() + at);
        list.resize(at + size_t(n));
        triangles += n / 3;
        st.leaves++;
    }
    return triangles;
}

void planetbody::drawterrain()
{
    // the list of the frame, made again after the trees or their culling changed
    if(terrain.stale)
    {
        terrain.indices.clear();
        for(uint8_t f : faceorder)
            if(roots[f]) stats.triangles += roots[f]->draw();
        terrain.stats = stats;
        terrain.stale = false;
    }
    else stats = terrain.stats;

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    for(GLenum unit : {GL_TEXTURE1_ARB, GL_TEXTURE0_ARB})
    {
        if(glClientActiveTexture) glClientActiveTexture(unit);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    drawlist(terrain, terrain.indices.data(), int(terrain.indices.size()));
    for(GLenum unit : {GL_TEXTURE1_ARB, GL_TEXTURE0_ARB})
    {
        if(glClientActiveTexture) glClientActiveTexture(unit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    if(glBindBufferARB) glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}
