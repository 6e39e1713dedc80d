// Lens flares: bright points in view spread a chain of rings and halos along
// the line from the light through the middle of the view.  The list is
// gathered anew every frame, from nearby lights and from flare entities, and
// holds no particles.
#include "engine/fx/particlesinternal.h"
#include "engine/fx/fx.h"
#include "engine/physics/physics.h"
#include "engine/geometry/geometry.h"
#include "engine/render/render.h"
#include "engine/world/world.h"

// Lights that pass the range, view and line-of-sight tests become flare records, and draw strings
// this table's pictures along the line from each light through the view axis. An entry's position
// scales that line: 1 sits on the light, 0 on the view axis, and a negative value on the far side.
// Collecting appends to the records without clearing numflares.
const flaretableentry flaretable[flaretablesize] = {
    { 2, 1.3f, 0.04f, 153 }, { 3, 1.0f, 0.1f, 102 },   { 1, 0.5f, 0.2f, 77 },    { 3, 0.2f, 0.05f, 77 },
    { 0, 0.0f, 0.04f, 77 },  { 5, -0.25f, 0.07f, 127 }, { 5, -0.4f, 0.02f, 153 }, { 5, -0.6f, 0.04f, 102 },
    { 5, -1.0f, 0.03f, 51 }, { -1, 1.0f, 0.3f, 255 },  { -2, 1.0f, 0.2f, 255 },  { -3, 1.0f, 0.25f, 255 },
};

// ---------------------------------------------------------------------------
// Collection

bool makeflare(const flarecandidate &c, const vec3 &campos, const vec3 &forward, float R, float d, bool distsquared,
               flarerec &out)
{
    vec3 v = c.pos - campos;
    out.origin = c.pos;
    out.centre = campos + forward * forward.dot(v);
    float fade = 1;
    // The size grows with distance, so a sun looks equally large from anywhere, and it is neither
    // faded nor cut off.
    if(c.sun) out.size = v.length() * flaresize / 100.0f;
    else
    {
        // without a cutoff distance nothing but a sun flares
        if(R <= 0) return false;
        if(distsquared) d = (c.pos - out.centre).squaredlength();
        // R 200 and d 50 give a fade of 0.75, so a colour of 200 becomes 150. With distsquared, d
        // is the squared distance from the view axis, and R has to be in squared units too.
        fade = (R - d) / R;
        if(fade < 0) return false;
        out.size = flaresize / 5.0f;
    }
    for(int i = 0; i < 3; i++) out.colour[i] = uint8_t(c.colour[i] * fade);
    out.sparkle = c.sparkle ? 1 : 0;
    return true;
}

void flarerenderer::addflare(const flarecandidate &c, float R, float d, bool distsquared)
{
    if(!cameraent || numflares >= maxflares) return;
    int vis = spherevisibility(0, c.pos);
    // A sun is accepted up to a visibility result of 2, other lights only at 0.
    if(c.sun ? vis > 2 : vis != 0) return;
    vec3 forward;
    yawpitchdir(cameraent->yaw, cameraent->pitch, 1, 0, forward);
    flarerec f;
    if(!makeflare(c, cameraent->pos, forward, R, d, distsquared, f)) return;
    vec3 hit;
    // The trace comes last, so it runs only for candidates that passed the other tests.
    if(!lineofsight(cameraent->pos, c.pos, hit)) return;
    flares[numflares++] = f;
}

void flarerenderer::collectlights()
{
    if(!cameraent) return;
    const vec3 &campos = cameraent->pos;
    const dynarray<int> &lights = lightsincell(float(int(campos.x)), float(int(campos.y)));
    dynarray<mapentity *> &ents = mapentities();
    for(int i : lights)
    {
        if(i < 0 || i >= ents.length) continue;
        const mapentity &e = *ents[i];
        if(e.entkind != entlight) continue;
        flarecandidate c;
        c.pos = e.entpos;
        for(int k = 0; k < 3; k++) c.colour[k] = uint8_t(e.entattrs[1 + k]);
        float R = e.entattrs[0], d = c.pos.distanceto(campos);
        // A radius of 0 marks a sun, which also sparkles and skips the distance cutoff below.
        c.sun = c.sparkle = R == 0;
        if(!c.sun && d > R) continue;
        addflare(c, R, d, false);
    }
}

// ---------------------------------------------------------------------------
// Drawing

bool flarerenderer::hasparts() const { return numflares > 0 && !inglarepass && !inreflectpass && refractmode == 0; }

// one picture of the flare chain: a cell of the 4 x 4 atlas around q
static void flarequad(const vec3 &q, float k, int cell)
{
    // Cell 9 is column 1 of row 2, so u is 0.25 and v is 0.5. The offsets a and b run along the
    // diagonals, so each serves two opposite corners.
    float u = (cell % 4) / 4.0f, v = (cell / 4 % 4) / 4.0f, e = 0.25f;
    vec3 a = (viewup - viewside) * k, b = (viewside + viewup) * k;
    glTexCoord2f(u, v + e);
    glVertex3f(q.x + a.x, q.y + a.y, q.z + a.z);
    glTexCoord2f(u + e, v + e);
    glVertex3f(q.x + b.x, q.y + b.y, q.z + b.z);
    glTexCoord2f(u + e, v);
    glVertex3f(q.x - a.x, q.y - a.y, q.z - a.z);
    glTexCoord2f(u, v);
    glVertex3f(q.x - b.x, q.y - b.y, q.z - b.z);
}

void flarerenderer::draw()
{
    bool fog = glIsEnabled(GL_FOG) != 0;
    glDisable(GL_FOG);
    if(renderpath != pathfixed) shader::activate(stdshaders[stddefault]);
    // Line of sight was settled in addflare; with the depth test on, world surfaces would cut into
    // the pictures of a visible light.
    glDisable(GL_DEPTH_TEST);
    bindtexture();
    glBegin(GL_QUADS);
    for(int i = 0; i < numflares; i++)
    {
        const flarerec &f = flares[i];
        vec3 axis = f.origin - f.centre;
        int entries = f.sparkle ? flaretablesize : flareplainentries;
        for(int j = 0; j < entries; j++)
        {
            const flaretableentry &t = flaretable[j];
            uint8_t c[3] = { f.colour[0], f.colour[1], f.colour[2] };
            int cell = t.texture;
            if(cell < 0)
            {
                // a sparkle turns through its ten frames, in one channel
                shinetime = (shinetime + 1) % 10;
                // shinetime runs 0..9 and so picks cells 6..15. It advances at each sparkle entry,
                // so the three entries of one flare show successive frames.
                cell = shinetime + 6;
                // Textures -1, -2 and -3 keep channels 0, 1 and 2, and the other two are cleared.
                for(int k = 0; k < 3; k++)
                    if(k != -t.texture - 1) c[k] = 0;
            }
            glColor4ub(c[0], c[1], c[2], t.alpha);
            flarequad(f.centre + axis * t.position, t.scale * f.size, cell);
            extravertcount += 4;
        }
    }
    glEnd();
    glEnable(GL_DEPTH_TEST);
    if(fog) glEnable(GL_FOG);
}
