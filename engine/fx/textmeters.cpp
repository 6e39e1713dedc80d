// Text and meters hanging in the world: drawn in font pixels scaled to the
// particle's size and turned to face the camera.  Under water seen from above
// each takes the fog of its own depth, as one piece.
#include <math.h>
#include "engine/fx/particlesinternal.h"
#include "engine/fx/fx.h"
#include "engine/world/world.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"

// Places the modelview at o, turned to the camera and scaled to font pixels;
// fades blend by depth on the fixed-function path (fade false: it stays).
static int faceparticle(const particlerec *p, const vec3 &o, int blend, bool fade)
{
    glPushMatrix();
    glTranslatef(o.x, o.y, o.z);
    if(waterfogpass)
    {
        if(renderpath != pathfixed) loadfogplane(0, reflectz - o.z, true);
        else if(fade)
        {
            float f = waterfog > 0 ? 1 - (reflectz - o.z) / waterfog : 0;
            f = f < 0 ? 0 : (f > 1 ? 1 : f);
            blend = int(blend * f) & 0xFF;
        }
    }
    float yaw = cameraent ? cameraent->yaw : 0, pitch = cameraent ? cameraent->pitch : 0;
    glRotatef(yaw - 180, 0, 0, 1);
    glRotatef(pitch - 90, 1, 0, 0);
    float s = p->size / 80;
    glScalef(-s, s, -s);
    return blend;
}

// the water view's own fog plane again, after a particle drew with its depth's
static void restorefogplane()
{
    if(waterfogpass && renderpath != pathfixed) loadfogplane(1, reflectz, true);
}

static int fontlineheight() { return currentfont ? currentfont->lineheight : 0; }

// ---------------------------------------------------------------------------
// Text

void textrenderer::freepart(particlerec *p)
{
    if(p->flags & partownstext) delete[] p->extra.text;
    p->extra.text = nullptr;
    p->flags &= ~(partholdstext | partownstext);
}

void textrenderer::endparts() { restorefogplane(); }

const char *shownparticletext(const particlerec *p)
{
    // only emittext gives a text particle its text
    const char *text = p->flags & partholdstext ? p->extra.text : nullptr;
    return text && text[0] == '@' ? text + 1 : text;
}

void textrenderer::drawparticle(particlerec *p, const vec3 &o, const vec3 &d, int blend, int t, const uint8_t *colour)
{
    const char *text = shownparticletext(p);
    if(!text) return;
    blend = faceparticle(p, o, blend, true);
    int x = -(textlinewidth(text) / 2), y = 0;
    if(kindindex() == typetextup)
    {
        uint32_t h = seededrandom(recordseed(p));
        x += int(h % 100) - 50;
        y = -int(h % 101);
    }
    glTranslatef(float(x), float(y), 50);
    drawtextat(text, 0, 0, colour[0], colour[1], colour[2], blend, -1, -1);
    glPopMatrix();
}

// ---------------------------------------------------------------------------
// Meters

static void leftcap(float h, int step, float *out)
{
    float a = float(step) * float(M_PI) / (metercapsteps - 1);
    out[0] = -sinf(a) * h / 2;
    out[1] = (1 + cosf(a)) * h / 2;
}

static void rightcap(float x, float h, int step, float *out)
{
    leftcap(h, step, out);
    out[0] = x - out[0];
}

int meterstrip(int part, float h, float v, float (*out)[2])
{
    float w = 8 * h, f = w * v;
    int n = 0;
    switch(part)
    {
        case meterfilled: // from the top to the bottom, across the bar
            for(int i = 0; i < metercapsteps; i++)
            {
                rightcap(f, h, i, out[n++]);
                leftcap(h, i, out[n++]);
            }
            break;
        case meterempty: // from the bottom to the top, from the fill to the end
            for(int i = metercapsteps - 1; i >= 0; i--)
            {
                rightcap(f, h, i, out[n++]);
                rightcap(w, h, i, out[n++]);
            }
            break;
        case meterborder:
            for(int i = 0; i < metercapsteps; i++) leftcap(h, i, out[n++]);
            for(int i = metercapsteps - 1; i >= 0; i--) rightcap(w, h, i, out[n++]);
            break;
        case meterfillend:
            for(int i = 0; i < metercapsteps; i++) rightcap(f, h, i, out[n++]);
            break;
    }
    return n;
}

static void drawmeterpart(GLenum mode, int part, float h, float v)
{
    float points[2 * metercapsteps][2];
    int n = meterstrip(part, h, v, points);
    glBegin(mode);
    for(int i = 0; i < n; i++) glVertex2f(points[i][0], points[i][1]);
    glEnd();
    extravertcount += n;
}

void meterrenderer::beginparts()
{
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    if(particlenotextureshader && renderpath != pathfixed) shader::activate(particlenotextureshader);
}

void meterrenderer::endparts()
{
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    restorefogplane();
    if(particleshader && renderpath != pathfixed) shader::activate(particleshader);
}

void meterrenderer::drawparticle(particlerec *p, const vec3 &o, const vec3 &d, int blend, int t, const uint8_t *colour)
{
    faceparticle(p, o, blend, false);
    float h = float(fontlineheight()), v = p->extra.number;
    glTranslatef(-4 * h, 0, 0);
    glColor3ub(colour[0], colour[1], colour[2]);
    drawmeterpart(GL_TRIANGLE_STRIP, meterfilled, h, v);
    if(kindindex() == typemetervs) glColor3ub(colour[2], colour[1], colour[0]);
    else glColor3ub(0, 0, 0);
    drawmeterpart(GL_TRIANGLE_STRIP, meterempty, h, v);
    if(outlinemeters)
    {
        glColor3f(0, 0.8f, 0);
        drawmeterpart(GL_LINE_LOOP, meterborder, h, v);
        drawmeterpart(GL_LINE_STRIP, meterfillend, h, v);
    }
    glPopMatrix();
}
