// The lumels of one face's lightmap: point light with falloff, spot cones and
// shadow rays, sky light, supersamples on a fixed pattern and their filter,
// blurs, and for bump-mapped faces the light direction of each lumel; a
// uniform result collapses to one lumel, a uniform dark one to none.
#include <math.h>
#include <string.h>
#include <algorithm>
#include "engine/geometry/geometryinternal.h"
#include "engine/world/world.h"
#include "engine/physics/physics.h"

// offsets in lumels along the column and row steps: the point, then the
// corner and edge-midpoint samples, then the four of the finest level
const float sampleoffsets[8][2] = {{0, 0},      {-0.5f, -0.5f}, {0, -0.5f},     {-0.5f, 0},
                                   {0.3f, -0.6f}, {0.6f, 0.3f},  {-0.3f, 0.6f}, {-0.6f, -0.3f}};

// The grid has one column and one row more than the lightmap, because the filter in combine reads
// the samples of column c + 1 and row r + 1 for the last lumels too.
enum { maxsamplepoints = (maxlmsize + 1) * (maxlmsize + 1), maxsamples = 4 };
static vec3 samplebuffer[maxsamplepoints * maxsamples];
// One sum per lumel, filled by all its samples; it is kept between calls so that the parts of a
// split face add into the same array.
static vec3 lightdirsums[maxlmsize * maxlmsize];
static vec3 rownormals[maxlmsize + 1], rowgradients[maxlmsize + 1];
static uint8_t blurbuffer[maxlmsize * maxlmsize * 3];
static int colourmin[3], colourmax[3], dirmin[3], dirmax[3];

// Levels 0 to 3 give 1, 2, 4 and 4 slots. Level 3 stores no more than level 2, since its four
// further samples are averaged into slot 0.
int samplesperpoint() { return lightaalevel >= 2 ? 4 : 1 << lightaalevel; }

// The row stride is lmcurwidth + 1, unlike lumelbuffer and lightdirsums, whose stride is
// lmcurwidth.
vec3 &lumelsample(int c, int r, int slot) { return samplebuffer[(r * (lmcurwidth + 1) + c) * samplesperpoint() + slot]; }

static int shadowmode() { return lightmodelshadows >= 2 ? raymapmodelsalpha : lightmodelshadows == 1 ? raymapmodels : raygeometry; }

// Sums the lights that face the sample and are not shadowed, then clamps each channel between
// ambient and 255. For bump-mapped faces it also adds a unit direction to the sum of lumel
// (column, row), so calling it has an effect beyond out.
void lightatsample(float tolerance, const dynarray<const mapentity *> &lights, const vec3 &p, const vec3 &n, vec3 &out,
                   int column, int row)
{
    vec3 sum(0, 0, 0), dir(0, 0, 0);
    for(const mapentity *l : lights)
    {
        vec3 d = p - l->entpos;
        int r = l->entattrs[0];
        // a unit beyond the radius is out of reach without a root
        float squared = d.squaredlength();
        // This is only a coarse test on the square; the exact radius test follows once the
        // distance is known. A radius of 0 has no limit and skips both.
        if(r > 0 && squared >= float(r + 1) * float(r + 1)) continue;
        float dist = sqrtf(squared);
        // A light exactly at the sample has no direction, and the division below would be by zero.
        if(dist <= 0) continue;
        if(r && 1 - dist / r <= 0) continue;
        d /= dist;
        // d runs from the light to the sample, so the sign is turned to measure against the
        // normal; lights behind the surface drop out.
        float cosine = -d.dot(n);
        if(cosine <= 0) continue;
        float f;
        if(!lightfalloff(*l, d, dist, f)) continue;
        // The ray stops tolerance short of the sample, so that the face being lit does not count
        // as its own shadow. A hit nearer than that shortened length means the light is blocked.
        if(lightshadows && shadowraycast(l->entpos, d, dist - tolerance, shadowmode(), nullptr) < dist - tolerance) continue;
        float weight = f * cosine;
        if(lightbump)
        {
            // The direction towards the light is weighted by falloff alone, and the colour leaves
            // out the cosine as well, since the angle is kept in the direction map instead.
            dir -= d * f;
            weight = f;
        }
        sum += vec3(l->entattrs[1], l->entattrs[2], l->entattrs[3]) * weight;
    }
    if(lightbump && !dir.iszero())
    {
        int dim = lightface / 2;
        const float *ts = texaxes[lightrotation][dim][0], *bs = texaxes[lightrotation][dim][1];
        vec3 t(ts[0], ts[1], ts[2]), b(bs[0], bs[1], bs[2]);
        t -= n * t.dot(n);
        b -= n * b.dot(n);
        b -= t * b.dot(t);
        // Scaled to unit length, every lit sample counts alike in the lumel's direction, however
        // bright it is.
        dir /= dir.length();
        lightdirsums[row * lmcurwidth + column] += vec3(dir.dot(t), dir.dot(b), dir.dot(n));
    }
    float a = float(lightambient());
    // The floor at ambient means an unlit sample holds exactly the ambient value, which
    // neighbourslit relies on.
    for(int k = 0; k < 3; k++) out[k] = std::min(255.0f, std::max(sum[k], a));
}

