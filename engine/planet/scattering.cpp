// Rayleigh and Mie single scattering between the ground sphere and the top of
// the atmosphere.  The programs get the planet's constants as uniforms; the
// fixed-function path colours the sky shells' vertices on the CPU with the
// same model, reading optical depths from a table made once per planet, and
// gives each the opacity of the air on the way to it.
#include <GL/glew.h>
#include <math.h>
#include <string.h>
#include "engine/planet/bodyinternal.h"

static const float scatterpi = 3.14159f;
enum { depthtablesize = 128, depthtablesteps = 50 };

// the light of each colour a Rayleigh and a Mie optical depth let through
static void transmitted(const cpuscattering &s, float rayleigh, float mie, float out[3])
{
    for(int k = 0; k < 3; k++) out[k] = expf(-rayleigh * s.kr4pi / s.wavelength4[k] - mie * s.km4pi);
}

// the share of what lies behind that the air covers, over the three colours
static float opacity(const cpuscattering &s, float rayleigh, float mie)
{
    float t[3];
    transmitted(s, rayleigh > 0 ? rayleigh : 0, mie > 0 ? mie : 0, t);
    float o = 1 - (t[0] + t[1] + t[2]) / 3;
    return o > 0 ? o : 0;
}

void planetbody::setscattering(glslprogram &p)
{
    float R = radius, A = atmosphereradius;
    float l = light.length();
    vec3 lightdir = l > 0 ? light / l : light;
    glUniform3fARB(p.uniform("v3CameraPos"), camera.x, camera.y, camera.z);
    glUniform3fARB(p.uniform("v3LightPos"), lightdir.x, lightdir.y, lightdir.z);
    glUniform3fARB(p.uniform("v3InvWavelength"), 1 / powf(wavelength[0], 4), 1 / powf(wavelength[1], 4),
                   1 / powf(wavelength[2], 4));
    glUniform1fARB(p.uniform("fCameraHeight"), camera.length());
    glUniform1fARB(p.uniform("fCameraHeight2"), camera.squaredlength());
    glUniform1fARB(p.uniform("fInnerRadius"), R);
    glUniform1fARB(p.uniform("fInnerRadius2"), R * R);
    glUniform1fARB(p.uniform("fOuterRadius"), A);
    glUniform1fARB(p.uniform("fOuterRadius2"), A * A);
    glUniform1fARB(p.uniform("fKrESun"), kr * esun);
    glUniform1fARB(p.uniform("fKmESun"), km * esun);
    glUniform1fARB(p.uniform("fKr4PI"), kr * 4 * scatterpi);
    glUniform1fARB(p.uniform("fKm4PI"), km * 4 * scatterpi);
    glUniform1fARB(p.uniform("fScale"), 1 / (A - R));
    glUniform1fARB(p.uniform("fScaleDepth"), 0.25f);
    glUniform1fARB(p.uniform("fScaleOverScaleDepth"), 4 / (A - R));
    glUniform1fARB(p.uniform("g"), g);
    glUniform1fARB(p.uniform("g2"), g * g);
    glUniform1iARB(p.uniform("nSamples"), 2);
    glUniform1fARB(p.uniform("fSamples"), 2.0f);
    glUniform1iARB(p.uniform("s2Tex"), 0);
}

void planetbody::initscattering()
{
    cpuscattering &s = scatter;
    float l = light.length();
    s.lightdir = l > 0 ? light / l : vec3(0, 0, 0);
    s.lastlight = light;
    s.samples = 4;
    s.kr4pi = kr * 4 * scatterpi;
    s.km4pi = km * 4 * scatterpi;
    for(int i = 0; i < 3; i++) s.wavelength4[i] = powf(wavelength[i], 4);
    s.rayleighdepth = 0.25f;
    s.miedepth = 0.1f;
    s.ready = true;
    // the shells' scattered colours were for the old light
    s.scattered = false;
    // the table depends on the radii alone: it is made again only when they change
    bool same = s.opticaldepth.storage && s.innerradius == radius && s.outerradius == atmosphereradius;
    s.innerradius = radius;
    s.outerradius = atmosphereradius;
    s.scale = s.outerradius > s.innerradius ? 1 / (s.outerradius - s.innerradius) : 0;
    if(!same && s.outerradius > s.innerradius)
        opticaldepthtable(s.opticaldepth, s.innerradius, s.outerradius, s.rayleighdepth, s.miedepth);
    if(s.outerradius > s.innerradius)
    {
        // straight down from the top: the table's first row, from the ground
        float depth[4];
        opticaldepthat(s.opticaldepth, s.innerradius, s.scale, s.innerradius, 1, depth);
        s.plainopacity = opacity(s, depth[1], depth[3]);
    }
    else s.plainopacity = 0;
}

