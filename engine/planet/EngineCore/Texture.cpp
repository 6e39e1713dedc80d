// Texture objects of the planet renderer: the target follows the image's
// shape (3D for layered images, 1D for a single row, 2D when square, a
// rectangle texture otherwise), or the frame buffer is copied in.
#include <GL/glew.h>
#include <GL/glu.h>
#include "engine/planet/planet.h"

#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif

// The order of the tests decides: 64 x 64 x 8 gives 3D, 64 x 1 gives 1D, 64 x 64 gives 2D and 64 x
// 32 a rectangle, whose coordinates count texels instead of running from 0 to 1. The object
// remembers the target, and later updates and copies choose their GL call by it, not by the new
// image's shape.
static unsigned int targetforimage(const imagebuffer &image)
{
    if(image.depth >= 2) return GL_TEXTURE_3D;
    if(image.height < 2) return GL_TEXTURE_1D;
    return image.width == image.height ? GL_TEXTURE_2D : GL_TEXTURE_RECTANGLE;
}

void texobject::release()
{
    // An id of -1 means no texture, which makes a second release harmless.
    if(id == -1) return;
    GLuint t = GLuint(id);
    glDeleteTextures(1, &t);
    id = -1;
}

// a new texture of the target, bound, with its wrapping and filters
static int newtexture(unsigned int target, GLint wrap, bool wrapr, GLint minfilter)
{
    GLuint t = 0;
    glGenTextures(1, &t);
    // The texture stays bound on return, because the callers' uploads and copies go to whatever is
    // bound to the target.
    glBindTexture(target, t);
    if(wrapr) glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Set explicitly because GL's usual default expects mipmaps, and a texture with level 0 alone
    // would then be incomplete.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minfilter);
    return int(t);
}

void texobject::create(const imagebuffer &image, bool clamp, bool mipmap)
{
    // Frees the old texture while its id is still known, so an object can be created again without
    // a leak.
    release();
    target = targetforimage(image);
    // 3D textures are uploaded without mipmaps and rectangle textures cannot
    // have any; their filter must not ask for levels that are not there
    if(target == GL_TEXTURE_3D || target == GL_TEXTURE_RECTANGLE) mipmap = false;
    id = newtexture(target, clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT, true, mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    // Older GL accepts a plain channel count from 1 to 4 as the internal format: 3 stands for RGB,
    // 4 for RGBA.
    GLint internal = image.channels;
    switch(target)
    {
        case GL_TEXTURE_1D:
            if(mipmap) gluBuild1DMipmaps(target, internal, image.width, image.format, image.type, image.data);
            else glTexImage1D(target, 0, internal, image.width, 0, image.format, image.type, image.data);
            break;
        case GL_TEXTURE_3D:
            glTexImage3D(target, 0, internal, image.width, image.height, image.depth, 0, image.format, image.type,
                         image.data);
            break;
        default:
            // Squares and rectangles both arrive here, but mipmap is already false for rectangles,
            // so GLU sees just squares.
            if(mipmap) gluBuild2DMipmaps(target, internal, image.width, image.height, image.format, image.type, image.data);
            else glTexImage2D(target, 0, internal, image.width, image.height, 0, image.format, image.type, image.data);
            break;
    }
}

// Overwrites texels from the corner of an existing level and allocates nothing, so create or
// copyscreen must come first and the image must fit. Other mipmap levels keep their old content.
void texobject::update(const imagebuffer &image, int level)
{
    if(id != -1) glBindTexture(target, GLuint(id));
    switch(target)
    {
        case GL_TEXTURE_1D:
            glTexSubImage1D(target, level, 0, image.width, image.format, image.type, image.data);
            break;
        case GL_TEXTURE_3D:
            glTexSubImage3D(target, level, 0, 0, 0, image.width, image.height, image.depth, image.format, image.type,
                            image.data);
            break;
        default:
            glTexSubImage2D(target, level, 0, 0, image.width, image.height, image.format, image.type, image.data);
            break;
    }
}

void texobject::copyscreen(int x, int y, int w, int h, bool clamp)
{
    release();
    // Never a rectangle target, so even a 640 x 480 copy is addressed with coordinates from 0 to
    // 1.
    target = h == 1 ? GL_TEXTURE_1D : GL_TEXTURE_2D;
    id = newtexture(target, clamp ? GL_CLAMP : GL_REPEAT, false, GL_LINEAR);
    if(target == GL_TEXTURE_1D) glCopyTexImage1D(target, 0, GL_RGBA, x, y, w, 0);
    else glCopyTexImage2D(target, 0, GL_RGBA, x, y, w, h, 0);
}

// x and y pick the source corner in the frame buffer, the offsets the destination in the texture,
// whose size stays as it is.
void texobject::copysubscreen(int x, int y, int w, int h, int xoffset, int yoffset, int zoffset)
{
    if(id != -1) glBindTexture(target, GLuint(id));
    switch(target)
    {
        case GL_TEXTURE_1D: glCopyTexSubImage1D(target, 0, xoffset, x, y, w); break;
        // Fills a part of one layer, the one at zoffset; a whole volume takes a call for each
        // layer.
        case GL_TEXTURE_3D: glCopyTexSubImage3D(target, 0, xoffset, yoffset, zoffset, x, y, w, h); break;
        default: glCopyTexSubImage2D(target, 0, xoffset, yoffset, x, y, w, h); break;
    }
}