// Looks at slot 0 of the 3 by 3 block around the lumel, so the caller must keep c and r off the
// border and run the first pass on all nine beforehand.
bool neighbourslit(int c, int r)
{
    int a = lightambient();
    for(int j = -1; j <= 1; j++)
        for(int i = -1; i <= 1; i++)
        {
            const vec3 &s = lumelsample(c + i, r + j, 0);
            if(s.x >= a + 1 || s.y >= a + 1 || s.z >= a + 1) return true;
        }
    return false;
}

// Handles radius 1 and 2 only, as there are just two kernels; their weights add up to 16 and 52.
void blurlumels(int radius)
{
    static const int kernel3[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    static const int kernel5[25] = {1, 1, 2, 1, 1, 1, 2, 4, 2, 1, 2, 4, 8, 4, 2, 1, 2, 4, 2, 1, 1, 1, 2, 1, 1};
    const int *kernel = radius == 1 ? kernel3 : kernel5, divisor = radius == 1 ? 16 : 52, span = 2 * radius + 1;
    int w = lmcurwidth, h = lmcurheight;
    for(int y = 0; y < h; y++)
        for(int x = 0; x < w; x++)
            for(int k = 0; k < 3; k++)
            {
                int centre = lumelbuffer[(y * w + x) * 3 + k], sum = 0;
                for(int j = -radius; j <= radius; j++)
                    for(int i = -radius; i <= radius; i++)
                    {
                        int sx = x + i, sy = y + j, weight = kernel[(j + radius) * span + i + radius];
                        bool inside = sx >= 0 && sx < w && sy >= 0 && sy < h;
                        // A neighbour outside the map counts as the centre, so borders do not
                        // darken. With radius 1, a corner lumel of 160 among zeros has weight 4 +
                        // 7 and becomes 11 * 160 / 16 = 110; inside the map it would become 40.
                        sum += weight * (inside ? lumelbuffer[(sy * w + sx) * 3 + k] : centre);
                    }
                blurbuffer[(y * w + x) * 3 + k] = uint8_t(sum / divisor);
            }
    // The result is copied back only at the end, because later lumels still need the unblurred
    // values of earlier ones.
    memcpy(lumelbuffer, blurbuffer, size_t(w) * h * 3);
}

// the normal at column c of a row whose start and gradient are known
static vec3 normalat(int row, float c) { return (rownormals[row] + rowgradients[row] * c).makeunit(); }

// tolerance of a supersample: larger for offsets that leave the lightmap
static float sampletolerance(float tau, int slot, int c, int r)
{
    float ox = sampleoffsets[slot][0], oy = sampleoffsets[slot][1];
    bool out = (ox < 0 && c == 0) || (ox > 0 && c == lmcurwidth - 1) || (oy < 0 && r == 0) || (oy > 0 && r == lmcurheight - 1);
    return out ? tau * edgetolerance : tau;
}

// What all samples of one samplelumels call share. The origin belongs to row firstrow, not to row
// 0, so position counts rows from there while the buffers use the row of the whole lightmap.
struct sampleframe
{
    vec3 origin, ustep, vstep, offsets[8];
    int firstrow;
    float tau;
    const dynarray<const mapentity *> *lights;
    vec3 position(int c, int r) const { return origin + ustep * float(c) + vstep * float(r - firstrow); }
    // (c, r) is the grid point sampled, while (dircol, dirrow) is the lumel credited with the
    // direction. They differ on the extra column and row, which have no lumel of their own.
    void sample(int slot, int c, int r, float tolerance, int dircol, int dirrow, const vec3 &n) const
    {
        lightatsample(tolerance, *lights, position(c, r) + offsets[slot], n, lumelsample(c, r, slot), dircol, dirrow);
    }
    void sample(int slot, int c, int r, float tolerance, int dircol, int dirrow) const
    {
        sample(slot, c, r, tolerance, dircol, dirrow, normalat(r, float(c)));
    }
};

// the lights of a part that reach some sample point of it: the points lie in
// the part's grid widened by a lumel on every side, and a light farther than
// its radius from their box (with room for rounding) adds nothing to any of them
static dynarray<const mapentity *> reachinglights;

// Refills the one shared list, so a frame's lights pointer holds good only until the next call.
static void gatherreachinglights(const dynarray<const mapentity *> &lights, const sampleframe &f, int rows)
{
    reachinglights.shrink(0);
    vec3 lo = f.origin - f.ustep - f.vstep, hi = lo;
    const vec3 corners[3] = {lo + f.ustep * float(lmcurwidth + 2), lo + f.vstep * float(rows + 2),
                             lo + f.ustep * float(lmcurwidth + 2) + f.vstep * float(rows + 2)};
    for(const vec3 &c : corners)
        for(int k = 0; k < 3; k++)
        {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
    for(const mapentity *l : lights)
    {
        int r = l->entattrs[0];
        if(r > 0)
        {
            float gap = 0;
            for(int k = 0; k < 3; k++)
            {
                // The distance to the box along one axis, 0 when the light lies within it. For a
                // box from 10 to 20, a light at 4 gives 6, at 15 gives 0 and at 23 gives 3.
                float d = std::max(lo[k] - l->entpos[k], std::max(0.0f, l->entpos[k] - hi[k]));
                gap += d * d;
            }
            // The margin of 2 is wider than the margin of 1 in lightatsample, so no light is
            // dropped here that could pass there.
            if(gap > float(r + 2) * float(r + 2)) continue;
        }
        reachinglights.append(l);
    }
}

// Leaves the point light in slot 0 and the sky light, or ambient, in lumelbuffer; the two stay
// apart until combine.
static void firstpass(const sampleframe &f, int r, int c)
{
    int w = lmcurwidth, a = lightambient();
    const uint8_t *sky = curmapheader.skylight;
    vec3 &s0 = lumelsample(c, r, 0);
    const vec3 n = normalat(r, float(c));
    lightatsample(f.tau, *f.lights, f.position(c, r), n, s0, c, r);
    uint8_t *lumel = &lumelbuffer[(r * w + c) * 3];
    if(!skybrighter())
    {
        lumel[0] = lumel[1] = lumel[2] = uint8_t(a);
        return;
    }
    bool below = s0.x < sky[0] || s0.y < sky[1] || s0.z < sky[2];
    // Sky rays are spared where the point light already reaches the full sky colour in every
    // channel, since combine keeps the larger value. Bump-mapped faces need the real sky amount
    // anyway, to weigh the direction.
    if(lightbump || !adaptivesample || below) skylightat(f.position(c, r), n, f.tau, lumel, lightmodelshadows, nullptr);
    else
        for(int k = 0; k < 3; k++) lumel[k] = uint8_t(std::max(int(sky[k]), a));
}

static void supersample(const sampleframe &f, int r, int c, int y1)
{
    int w = lmcurwidth, s = samplesperpoint();
    // Lumels on the border of the part are always supersampled: neighbourslit would read points
    // outside the grid or rows this call has not sampled.
    if(adaptivesample && c > 0 && c < w - 1 && r > f.firstrow && r < y1 - 1 && !neighbourslit(c, r))
    {
        // The filter reads these slots whether or not they were sampled, and they would otherwise
        // hold values of an earlier face.
        for(int l = 1; l < s; l++) lumelsample(c, r, l) = lumelsample(c, r, 0);
        return;
    }
    // every sample of a lumel takes the normal at its point
    const vec3 n = normalat(r, float(c));
    for(int l = 1; l < s; l++) f.sample(l, c, r, sampletolerance(f.tau, l, c, r), c, r, n);
    if(lightaalevel < 3) return;
    // The centre and the four finest samples become one average in slot 0, which combine then
    // weighs as five.
    vec3 sum = lumelsample(c, r, 0), extra;
    for(int l = 4; l < 8; l++)
    {
        lightatsample(sampletolerance(f.tau, l, c, r), *f.lights, f.position(c, r) + f.offsets[l], n, extra, c, r);
        sum += extra;
    }
    lumelsample(c, r, 0) = sum / 5;
}

static int largest(const uint8_t *v) { return std::max(int(v[0]), std::max(int(v[1]), int(v[2]))); }
static int largest(const int *v) { return std::max(v[0], std::max(v[1], v[2])); }

// the filtered point light of every lumel over its sky light, and the direction bytes
static void combine()
{
    int w = lmcurwidth, h = lmcurheight, s = samplesperpoint();
    // The weights add up to 1 at each level: 1 sample at level 0, 4 + 1 = 5 at level 1, 8 + 1 = 9
    // at level 2, and 8 + 5 = 13 at level 3.
    float b = 1.0f / (4 * lightaalevel + 1), w0 = lightaalevel == 3 ? 5 * b : b;
    for(int r = 0; r < h; r++)
        for(int c = 0; c < w; c++)
        {
            vec3 sum(0, 0, 0);
            // Slot 1 is the upper left corner of a lumel, so its other three corners are slot 1 of
            // the next column, the next row and both.
            if(s >= 2)
                sum = lumelsample(c, r, 1) + lumelsample(c + 1, r, 1) + lumelsample(c, r + 1, 1) + lumelsample(c + 1, r + 1, 1);
            // Slot 2 is the midpoint of the top edge and slot 3 that of the left edge; the bottom
            // and right ones come from the next row and column.
            if(s == 4) sum += lumelsample(c, r, 2) + lumelsample(c, r, 3) + lumelsample(c + 1, r, 3) + lumelsample(c, r + 1, 2);
            const vec3 &centre = lumelsample(c, r, 0);
            uint8_t *lumel = &lumelbuffer[(r * w + c) * 3];
            // Must be read before the loop below overwrites the sky light with the combined
            // colour.
            int point[3], skymax = largest(lumel);
            for(int k = 0; k < 3; k++)
            {
                point[k] = int(b * sum[k] + w0 * centre[k]);
                lumel[k] = uint8_t(std::max(int(lumel[k]), std::min(255, point[k])));
                colourmin[k] = std::min(colourmin[k], int(lumel[k]));
                colourmax[k] = std::max(colourmax[k], int(lumel[k]));
            }
            if(!lightbump) continue;
            vec3 d = lightdirsums[r * w + c];
            uint8_t *bytes = &lightdirbuffer[(r * w + c) * 3];
            if(d.iszero())
            {
                bytes[0] = 128;
                bytes[1] = 128;
                bytes[2] = 255;
            }
            else
            {
                d /= d.length();
                // The point light counts by its excess over the sky, and the sky pulls towards the
                // normal. With point 150, sky 50 and d = (0.6, 0, 0.8), k is 100 and d becomes
                // (60, 0, 130), stored as bytes 180, 127, 243.
                float k = float(std::max(0, largest(point) - skymax));
                d = vec3(d.x * k, d.y * k, d.z * k + skymax);
                d /= d.length();
                for(int j = 0; j < 3; j++) bytes[j] = uint8_t((d[j] + 1) * 255 * 0.5f);
            }
            for(int j = 0; j < 3; j++)
            {
                dirmin[j] = std::min(dirmin[j], int(bytes[j]));
                dirmax[j] = std::max(dirmax[j], int(bytes[j]));
            }
        }
}

// false when the face needs no lightmap: uniform and no brighter than ambient
static bool uniformity()
{
    int a = lightambient(), m[3];
    for(int k = 0; k < 3; k++)
    {
        if(colourmax[k] - colourmin[k] > lighterror) return true;
        m[k] = (colourmin[k] + colourmax[k]) / 2;
    }
    if(m[0] <= lighterror + a && m[1] <= lighterror + a && m[2] <= lighterror + a) return false;
    // An even colour is not enough for a bump-mapped face: differing directions keep the full
    // size.
    if(lightbump)
        for(int k = 0; k < 3; k++)
            if(dirmax[k] - dirmin[k] > bumperror) return true;
    for(int k = 0; k < 3; k++)
    {
        lumelbuffer[k] = uint8_t(m[k]);
        if(lightbump) lightdirbuffer[k] = uint8_t((dirmin[k] + dirmax[k]) / 2);
    }
    // Callers see the collapse through these globals, so they must read the size again after
    // samplelumels.
    lmcurwidth = lmcurheight = 1;
    return true;
}

// Works on rows y0 to y1 - 1. A split face needs the part with y0 = 0 first, as it resets the
// extremes and direction sums, and the part ending at lmcurheight last, as it filters and
// finishes. False means the bake stopped or the face needs no lightmap.
bool samplelumels(float density, int y0, int y1, const vec3 &origin, const lumelvertex *poly, int polycount, const vec3 &ustep,
                  const vec3 &vstep)
{
    int w = lmcurwidth, h = lmcurheight, s = samplesperpoint();
    sampleframe f;
    f.origin = origin;
    f.ustep = ustep;
    f.vstep = vstep;
    f.firstrow = y0;
    f.tau = 0.5f / density;
    for(int l = 0; l < 8; l++) f.offsets[l] = ustep * sampleoffsets[l][0] + vstep * sampleoffsets[l][1];
    gatherreachinglights(y0 ? facelights2 : facelights, f, y1 - y0);
    f.lights = &reachinglights;
    if(y0 == 0)
    {
        for(int k = 0; k < 3; k++)
        {
            colourmin[k] = dirmin[k] = 255;
            colourmax[k] = dirmax[k] = 0;
        }
        if(lightbump) std::fill(lightdirsums, lightdirsums + w * h, vec3(0, 0, 0));
    }
    lumeledge left, right;
    beginnormallerp(poly, polycount, left, right);
    // Row h has no lumels but is sampled to close the filter, so it needs a normal too.
    int lastrow = y1 == h && s > 1 ? h : y1 - 1;
    for(int r = y0; r <= lastrow; r++) lerpnormalat(float(r - y0), poly, polycount, left, right, rownormals[r], rowgradients[r]);

    // The first pass covers the whole part before any supersampling, because neighbourslit also
    // looks at the lumels to the right and below.
    for(int r = y0; r < y1; r++)
        for(int c = 0; c < w; c++)
        {
            if(!bakecontinues()) return false;
            firstpass(f, r, c);
        }
    if(s > 1)
        for(int r = y0; r < y1; r++)
        {
            if(!bakecontinues()) return false;
            for(int c = 0; c < w; c++) supersample(f, r, c, y1);
            // the extra grid column closes the filter of the last lumel
            f.sample(1, w, r, f.tau, w - 1, r);
            if(s == 4) f.sample(3, w, r, f.tau * edgetolerance, w - 1, r);
        }
    // An earlier part ends here; the samples its last row needs from row y1 are filled in by the
    // next part.
    if(y1 != h) return !bakeaborted;
    if(s > 1)
        for(int c = 0; c <= w; c++)
        {
            if(!bakecontinues()) return false;
            f.sample(1, c, h, f.tau * edgetolerance, std::min(c, w - 1), h - 1);
            if(s == 4) f.sample(2, c, h, f.tau * edgetolerance, std::min(c, w - 1), h - 1);
        }
    // At this point lumelbuffer holds only sky light, so the point light and its shadows stay
    // sharp.
    if(skybrighter() && blurskylight && (w > 1 || h > 1)) blurlumels(blurskylight);
    combine();
    if(!uniformity()) return false;
    // The size is read afresh since uniformity may have cut it to one lumel. Only colours are
    // blurred, not directions.
    if(blurlms && (lmcurwidth > 1 || lmcurheight > 1)) blurlumels(blurlms);
    return true;
}