void opticaldepthtable(imagebuffer &image, float ri, float ro, float hr, float hm)
{
    image.init(depthtablesize, depthtablesize, 1, 4, GL_RGBA, GL_FLOAT);
    float *t = (float *)image.data, depth = ro - ri;
    for(int r = 0; r < depthtablesize; r++)
    {
        float k = 1 - r / 64.0f, sine = sqrtf(fmaxf(0, 1 - k * k));
        for(int c = 0; c < depthtablesize; c++)
        {
            float f = ri + 0.000001f + depth * c / depthtablesize;
            float b = 2 * f * k, d = b * b - 4 * (f * f - ri * ri);
            float *texel = t + (r * depthtablesize + c) * 4;
            bool ground = d >= 0 && ((-b - sqrtf(d)) / 2 > 0 || (sqrtf(d) - b) / 2 > 0);
            if(ground && r > 0)
            {
                const float *above = texel - depthtablesize * 4;
                texel[0] = 0.75f * above[0];
                texel[2] = 0.75f * above[2];
            }
            else
            {
                texel[0] = expf(-(f - ri) / depth / hr);
                texel[2] = expf(-(f - ri) / depth / hm);
            }
            float far = (sqrtf(b * b - 4 * (f * f - ro * ro)) - b) / 2, segment = far / depthtablesteps;
            float rayleigh = 0, mie = 0;
            for(int i = 0; i < depthtablesteps; i++)
            {
                // the ray leaves the start point (0, f) in the direction (sine, k)
                float along = (i + 0.5f) * segment, x = sine * along, y = f + k * along;
                float h = (sqrtf(x * x + y * y) - ri) / depth;
                if(h < 0) h = 0;
                rayleigh += expf(-h / hr);
                mie += expf(-h / hm);
            }
            texel[1] = rayleigh * segment / depth;
            texel[3] = mie * segment / depth;
        }
    }
}

