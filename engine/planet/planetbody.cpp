// A planet's life apart from drawing: reading its keys and making its atlas,
// programs, sky shells, factories and face roots; the per-frame update of
// its frame, view, camera, horizon and terrain; clearing and the height of
// a point above its ground.  Also the bodies of a map, in storage reserved
// for all of them up front: nodes and factories point at their planet, so a
// body must never move.
#include <GL/glew.h>
#include <GL/glu.h>
#include <math.h>
#include <stdio.h>
#include <cmath>
#include <stdlib.h>
#include <string.h>
#include <string>
#include "engine/planet/bodyinternal.h"

// Builds a planet from its keys and then refreshes, frame by frame, the values its terrain and sky
// are drawn from. init reads the settings first, because the shells, the relief and the scattering
// table depend on the radii. update brings light and camera into planet space, and from there come
// the horizon, the face order and the choice of programs. The bounds found by measurerelief at
// set-up feed the sight distance of later frames. At the end, a list of the standing body sets
// lets an exit handler empty them.
static const char *const programfiles[planetprograms][2] = {
    {"packages/planet/shaders/BumpVert.glsl", "packages/planet/shaders/BumpFrag.glsl"},
    {"packages/planet/shaders/BumpGroundFromSpaceVert.glsl", "packages/planet/shaders/BumpGroundFromSpaceFrag.glsl"},
    {"packages/planet/shaders/BumpGroundFromAtmoVert.glsl", "packages/planet/shaders/BumpGroundFromAtmoFrag.glsl"},
    {"packages/planet/shaders/SkyFromSpaceVert.glsl", "packages/planet/shaders/SkyFromSpaceFrag.glsl"},
    {"packages/planet/shaders/SkyFromAtmosphereVert.glsl", "packages/planet/shaders/SkyFromAtmosphereFrag.glsl"},
};

// Terrain and factories go first, while the atlas and programs their nodes can reach through the
// planet still exist.
planetbody::~planetbody()
{
    clear();
    if(skylist) glDeleteLists(skylist, 1);
    scatter.opticaldepth.release();
    atlas.release();
    for(int i = planetprograms - 1; i >= 0; i--) programs[i].release();
}

// Roots are nulled as they go, so update, sortfaces and altitude, which test for null, work on a
// planet without terrain. The nodes go before the factories.
void planetbody::clear()
{
    for(terrainnode *&root : roots)
    {
        deletesubtree(root);
        root = nullptr;
    }
    factories.clear();
}

// ---------------------------------------------------------------------------
// Set-up

// A number that is not finite would follow the camera's distance into the
// level of detail, where every comparison fails and the trees split forever.
static float finitevalue(const propertymap &props, const char *key, float v)
{
    if(std::isfinite(v)) return v;
    logwarning("%s%s is not a finite number: 0 is used", props.prefix, key);
    return 0;
}

// A missing key and text that is no number both give 0, so a caller cannot tell them from a
// written 0.
static float readfloat(const propertymap &props, const char *key)
{
    const char *v = props.get(key);
    return v ? finitevalue(props, key, float(atof(v))) : 0;
}

// Components that are not read keep what the caller put in out. The scan stops at the first
// mismatch: "5, 6" over zeros gives 5, 6, 0, and "5 ,6" gives only the 5, since the comma must
// follow its number directly.
static void readvector(const propertymap &props, const char *key, float out[3])
{
    const char *v = props.get(key);
    if(!v) return;
    sscanf(v, "%f, %f, %f", &out[0], &out[1], &out[2]);
    for(int i = 0; i < 3; i++) out[i] = finitevalue(props, key, out[i]);
}

void planetbody::readsettings(propertymap &props)
{
    float pos[3] = {0, 0, 0};
    readvector(props, "position", pos);
    position = vec3(pos[0], pos[1], pos[2]);
    radius = readfloat(props, "radius");
    frustumradius = readfloat(props, "frustum.radius");
    maxheight = readfloat(props, "max.height");
    atmosphereradius = readfloat(props, "atmosphere.radius");
    if(atmosphereradius > 0 && atmosphereradius <= radius)
    {
        // the scattering divides by the atmosphere's depth
        logwarning("%satmosphere.radius is not above the radius: the planet has no atmosphere", props.prefix);
        atmosphereradius = 0;
    }
    // Without an atmosphere the wavelengths and scattering constants keep their former values.
    if(atmosphereradius <= 0) return;
    static const float defaultwavelength[3] = {0.65f, 0.57f, 0.475f};
    float w[3] = {0, 0, 0};
    readvector(props, "atmosphere.wavelength", w);
    bool defaulted = false;
    for(int i = 0; i < 3; i++)
    {
        // Each component is replaced on its own: "0.7, 0, 0.5" becomes 0.7, 0.57, 0.5. A zero must
        // not pass, as the scattering divides by the fourth power of the wavelength.
        defaulted |= !(w[i] > 0);
        wavelength[i] = w[i] > 0 ? w[i] : defaultwavelength[i];
    }
    if(defaulted)
        logwarning("%satmosphere.wavelength needs three lengths above 0: using %g, %g, %g", props.prefix, wavelength[0],
                   wavelength[1], wavelength[2]);
    kr = readfloat(props, "atmosphere.Kr");
    km = readfloat(props, "atmosphere.Km");
    esun = readfloat(props, "atmosphere.Esun");
    g = readfloat(props, "atmosphere.g");
}

