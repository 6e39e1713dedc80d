// Models on the fixed-function path: GL light 0 lights them and texture-unit
// combiners stand in for the model shaders.  With masks the masks picture
// sits on unit 0 (glow in its luminance, reflection in its alpha) and the
// diffuse picture on unit 1, scaled back up by the same factor the glow
// constant was divided by.  While a refraction fogs by depth a 1D ramp on one
// more unit fades the model into the water colour.
#include "engine/models/modelsinternal.h"
#include "engine/core/core.h"
#include "engine/world/world.h"

int glowscalefor(float glowlevel, float floor)
{
    if(glowlevel > 2) return 4;
    return glowlevel > 1 || floor > 1 ? 2 : 1;
}

// dark colours are lifted by up to half again, so a dim light still shows shape
static void liftcolour(float c[4])
{
    float m = c[0] > c[1] ? (c[0] > c[2] ? c[0] : c[2]) : (c[1] > c[2] ? c[1] : c[2]);
    if(m > 0.001f && m < 1)
    {
        float k = 1 / m < 1.5f ? 1 / m : 1.5f;
        for(int i = 0; i < 3; i++) c[i] *= k;
    }
}

float sharedambient(float ambient, float share)
{
    return ambient < 1 ? ambient + (1 - ambient) * (1 - share) : ambient;
}

void light0colours(const vec3 &lc, float ambient, float floor, float share, float amb[4], float diff[4])
{
    float v = sharedambient((ambient > floor ? ambient : floor) * 0.75f, share), w;
    if(v < 1) w = 1 - v;
    else
    {
        v = 1;
        w = 0;
    }
    for(int i = 0; i < 3; i++)
    {
        amb[i] = lc[i] * v;
        diff[i] = lc[i] * w;
    }
    amb[3] = diff[3] = 1;
    liftcolour(amb);
    liftcolour(diff);
}

static void setmaterial(float v, float alpha)
{
    GLfloat m[4] = { v, v, v, alpha };
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, m);
}

// the colour the skin draws with: its own level, the material for lighting, or the light
static void skincolour(const modelskin &s, const vec3 &lc, float k, float alpha)
{
    if(s.fullbrightlevel != 0) glColor4f(s.fullbrightlevel / k, s.fullbrightlevel / k, s.fullbrightlevel / k, alpha);
    else if(lightmodels) setmaterial(1 / k, alpha);
    else glColor4f(lc.x / k, lc.y / k, lc.z / k, alpha);
}

static void withmasks(const modelskin &s, const animframes &a, const vec3 &lc, float floor, int fogunit)
{
    modelrenderstatecache &rs = modelrenderstate;
    bool refl = s.reflective(a), translucent = (a.word & animtranslucent) != 0;
    if(rs.overbright)
    {
        cleartmu(0);
        rs.overbright = false;
    }
    if(!rs.maskson) configuretmu(0, "K , C @ T", refl ? "Ca * Ta" : nullptr);
    int k = glowscalefor(s.glowlevel, floor);
    float e = refl ? s.reflectmax * 0.2f + s.reflectmin * 0.8f : 1;
    settmucolour(0, s.glowlevel / k, s.glowlevel / k, s.glowlevel / k, 0);
    skincolour(s, lc, float(k), e);
    selecttextureunit(1);
    bool configure = !rs.maskson || (refl && !rs.envmapping) || translucent;
    if(!rs.maskson) glEnable(GL_TEXTURE_2D);
    if(configure)
    {
        if(refl) configuretmu(1, "P * T", "= Pa");
        else if(translucent)
        {
            settmucolour(1, 0, 0, 0, s.translucentalpha);
            configuretmu(1, "P * T", "Ta * Ka");
        }
        else configuretmu(1, "P * T", "= Ta");
    }
    settmuscale(1, k, 0);
    if(refl && translucent)
    {
        selecttextureunit(rs.envmapunit);
        settmucolour(rs.envmapunit, 0, 0, 0, s.translucentalpha);
    }
    if(fogunit < 0) selecttextureunit(0);
    rs.maskson = true;
}

static void withoutmasks(const modelskin &s, const animframes &a, const vec3 &lc, float floor)
{
    modelrenderstatecache &rs = modelrenderstate;
    if(rs.maskson) dropmasks();
    float k = 1;
    if(floor > 1 && maxtmus > 0)
    {
        if(!rs.overbright) configuretmu(0, "C * T x 2", nullptr);
        rs.overbright = true;
        k = 2;
    }
    else if(rs.overbright)
    {
        cleartmu(0);
        rs.overbright = false;
    }
    skincolour(s, lc, k, a.word & animtranslucent ? s.translucentalpha : 1);
}

static void fogunitfor(const modelskin &s, const animframes &a, bool masks, int f)
{
    modelrenderstatecache &rs = modelrenderstate;
    if(f == rs.modelfogunit) selecttextureunit(f);
    else
    {
        rs.modelfogunit = f;
        selecttextureunit(f);
        glEnable(GL_TEXTURE_1D);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glEnable(GL_TEXTURE_GEN_S);
        configuretmu(f, "K , P @ Ta", masks && s.reflective(a) ? "Ka , Pa @ Ta" : "= Pa");
        unsigned char r, g, b;
        watertint(r, g, b);
        settmucolour(f, r / 255.0f, g / 255.0f, b / 255.0f, 0);
        glBindTexture(GL_TEXTURE_1D, fogramptexture());
    }
    if(!rs.fogtexture)
    {
        glEnable(GL_TEXTURE_1D);
        rs.fogtexture = true;
    }
    // the ramp coordinate grows with the depth below the water plane
    float depth = float(waterfog ? waterfog : 1);
    const plane &p = rs.partfogplane;
    GLfloat s_[4] = { -p.normal.x / depth, -p.normal.y / depth, -p.normal.z / depth, -p.offset / depth };
    glTexGenfv(GL_S, GL_OBJECT_PLANE, s_);
    selecttextureunit(0);
}

void modelskin::setcombiners(const animframes &a, bool masks)
{
    modelrenderstatecache &rs = modelrenderstate;
    if(fullbrightlevel == 0)
    {
        if(lightmodels) switchcap(GL_LIGHTING, rs.lighting, true);
    }
    else switchcap(GL_LIGHTING, rs.lighting, false);
    int f = -1;
    if(waterfogpass)
    {
        f = masks ? 2 : 1;
        if(rs.modelfogunit >= 0 && rs.modelfogunit != f) disablefogunit(true);
    }
    // the diffuse picture moves between units 0 and 1
    if(masks != rs.maskson) rs.boundskintex = rs.boundmaskstex = nullptr;
    float floor = a.word & animfullbright ? fullbrightmodels / 100.0f : 0;
    const vec3 &c = rs.modellightcolour;
    vec3 lc(c.x > floor ? c.x : floor, c.y > floor ? c.y : floor, c.z > floor ? c.z : floor);
    if(masks) withmasks(*this, a, lc, floor, f);
    else withoutmasks(*this, a, lc, floor);
    if(f >= 0) fogunitfor(*this, a, masks, f);
    if(lightmodels && fullbrightlevel == 0)
    {
        float amb[4], diff[4];
        light0colours(lc, ambientlevel, floor, rs.modellightshare, amb, diff);
        glLightfv(GL_LIGHT0, GL_AMBIENT, amb);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, diff);
    }
}
