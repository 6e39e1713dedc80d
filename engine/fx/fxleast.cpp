// The least the effects do for the map and its material faces until water,
// lava, glare and particles land: the settings keep their defaults, lava tops
// are flat textured quads and the waterfalls refract an empty texture.
#include "engine/fx/fx.h"
#include "engine/world/world.h"
#include "engine/render/render.h"
#include "engine/core/core.h"

// no particle or decal exists yet, so a map change has nothing to wipe
void wipeparticles() {}
void removealldecals() {}

INTVAR(vertwater, 0, 1, 1, bitpersistent);
INTVAR(waterfallrefract, 0, 0, 1, bitpersistent);
int glare = 0;

void waterfalltint(unsigned char &r, unsigned char &g, unsigned char &b)
{
    const uint8_t *c = curmapheader.waterfallcolour;
    if(!c[0] && !c[1] && !c[2]) { watertint(r, g, b); return; }
    r = c[0]; g = c[1]; b = c[2];
}

void drawlavaface(const matface &m, gltexture *tex, float scale)
{
    float su = 8.0f / (scale * tex->texw), sv = 8.0f / (scale * tex->texh);
    if(vertwater) glBegin(GL_QUADS);
    float x = m.origin.x, y = m.origin.y, z = m.origin.z, w = m.ext2, h = m.ext1;
    glTexCoord2f(su * x, sv * y); glVertex3f(x, y, z);
    glTexCoord2f(su * x, sv * (y + h)); glVertex3f(x, y + h, z);
    glTexCoord2f(su * (x + w), sv * (y + h)); glVertex3f(x + w, y + h, z);
    glTexCoord2f(su * (x + w), sv * y); glVertex3f(x + w, y, z);
    if(vertwater) glEnd();
    extravertcount += 4;
}

// no refraction is captured yet: an empty texture, and the matrix unit active
void bindwaterfallrefraction(int tmu, int matrixtmu)
{
    pglActiveTextureARB(GL_TEXTURE0_ARB + tmu);
    glBindTexture(GL_TEXTURE_2D, 0);
    pglActiveTextureARB(GL_TEXTURE0_ARB + matrixtmu);
}