// Factories are numbered from 1 without gaps: the first number that has no type key ends the list,
// while a type that makes no factory only skips its own number. Keys are looked up through the
// map's prefix, which is moved to each factory in turn and put back at the end.
void planetbody::makefactories(propertymap &props)
{
    // A copy is needed, since setprefix frees the buffer that props.prefix points to.
    std::string planetprefix = props.prefix;
    for(int n = 1;; n++)
    {
        char prefix[300];
        snprintf(prefix, sizeof(prefix), "%sfactory.%d.", planetprefix.c_str(), n);
        props.setprefix(prefix);
        const char *type = props.get("type");
        if(!type) break;
        CObjectBase *made = createobjectbyname(type);
        CPlanetaryFactory *factory = dynamic_cast<CPlanetaryFactory *>(made);
        if(!factory)
        {
            // a planetary object that is no factory is dropped again
            if(made) TRefHolder<CObjectBase> drop(made);
            continue;
        }
        factories.emplace_back(factory);
        factory->init(props);
    }
    props.setprefix(planetprefix.c_str());
}

// Both bounds start at the radius and pass from factory to factory, so a planet without factories
// is a smooth sphere. If radius is 100, frustum.radius 0 and the highest ground 108, cullradius
// becomes 108; a frustum.radius of 120 would win instead.
void planetbody::measurerelief()
{
    float lowest = radius, highest = radius;
    for(TRefHolder<CPlanetaryFactory> &f : factories) f->heightrange(*this, lowest, highest);
    if(!std::isfinite(lowest) || !std::isfinite(highest))
    {
        logwarning("The relief of a planet of radius %g has no bound: its frustum.radius is used", radius);
        lowest = highest = radius;
    }
    lowestground = lowest;
    highestground = highest;
    cullradius = frustumradius > highest ? frustumradius : highest;
}

void planetbody::makeroots()
{
    // All six roots must exist before any is linked: in a single loop the first faces would take
    // null neighbours.
    for(int f = 0; f < 6; f++) roots[f] = terrainnode::rootnode(this, f);
    for(int f = 0; f < 6; f++)
        for(int e = 0; e < 4; e++) roots[f]->neighbours[e] = roots[faceadjacency[f][e]];
}

// Can run again on the same body, so the old terrain and atlas texture are let go first. The
// factories must be made before measurerelief asks them for their heights. The light used by
// initscattering here may be out of date; update repeats the call once the light differs.
void planetbody::init(propertymap &props)
{
    clear();
    delete[] atlas.freetiles;
    atlas.freetiles = nullptr;
    atlas.texture.release();

    atlas.reset();
    atlas.image.init(atlas.size, atlas.size, 1, atlas.channels, atlas.format, atlas.type);
    memset(atlas.image.data, 255, atlas.image.bytes());
    atlas.texture.create(atlas.image, true, false);

    for(int i = 0; i < planetprograms; i++) programs[i].load(programfiles[i][0], programfiles[i][1]);

    readsettings(props);

    // between the ground and the top of the air, where the light they carry is scattered
    scatter.inner.build(radius, 50, 50);
    scatter.outer.build(atmosphereradius, 100, 100);
    // Needs the shells built, as it colours the vertices they hold.
    plainshells(1);

    makefactories(props);
    measurerelief();
    makeroots();
    initscattering();
}

// ---------------------------------------------------------------------------
// The frame

// the turn of a quaternion (x, y, z, w) as GL's column-order matrix, scaled
static void turnmatrix(const float q[4], float s, float m[16])
{
    float x = q[0], y = q[1], z = q[2], w = q[3];
    float cols[16] = {
        s * (1 - 2 * (y * y + z * z)), 2 * s * (x * y - z * w), 2 * s * (x * z + y * w), 0,
        2 * s * (x * y + z * w), s * (1 - 2 * (x * x + z * z)), 2 * s * (y * z - w * x), 0,
        2 * s * (x * z - y * w), 2 * s * (y * z + w * x), s * (1 - 2 * (x * x + y * y)), 0,
        0, 0, 0, 1,
    };
    memcpy(m, cols, sizeof(cols));
}

