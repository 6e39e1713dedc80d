// The planet renderer's pixel arrays: 1D, 2D or 3D images of any GL data
// type, their storage aligned to 64 bytes and kept when an image of the same
// shape is asked for again; the bilinear lookup of float images and the three
// procedural tables.
#include <GL/glew.h>
#include <math.h>
#include <string.h>
#include "engine/planet/planet.h"
#include "engine/planet/noiseinternal.h"

// Keeps an image's pixels in one block that init sets up, either its own allocation or the
// caller's memory, and that the other code reaches through data. gltypesize gives the bytes behind
// pixelsize, and so the size of the allocation. The sampler reads the block as floats, while the
// table makers fill it byte by byte and never reshape the image, so init has to come first.
int gltypesize(unsigned int type)
{
    switch(type)
    {
        case GL_BYTE:
        case GL_UNSIGNED_BYTE: return 1;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT: return 2;
        case GL_INT:
        case GL_UNSIGNED_INT:
        case GL_FLOAT: return 4;
        case GL_DOUBLE: return 8;
        default: return 0;
    }
}

imagebuffer::imagebuffer()
    : width(0), height(0), depth(0), type(0), channels(0), pixelsize(0), storage(nullptr), data(nullptr), format(0)
{
}

imagebuffer::~imagebuffer() { release(); }

void imagebuffer::init(int w, int h, int d, int ch, unsigned int fmt, unsigned int ty, void *external)
{
    // Storage is null after release and for external pixels, so such an image is always set up
    // afresh. On reuse the old pixels stay, and only the format, which has no part in the byte
    // count, changes.
    if(storage && w == width && h == height && d == depth && ty == type && ch == channels)
    {
        format = uint16_t(fmt);
        return;
    }
    release();
    width = w;
    height = h;
    depth = d;
    type = ty;
    channels = ch;
    // Four GL_FLOAT channels give 16; an unknown type gives 0, which makes bytes() 0 as well.
    pixelsize = ch * gltypesize(ty);
    if(external) data = (unsigned char *)external;
    else
    {
        storage = new unsigned char[bytes() + 63];
        // Steps up to the next multiple of 64: an address 16 past one gets 48 added, and the outer
        // mask turns the 64 of an aligned address into 0. The 63 spare bytes cover the largest
        // step, and storage keeps the address delete[] needs.
        data = storage + ((64 - (uintptr_t(storage) & 63)) & 63);
    }
    format = uint16_t(fmt);
}

void imagebuffer::release()
{
    delete[] storage;
    storage = nullptr;
    data = nullptr;
}

void imagebuffer::sample(float *out, float x, float y) const
{
    if(channels <= 0 || !data) return;
    const float *p = (const float *)data;
    float fx = x * (width - 1), fy = y * (height - 1);
    int ix = int(fx), iy = int(fy);
    // Stops one pixel early so that a right neighbour exists: with width 5, x = 1 gives fx 4, ix 3
    // and tx 1, which is the last pixel in full.
    ix = ix > width - 2 ? width - 2 : ix;
    iy = iy > height - 2 ? height - 2 : iy;
    // Must follow the upper limit, which is -1 for a width of 1.
    ix = ix < 0 ? 0 : ix;
    iy = iy < 0 ? 0 : iy;
    float tx = fx - ix, ty = fy - iy;
    // a single row or column has no second pixel to blend with
    int dx = width > 1 ? channels : 0, dy = height > 1 ? width * channels : 0;
    const float *a = p + (iy * width + ix) * channels;
    for(int k = 0; k < channels; k++)
        out[k] = (1 - ty) * ((1 - tx) * a[k]) + (1 - ty) * (tx * a[k + dx]) + ty * ((1 - tx) * a[k + dy]) +
                 ty * (tx * a[k + dx + dy]);
}

// ---------------------------------------------------------------------------
// Procedural tables, into unsigned-byte images whose storage exists

void ramptable(imagebuffer &image)
{
    if(!image.data || image.channels < 1) return;
    unsigned char *p = image.data;
    for(int i = 0; i < image.width; i++)
    {
        for(int c = 0; c < image.channels - 1; c++) *p++ = 255;
        *p++ = (unsigned char)int(255 * powf(float(i) / float(image.width), 0.75f) + 0.5f);
    }
}

void glowtable(imagebuffer &image, float steepness, float radius)
{
    // Two bytes are written per pixel, whatever the channel count.
    if(!image.data || image.bytes() < size_t(image.width) * image.height * 2) return;
    unsigned char *p = image.data;
    for(int i = 0; i < image.height; i++)
        for(int j = 0; j < image.width; j++)
        {
            float dx = (j + 0.5f) / image.width - 0.5f, dy = (i + 0.5f) / image.height - 0.5f;
            float e = sqrtf(dx * dx + dy * dy) - radius;
            if(e < 0) e = 0;
            float o = powf(2, e * steepness);
            // Inside the radius o is 1 and v 255; o = 1.5 gives 128, and v reaches 0 at o = 2,
            // where e * steepness is 1.
            unsigned char v = o > 2 ? 0 : (unsigned char)(int((2 - o) * 255 + 0.5f) & 0xFF);
            *p++ = v;
            *p++ = v;
        }
}

void noisevolume(imagebuffer &image, int seed)
{
    if(!image.data || image.bytes() < size_t(image.width) * image.height * image.depth * 2) return;
    CFractal fractal;
    fractal.setparams(3, seed, 0.5f, 2.0f);
    unsigned char *p = image.data;
    for(int z = 0; z < image.depth; z++)
        for(int y = 0; y < image.height; y++)
            for(int x = 0; x < image.width; x++)
            {
                float at[3] = {x / 16.0f, y / 16.0f, z / 16.0f};
                // Maps the noise to 0..1 and cuts the lower half: 0.5 becomes 0.75 and is stored
                // as 191, while -0.2 becomes 0.4 and is stored as 0.
                float n = (fractal.fbm(at, 4) + 1) * 0.5f;
                *p++ = 255;
                *p++ = n < 0.5f ? 0 : (unsigned char)int(n * 255 + 0.5f);
            }
}
