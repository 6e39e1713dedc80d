// The terrain buffer of a planet: every node's 81 vertices in a slot of one
// vertex buffer (or one client copy), handed out from a stack of free
// slots, the buffer doubled with every node's vertices put back when none is
// left; and the arrays of the terrain's drawing pointing into it.
#include <GL/glew.h>
#include "engine/planet/bodyinternal.h"

enum { firstslots = 64 };

int terrainbuffer::take(terrainnode *node)
{
    if(freeslots.empty())
    {
        int grown = capacity ? 2 * capacity : firstslots;
        buffer.Init(planetvertexformat(), grown * vertexcount, nullptr, GL_DYNAMIC_DRAW_ARB);
        owners.resize(size_t(grown), nullptr);
        for(int s = grown - 1; s >= capacity; s--) freeslots.push_back(s);
        for(int s = 0; s < capacity; s++)
            if(owners[size_t(s)]) upload(s, owners[size_t(s)]->vertices);
        capacity = grown;
    }
    int s = freeslots.back();
    freeslots.pop_back();
    owners[size_t(s)] = node;
    stale = true;
    return s;
}

void terrainbuffer::give(int s)
{
    if(s < 0 || s >= capacity || !owners[size_t(s)]) return;
    owners[size_t(s)] = nullptr;
    freeslots.push_back(s);
    stale = true;
}

void terrainbuffer::upload(int s, const planetvertex *v)
{
    const size_t bytes = sizeof(planetvertex) * vertexcount;
    buffer.update(size_t(s) * bytes, bytes, v);
}

static void texcoords(GLenum unit, const unsigned char *base, size_t offset)
{
    if(glClientActiveTexture) glClientActiveTexture(unit);
    glTexCoordPointer(2, GL_FLOAT, sizeof(planetvertex), base + offset);
}

void terrainbuffer::bind() const
{
    const unsigned char *base = buffer.bind();
    glVertexPointer(3, GL_FLOAT, sizeof(planetvertex), base + offsetof(planetvertex, pos));
    glNormalPointer(GL_FLOAT, sizeof(planetvertex), base + offsetof(planetvertex, normal));
    texcoords(GL_TEXTURE1_ARB, base, offsetof(planetvertex, normalst));
    texcoords(GL_TEXTURE0_ARB, base, offsetof(planetvertex, colourst));
}

void terrainbuffer::release()
{
    buffer.release();
    capacity = 0;
    freeslots.clear();
    owners.clear();
    indices.clear();
    stale = true;
}