void planetbody::modelmatrix(float m[16]) const
{
    turnmatrix(orientation, scale, m);
    m[12] = position.x;
    m[13] = position.y;
    m[14] = position.z;
}

// The conjugate quaternion gives the inverse turn, and the position is taken off before turning,
// the reverse of modelmatrix's order.
vec3 planetbody::toplanet(const vec3 &world) const
{
    const float conj[4] = {-orientation[0], -orientation[1], -orientation[2], orientation[3]};
    float r[16];
    turnmatrix(conj, 1, r);
    vec3 d = world - position;
    return vec3(r[0] * d.x + r[4] * d.y + r[8] * d.z, r[1] * d.x + r[5] * d.y + r[9] * d.z,
                r[2] * d.x + r[6] * d.y + r[10] * d.z);
}

// the six planes of the view in planet space, normalised
static void frustumplanes(const float m[16], float planes[6][4])
{
    // Both start as identity, which stays in place if GL does not write them.
    float proj[16], view[16], c[16];
    for(int i = 0; i < 16; i++) proj[i] = view[i] = i % 5 == 0 ? 1 : 0;
    // The matrix mode must be modelview with the camera's view loaded: m is multiplied onto the
    // current matrix, the product read back, and the view restored.
    glPushMatrix();
    glMultMatrixf(m);
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    glPopMatrix();
    for(int col = 0; col < 4; col++)
        for(int row = 0; row < 4; row++)
        {
            float sum = 0;
            for(int k = 0; k < 4; k++) sum += proj[k * 4 + row] * view[col * 4 + k];
            c[col * 4 + row] = sum;
        }
    // rows 0..3 of the product, and which of them each plane takes and how
    static const int use[6][2] = {{0, -1}, {0, 1}, {1, 1}, {1, -1}, {2, -1}, {2, 1}};
    for(int p = 0; p < 6; p++)
    {
        int row = use[p][0];
        float sign = float(use[p][1]);
        // Clip space keeps -w <= x <= w, so row 3 plus or minus another row is a plane whose value
        // is positive inside the view. Dividing by the normal's length makes that value a
        // distance.
        for(int k = 0; k < 4; k++) planes[p][k] = c[k * 4 + 3] + sign * c[k * 4 + row];
        float len = sqrtf(planes[p][0] * planes[p][0] + planes[p][1] * planes[p][1] + planes[p][2] * planes[p][2]);
        if(len > 0)
            for(int k = 0; k < 4; k++) planes[p][k] /= len;
    }
}

// Orders the faces from near to far by squared distance to one vertex of each root. The face under
// the camera gets 0 and so comes first, however far off that vertex is. cameraface, camu and camv
// must already be those of this frame.
void planetbody::sortfaces()
{
    float key[6];
    for(int i = 0; i < 6; i++)
    {
        faceorder[i] = uint8_t(i);
        const terrainnode *r = roots[i];
        if(!r)
        {
            key[i] = 0;
            continue;
        }
        bool inside = cameraface == r->face() && camu >= r->bounds[0] && camu <= r->bounds[2] && camv >= r->bounds[1] &&
                      camv <= r->bounds[3];
        const float *p = r->vertices[40].pos;
        key[i] = inside ? 0 : (camera - vec3(p[0], p[1], p[2])).squaredlength();
    }
    // Five passes suffice for six entries, and the strict comparison leaves equal keys in index
    // order.
    for(int pass = 0; pass < 5; pass++)
        for(int i = 0; i < 5 - pass; i++)
            if(key[faceorder[i]] > key[faceorder[i + 1]])
            {
                uint8_t t = faceorder[i];
                faceorder[i] = faceorder[i + 1];
                faceorder[i + 1] = t;
            }
}

void planetbody::update(const float worldlight[3], const float worldcamera[3], const float turn[4], float exponent,
                        float factor)
{
    float m[16];
    modelmatrix(m);
    frustumplanes(m, frustum);

    nodescreated = 0;
    cameraworld = vec3(worldcamera[0], worldcamera[1], worldcamera[2]);
    light = toplanet(vec3(worldlight[0], worldlight[1], worldlight[2]));
    camera = toplanet(cameraworld);
    // x, y and z are negated here and their signs turned again in the sums, so the result is the
    // quaternion product orientation * turn. With an identity orientation it is turn itself.
    float x = -orientation[0], y = -orientation[1], z = -orientation[2], w = orientation[3];
    const float *a = turn;
    cameraorientation[0] = w * a[0] - x * a[3] - y * a[2] + z * a[1];
    cameraorientation[1] = w * a[1] - y * a[3] - z * a[0] + x * a[2];
    cameraorientation[2] = w * a[2] - z * a[3] - x * a[1] + y * a[0];
    cameraorientation[3] = w * a[3] + x * a[0] + y * a[1] + z * a[2];

    cameradistance = camera.length();
    sethorizon();

    cameraface = uint8_t(cubeface(camera));
    dirtoface(cameraface, camera, camu, camv);
    lodexponent = exponent;
    lodfactor = factor;

    // the scattering constants follow the light
    if(!scatter.ready || light != scatter.lastlight) initscattering();

    sortfaces();
    for(uint8_t f : faceorder)
        if(roots[f]) roots[f]->updatelod();
    for(TRefHolder<CPlanetaryFactory> &f : factories) f->update();
}