void opticaldepthat(const imagebuffer &table, float ri, float scale, float height, float cosine, float out[4])
{
    if(table.channels <= 0 || !table.data)
    {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    int w = table.width, h = table.height;
    float x = (height - ri) * scale * (w - 1), y = (cosine * -0.5f + 0.5f) * (h - 1);
    // limited before it is truncated; a value that is not a number lands in the first cell
    int ix = x >= 0 ? (x < w - 2 ? int(x) : w - 2) : 0, iy = y >= 0 ? (y < h - 2 ? int(y) : h - 2) : 0;
    float fx = x - ix, fy = y - iy;
    const float *t = (const float *)table.data;
    const float *a = t + (iy * w + ix) * 4, *b = a + 4, *c = a + w * 4, *d = c + 4;
    for(int k = 0; k < 4; k++)
        out[k] = (1 - fy) * ((1 - fx) * a[k] + fx * b[k]) + fy * ((1 - fx) * c[k] + fx * d[k]);
}

unsigned char scatterbyte(float c)
{
    float v = c >= 1 ? 256 : c * 256;
    if(!(v > 0)) return 0;
    return (unsigned char)(v > 255 ? 255 : int(v));
}

void planetbody::scattervertex(spherevertex &v) const
{
    const cpuscattering &s = scatter;
    vec3 p(v.pos[0], v.pos[1], v.pos[2]), c = camera;
    float far = (p - c).length();
    // no air on the way: nothing to see and nothing covered
    auto clear = [&v]() { v.colour[0] = v.colour[1] = v.colour[2] = v.colour[3] = 0; };
    if(far <= 0.000001f) return clear();
    vec3 dir = (p - c) / far;

    float b = 2 * c.dot(dir), d = b * b - 4 * (c.squaredlength() - s.outerradius * s.outerradius);
    if(d < 0) d = 0;
    float nearhit = (-b - sqrtf(d)) / 2;
    vec3 start;
    float startdepth[4] = {0, 0, 0, 0};
    bool reversed;
    if(nearhit > 0)
    {
        // from outside: the ray starts where it enters the atmosphere
        start = c + dir * nearhit;
        far -= nearhit;
        reversed = true;
    }
    else
    {
        start = c;
        float height = c.length();
        reversed = p.length() <= height;
        float cosine = (reversed ? c.dot(-dir) : c.dot(dir)) / height;
        opticaldepthat(s.opticaldepth, s.innerradius, s.scale, height, cosine, startdepth);
    }
    if(far <= 0.000001f) return clear();

    float segment = far / s.samples, scaled = segment * s.scale;
    float rayleigh[3] = {0, 0, 0}, mie[3] = {0, 0, 0};
    // the Rayleigh and Mie depths from the start of the ray to a point on it
    auto depthsto = [&](const vec3 &at, float h, float &rd, float &md) {
        float d[4];
        opticaldepthat(s.opticaldepth, s.innerradius, s.scale, h, (reversed ? -dir : dir).dot(at) / h, d);
        rd = reversed ? d[1] - startdepth[1] : startdepth[1] - d[1];
        md = reversed ? d[3] - startdepth[3] : startdepth[3] - d[3];
    };
    vec3 at = start + dir * (segment / 2);
    for(int i = 0; i < s.samples; i++)
    {
        float h = at.length(), lightdepth[4], rd, md;
        opticaldepthat(s.opticaldepth, s.innerradius, s.scale, h, s.lightdir.dot(at) / h, lightdepth);
        // in the planet's shadow: this sample adds nothing and the next one looks from here again
        if(lightdepth[0] < 0.000001f) continue;
        depthsto(at, h, rd, md);
        float att[3];
        transmitted(s, rd + lightdepth[1], md + lightdepth[3], att);
        for(int k = 0; k < 3; k++)
        {
            rayleigh[k] += lightdepth[0] * scaled * att[k];
            mie[k] += lightdepth[2] * scaled * att[k];
        }
        at += dir * segment;
    }

    float cosine = -dir.dot(s.lightdir), c2 = 1 + cosine * cosine;
    float rphase = kr * esun * 0.75f * c2;
    float mphase = esun * km * 1.5f * ((1 - g * g) / (2 + g * g)) * c2 / powf(1 + g * g - 2 * g * cosine, 1.5f);
    for(int k = 0; k < 3; k++) v.colour[k] = scatterbyte(mie[k] * mphase + rayleigh[k] * rphase / s.wavelength4[k]);
    float rd, md;
    depthsto(p, p.length(), rd, md);
    v.colour[3] = scatterbyte(opacity(s, rd, md));
}

bool planetbody::insight(const float point[3]) const
{
    // the ground never lies below the lowest ground: a line of sight that
    // passes within it is blocked
    vec3 p(point[0], point[1], point[2]), d = p - camera;
    float len2 = d.squaredlength(), t = len2 > 0 ? -camera.dot(d) / len2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return (camera + d * t).squaredlength() >= lowestground * lowestground;
}

void planetbody::scattershells()
{
    for(spheremesh *shell : {&scatter.inner, &scatter.outer})
        for(int i = 0; i < shell->count; i++)
        {
            spherevertex &v = shell->vertices[i];
            if(insight(v.pos)) scattervertex(v);
            else memset(v.colour, 0, 4);
        }
    scatter.shellopacity = -1;
    scatter.scatteredcamera = camera;
    scatter.scattered = true;
}

void planetbody::plainshells(float o)
{
    static const unsigned char innercolour[3] = {230, 128, 128}, outercolour[3] = {128, 128, 230};
    const struct { spheremesh *shell; const unsigned char *colour; } shells[] = {
        {&scatter.inner, innercolour}, {&scatter.outer, outercolour}};
    unsigned char alpha = scatterbyte(o);
    for(const auto &s : shells)
        for(int i = 0; i < s.shell->count; i++)
        {
            unsigned char *c = s.shell->vertices[i].colour;
            for(int k = 0; k < 3; k++) c[k] = (unsigned char)(s.colour[k] * alpha / 255);
            c[3] = alpha;
        }
    scatter.shellopacity = o;
    scatter.scattered = false;
}

void phasetable(imagebuffer &image, float e, float kr, float km, float g)
{
    if(!image.data || image.type != GL_FLOAT || image.channels < 2) return;
    for(int i = 0; i < image.width; i++)
    {
        float k = 1 - 2.0f * i / image.width, c2 = 1 + k * k;
        float *out = (float *)(image.data + size_t(i) * image.pixelsize);
        out[0] = 0.75f * c2 * e * kr;
        out[1] = 1.5f * (1 - g * g) / (2 + g * g) * c2 / powf(1 + g * g - 2 * g * k, 1.5f) * e * km;
    }
}
