// The texture atlas of a planet's terrain tiles: a stack of free tile numbers
// and the upload of the node tile being built into its place in the texture.
#include <GL/glew.h>
#include "engine/planet/bodyinternal.h"

void tileatlas::reset()
{
    size = 1024;
    tile = tilesize;
    channels = 3;
    format = GL_RGB;
    type = GL_UNSIGNED_BYTE;
    perrow = 60;
    count = 3600;
    used = 0;
    delete[] freetiles;
    freetiles = new int[count];
    for(int i = 0; i < count; i++) freetiles[i] = i;
}

int tileatlas::alloc()
{
    // with every tile handed out the node goes without one
    PLANETASSERT(freetiles && used < count, "Texture", 145);
    if(!freetiles || used >= count) return count;
    return freetiles[used++];
}

void tileatlas::free(int t)
{
    PLANETASSERT(used > 0 && t >= 0 && t < count, "Texture", 154);
    if(!freetiles || used <= 0 || t < 0 || t >= count) return;
    freetiles[--used] = t;
}

void tileatlas::upload(int t)
{
    if(texture.id != -1) glBindTexture(GL_TEXTURE_2D, GLuint(texture.id));
    PLANETASSERT(nodetile.width == tile, "Texture", 169);
    PLANETASSERT(nodetile.height == tile, "Texture", 170);
    PLANETASSERT(nodetile.format == format, "Texture", 171);
    PLANETASSERT(nodetile.type == type, "Texture", 172);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, tile * (t % perrow), tile * (t / perrow), nodetile.width, nodetile.height,
                    nodetile.format, nodetile.type, nodetile.data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void tileatlas::release()
{
    delete[] freetiles;
    freetiles = nullptr;
    used = 0;
    texture.release();
    image.release();
}