// The horizon is the tangent length sqrt((r + h)^2 - r^2): radius 4 and height 1 give sqrt(1 + 8)
// = 3. Holding h at maxheight or more keeps it from shrinking to nothing near the ground.
void planetbody::sethorizon()
{
    float h = cameradistance - radius;
    if(h < maxheight) h = maxheight;
    horizon = sqrtf(h * h + 2 * h * radius);
    // Ground of the highest height is in sight at most its tangent length
    // beyond the camera's tangent to the lowest ground, which no line of
    // sight passes through.
    float low = lowestground, high = highestground;
    // With lowest ground 3, highest 5 and the camera at 5, this is 4 + 4 = 8. At or below the
    // lowest ground there is no tangent, and the root would be of a negative number.
    sightdistance = low > 0 && cameradistance > low
                        ? sqrtf(cameradistance * cameradistance - low * low) + sqrtf(fmaxf(high * high - low * low, 0))
                        : 0;
}

// heightat counts from the planet's centre, like d, so the difference is the height above the
// terrain. Where no root covers the point, the bare sphere is the ground.
float planetbody::altitude(const vec3 &world) const
{
    vec3 p = toplanet(world);
    float d = p.length(), u, v;
    int face = cubeface(p);
    dirtoface(face, p, u, v);
    for(const terrainnode *r : roots)
        if(r && r->face() == face && u >= r->bounds[0] && u <= r->bounds[2] && v >= r->bounds[1] && v <= r->bounds[3])
            return d - r->heightat(u, v);
    return d - radius;
}

int planetbody::groundprogram() const
{
    // A camera exactly at the top of the air counts as in space. With an atmosphere radius of 0
    // the plain program is chosen.
    if(atmosphereradius > cameradistance) return progbumpgroundfromatmo;
    return atmosphereradius > 0 ? progbumpgroundfromspace : progbump;
}

int planetbody::skyprogram() const
{
    return atmosphereradius > cameradistance ? progskyfromatmosphere : progskyfromspace;
}

// ---------------------------------------------------------------------------
// The bodies of a map

// The game may leave its bodies standing when the program ends; their
// factories must go before the type tree they hold references on.
static std::vector<planetbodies *> livebodies;

static void dropbodiesatexit()
{
    for(planetbodies *b : livebodies) b->bodies.clear();
}

planetbodies *newplanetbodies()
{
    // A static initialiser runs once, so the handler is registered with the first set of bodies
    // only.
    static bool registered = atexit(dropbodiesatexit) == 0;
    (void)registered;
    planetbodies *b = new planetbodies;
    // Up to this many bodies can be added without the vector reallocating; addplanetbody refuses
    // any beyond it.
    b->bodies.reserve(maxplanetbodies);
    livebodies.push_back(b);
    return b;
}

void deleteplanetbodies(planetbodies *b)
{
    // The set must leave the list before it is deleted, or the exit handler would reach freed
    // memory.
    for(size_t i = 0; i < livebodies.size(); i++)
        if(livebodies[i] == b) livebodies.erase(livebodies.begin() + long(i));
    delete b;
}

int planetbodycount(const planetbodies *b) { return b ? int(b->bodies.size()) : 0; }

bool addplanetbody(planetbodies *b, propertymap &props)
{
    if(!b || int(b->bodies.size()) >= maxplanetbodies) return false;
    b->bodies.emplace_back();
    // Runs on the body in its final place, because the roots made here keep its address.
    b->bodies.back().init(props);
    return true;
}

void clearplanetbodies(planetbodies *b)
{
    // Clearing a vector keeps its capacity, so the reservation still holds for bodies added later.
    if(b) b->bodies.clear();
}

void updateplanetbodies(planetbodies *b, const float light[3], const float camera[3], const float turn[4],
                        float lodexponent, float lodfactor)
{
    if(!b) return;
    for(planetbody &p : b->bodies) p.update(light, camera, turn, lodexponent, lodfactor);
}

void drawplanetbodies(planetbodies *b, const planetshading &shading)
{
    if(!b) return;
    for(planetbody &p : b->bodies) p.draw(shading);
    // Called once after all bodies: a check that has not failed since the last call is logged as
    // holding again, so calling it per body would report too early.
    if(curplanetlog) curplanetlog->endframe();
}
