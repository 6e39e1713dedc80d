// Drawing a terrain subtree: each node draws its leaf quadrants from its own
// 81 vertices as a fan of eight triangles and a border list whose edges take
// the fine form where the node beside them is a level finer, so no cracks
// open between levels.  The node's tiles are reached through texture matrices
// that map its face coordinates onto the centres of its texels in the atlas.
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

static void settexcoords(GLenum unit, const unsigned char *base)
{
    if(glClientActiveTexture) glClientActiveTexture(unit);
    glTexCoordPointer(2, GL_FLOAT, sizeof(planetvertex), base + 24);
}

// the node's vertices as the arrays' source
static void bindvertices(const terrainnode &n)
{
    const unsigned char *base = nullptr;
    if(n.buffer.id != -1) glBindBufferARB(GL_ARRAY_BUFFER_ARB, GLuint(n.buffer.id));
    else
    {
        if(glBindBufferARB) glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        base = n.buffer.clientcopy;
    }
    glVertexPointer(3, GL_FLOAT, sizeof(planetvertex), base);
    glNormalPointer(GL_FLOAT, sizeof(planetvertex), base + 12);
    settexcoords(GL_TEXTURE1_ARB, base);
    settexcoords(GL_TEXTURE0_ARB, base);
}

static void loadtilematrix(GLenum unit, const float m[16])
{
    if(glActiveTexture) glActiveTexture(unit);
    glLoadMatrixf(m);
}

// The triangles of leaf quadrant q: its fan of eight, then each edge's
// border in the fine form where the node beside it is a level finer.  The fan
// goes into the list as the triangles a fan makes, in the fan's winding, so a
// node's leaves go out in one list.
static int quadrantindices(terrainnode &n, int q, uint16_t *out)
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
    int base = bases[q], k = 0;
    for(int i = 1; i < 9; i++)
    {
        out[k++] = uint16_t(base + fan[0]);
        out[k++] = uint16_t(base + fan[i]);
        out[k++] = uint16_t(base + fan[i + 1]);
    }
    for(int e = 0; e < 4; e++)
    {
        bool finer = n.neighbour(q, e, false) != nullptr;
        const uint8_t *tri = finer ? fine[e] : coarse[e];
        for(int i = 0, m = finer ? 12 : 6; i < m; i++) out[k++] = uint16_t(base + tri[i]);
    }
    return k;
}

enum { quadrantmostindices = 24 + 48 };

int terrainnode::drawquadrant(int q)
{
    uint16_t indices[quadrantmostindices];
    int n = quadrantindices(*this, q, indices);
    glDrawElements(GL_TRIANGLES, n, GL_UNSIGNED_SHORT, indices);
    return n / 3;
}

int terrainnode::draw()
{
    planetdrawstats &st = planet->stats;
    if(level() > st.deepest) st.deepest = level();
    // the body keeps a pushed texture matrix on units 0 and 1 while it draws
    // textured; each node loads its own before its leaf quadrants
    bool tiled = planet->drawtextured && leaf();
    float normalm[16], colourm[16];
    if(tiled)
    {
        tilematrix(*this, colourtile == notile ? -1 : normaltile, normalm);
        tilematrix(*this, colourtile == notile ? -1 : colourtile, colourm);
    }
    int triangles = 0, pending = 0;
    uint16_t indices[4 * quadrantmostindices];
    bool ready = false; // the vertices and matrices are this node's
    auto flush = [&]() {
        if(!pending) return;
        glDrawElements(GL_TRIANGLES, pending, GL_UNSIGNED_SHORT, indices);
        triangles += pending / 3;
        pending = 0;
    };
    for(int i = 0; i < 4; i++)
    {
        int q = quadorder[i];
        if(hidden(q) || culled(q)) continue;
        if(children[q])
        {
            // the leaves so far go out first: the nearest are drawn first
            flush();
            triangles += children[q]->draw();
            ready = false;
            continue;
        }
        if(!ready)
        {
            bindvertices(*this);
            if(tiled)
            {
                loadtilematrix(GL_TEXTURE1_ARB, normalm);
                loadtilematrix(GL_TEXTURE0_ARB, colourm);
            }
            ready = true;
        }
        pending += quadrantindices(*this, q, indices + pending);
        st.leaves++;
    }
    flush();
    glFinish();
    return triangles;
}
