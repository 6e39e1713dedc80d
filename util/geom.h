// Small vector and matrix types shared by every subsystem, and the ray, box,
// plane and sphere tests. Angles given here are radians, but for the headings
// at the end, which take the game's own degrees. Nothing here checks for a zero
// length or divisor: callers know when that can happen.
#pragma once
#include <math.h>

struct vec3;

// integer positions and sizes: cube origins, corners, selections
struct ivec3
{
    int x, y, z;

    ivec3() : x(0), y(0), z(0) {}
    ivec3(int x, int y, int z) : x(x), y(y), z(z) {}
    explicit inline ivec3(const vec3 &v); // truncates toward zero

    int &operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    int operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    bool operator==(const ivec3 &o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const ivec3 &o) const { return !(*this == o); }
    bool iszero() const { return x == 0 && y == 0 && z == 0; }

    ivec3 &operator+=(const ivec3 &o) { x += o.x; y += o.y; z += o.z; return *this; }
    ivec3 &operator-=(const ivec3 &o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    ivec3 &operator*=(int k) { x *= k; y *= k; z *= k; return *this; }
    ivec3 operator+(const ivec3 &o) const { return ivec3(x + o.x, y + o.y, z + o.z); }
    ivec3 operator-(const ivec3 &o) const { return ivec3(x - o.x, y - o.y, z - o.z); }
    ivec3 operator*(int k) const { return ivec3(x * k, y * k, z * k); }
    ivec3 operator-() const { return ivec3(-x, -y, -z); }

    int dot(const ivec3 &o) const { return x * o.x + y * o.y + z * o.z; }
    ivec3 &min(const ivec3 &o) { if(o.x < x) x = o.x; if(o.y < y) y = o.y; if(o.z < z) z = o.z; return *this; }
    ivec3 &max(const ivec3 &o) { if(o.x > x) x = o.x; if(o.y > y) y = o.y; if(o.z > z) z = o.z; return *this; }
};

// a point or direction in world units
struct vec3
{
    float x, y, z;

    vec3() : x(0), y(0), z(0) {}
    vec3(float x, float y, float z) : x(x), y(y), z(z) {}
    explicit vec3(const ivec3 &v) : x(float(v.x)), y(float(v.y)), z(float(v.z)) {}

    float &operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    bool operator==(const vec3 &o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const vec3 &o) const { return !(*this == o); }
    bool iszero() const { return x == 0 && y == 0 && z == 0; }

    vec3 &operator+=(const vec3 &o) { x += o.x; y += o.y; z += o.z; return *this; }
    vec3 &operator-=(const vec3 &o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    vec3 &operator*=(float k) { x *= k; y *= k; z *= k; return *this; }
    vec3 &operator/=(float k) { return divideby(k); }
    vec3 operator+(const vec3 &o) const { return vec3(x + o.x, y + o.y, z + o.z); }
    vec3 operator-(const vec3 &o) const { return vec3(x - o.x, y - o.y, z - o.z); }
    vec3 operator*(float k) const { return vec3(x * k, y * k, z * k); }
    vec3 operator/(float k) const { return vec3(x / k, y / k, z / k); }
    vec3 operator-() const { return vec3(-x, -y, -z); }

    float dot(const vec3 &o) const { return x * o.x + y * o.y + z * o.z; }
    vec3 cross(const vec3 &o) const { return vec3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
    float squaredlength() const { return dot(*this); }
    float length() const { return sqrtf(squaredlength()); }
    float distanceto(const vec3 &o) const { return (*this - o).length(); }
    vec3 &min(const vec3 &o) { if(o.x < x) x = o.x; if(o.y < y) y = o.y; if(o.z < z) z = o.z; return *this; }
    vec3 &max(const vec3 &o) { if(o.x > x) x = o.x; if(o.y > y) y = o.y; if(o.z > z) z = o.z; return *this; }

    vec3 &divideby(float k) { x /= k; y /= k; z /= k; return *this; }
    // a zero vector comes out non-finite; callers that can meet one test first
    vec3 &makeunit() { return divideby(length()); }

    // not normalised; picks the two components that keep the result away from zero
    vec3 &perpendicular(const vec3 &v)
    {
        float ax = fabsf(v.x), ay = fabsf(v.y), az = fabsf(v.z);
        if(ax > ay && ax > az) *this = vec3(v.y, -v.x, 0);
        else if(ay >= ax && ay > az) *this = vec3(0, v.z, -v.y);
        else *this = vec3(-v.z, 0, v.x);
        return *this;
    }

    vec3 &rotatez(float angle)
    {
        float c = cosf(angle), s = sinf(angle), ox = x;
        x = ox * c - y * s;
        y = ox * s + y * c;
        return *this;
    }

    // right-handed turn about a unit axis, with the angle's cosine and sine given
    vec3 &rotateaxis(float c, float s, const vec3 &a)
    {
        float k = 1 - c, ox = x, oy = y, oz = z;
        x = ox * (c + k * a.x * a.x) + oy * (k * a.x * a.y - s * a.z) + oz * (k * a.x * a.z + s * a.y);
        y = ox * (k * a.x * a.y + s * a.z) + oy * (c + k * a.y * a.y) + oz * (k * a.y * a.z - s * a.x);
        z = ox * (k * a.x * a.z - s * a.y) + oy * (k * a.y * a.z + s * a.x) + oz * (c + k * a.z * a.z);
        return *this;
    }
    vec3 &rotateabout(float c, float s, const vec3 &axis) { return rotateaxis(c, s, axis); }
    vec3 &rotateabout(float angle, const vec3 &axis) { return rotateaxis(cosf(angle), sinf(angle), axis); }
};

inline ivec3::ivec3(const vec3 &v) : x(int(v.x)), y(int(v.y)), z(int(v.z)) {}

// four floats; also the rows of affinematrix
struct vec4
{
    float x, y, z, w;

    vec4() : x(0), y(0), z(0), w(0) {}
    vec4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    vec4(const vec3 &v, float w) : x(v.x), y(v.y), z(v.z), w(w) {}

    float &operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    bool operator==(const vec4 &o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const vec4 &o) const { return !(*this == o); }

    vec4 &operator+=(const vec4 &o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    vec4 &operator*=(float k) { x *= k; y *= k; z *= k; w *= k; return *this; }
    vec4 operator*(float k) const { return vec4(x * k, y * k, z * k, w * k); }

    float dot(const vec4 &o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    float dot3(const vec3 &o) const { return x * o.x + y * o.y + z * o.z; }
    // the row applied to the point (p, 1)
    float dotpoint(const vec3 &p) const { return dot3(p) + w; }
};

// the points p with normal·p + offset = 0, positive on the normal's side
struct plane
{
    vec3 normal;
    float offset;

    plane() : offset(0) {}
    plane(const vec3 &n, float offset) : normal(n), offset(offset) {}
    plane(float a, float b, float c, float d) : normal(a, b, c), offset(d) {}

    bool operator==(const plane &o) const { return normal == o.normal && offset == o.offset; }
    bool operator!=(const plane &o) const { return !(*this == o); }

    // signed distance when the normal is a unit vector
    float dist(const vec3 &p) const { return normal.dot(p) + offset; }
};

// a rotation: vector part x, y, z and scalar part w
struct quaternion
{
    float x, y, z, w;

    quaternion() : x(0), y(0), z(0), w(1) {}
    quaternion(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

    bool operator==(const quaternion &o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const quaternion &o) const { return !(*this == o); }

    quaternion &operator+=(const quaternion &o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    quaternion &operator*=(float k) { x *= k; y *= k; z *= k; w *= k; return *this; }
    quaternion operator*(float k) const { return quaternion(x * k, y * k, z * k, w * k); }

    float dot(const quaternion &o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    float squaredlength() const { return dot(*this); }
    float length() const { return sqrtf(squaredlength()); }

    // model files store unit rotations without w; we always take the non-positive root
    quaternion &completew()
    {
        float r = 1 - x * x - y * y - z * z;
        w = r < 0 ? 0 : -sqrtf(r);
        return *this;
    }
};

// a rigid transform for skinning: rotation real, dual = ½ (t, 0) × real
struct dualquaternion
{
    quaternion real, dual;

    dualquaternion() : dual(0, 0, 0, 0) {}
    dualquaternion(const quaternion &real, const quaternion &dual) : real(real), dual(dual) {}
    dualquaternion(const quaternion &r, const vec3 &t) { fromrotationtranslation(r, t); }

    dualquaternion &operator*=(float k) { real *= k; dual *= k; return *this; }

    // plain weighted sum: blending leaves any hemisphere fix-up to the caller
    dualquaternion &addscaled(const dualquaternion &o, float k)
    {
        real += o.real * k;
        dual += o.dual * k;
        return *this;
    }

    dualquaternion &fromrotationtranslation(const quaternion &r, const vec3 &t)
    {
        real = r;
        dual = quaternion(0.5f * (t.x * r.w + t.y * r.z - t.z * r.y),
                          0.5f * (-t.x * r.z + t.y * r.w + t.z * r.x),
                          0.5f * (t.x * r.y - t.y * r.x + t.z * r.w),
                          -0.5f * (t.x * r.x + t.y * r.y + t.z * r.z));
        return *this;
    }
};

// a 3 × 4 transform; each row is applied as row·(p, 1)
struct affinematrix
{
    vec4 a, b, c;

    affinematrix() : a(1, 0, 0, 0), b(0, 1, 0, 0), c(0, 0, 1, 0) {}
    affinematrix(const vec4 &a, const vec4 &b, const vec4 &c) : a(a), b(b), c(c) {}

    bool operator==(const affinematrix &o) const { return a == o.a && b == o.b && c == o.c; }
    bool operator!=(const affinematrix &o) const { return !(*this == o); }

    vec3 transform(const vec3 &p) const { return vec3(a.dotpoint(p), b.dotpoint(p), c.dotpoint(p)); }

    // rows of the same turn vec3::rotateaxis makes, translation zero
    affinematrix &setrotation(float co, float si, const vec3 &ax)
    {
        float k = 1 - co;
        a = vec4(co + k * ax.x * ax.x, k * ax.x * ax.y - si * ax.z, k * ax.x * ax.z + si * ax.y, 0);
        b = vec4(k * ax.x * ax.y + si * ax.z, co + k * ax.y * ax.y, k * ax.y * ax.z - si * ax.x, 0);
        c = vec4(k * ax.x * ax.z - si * ax.y, k * ax.y * ax.z + si * ax.x, co + k * ax.z * ax.z, 0);
        return *this;
    }
    affinematrix &setrotation(float angle, const vec3 &axis) { return setrotation(cosf(angle), sinf(angle), axis); }

    // m × n: n applies first. Either may be this matrix itself.
    affinematrix &product(const affinematrix &m, const affinematrix &n)
    {
        vec4 ra = productrow(m.a, n), rb = productrow(m.b, n), rc = productrow(m.c, n);
        a = ra; b = rb; c = rc;
        return *this;
    }

    // bone matrices are blended by weight with this, never renormalised
    affinematrix &addscaled(const affinematrix &m, float k)
    {
        a += m.a * k;
        b += m.b * k;
        c += m.c * k;
        return *this;
    }

    // divides by the real part's squared length, so blended (not unit) input works
    affinematrix &fromdualquat(const dualquaternion &dq)
    {
        const quaternion &r = dq.real, &d = dq.dual;
        float x = r.x, y = r.y, z = r.z, w = r.w;
        float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
        a = vec4(ww + xx - yy - zz, 2 * (x * y - z * w), 2 * (x * z + y * w),
                 2 * (w * d.x - x * d.w + y * d.z - z * d.y));
        b = vec4(2 * (x * y + z * w), ww + yy - xx - zz, 2 * (y * z - x * w),
                 2 * (w * d.y - y * d.w + z * d.x - x * d.z));
        c = vec4(2 * (x * z - y * w), 2 * (y * z + x * w), ww + zz - xx - yy,
                 2 * (w * d.z - z * d.w + x * d.y - y * d.x));
        float inv = 1 / (xx + yy + zz + ww);
        a *= inv;
        b *= inv;
        c *= inv;
        return *this;
    }

private:
    static vec4 productrow(const vec4 &r, const affinematrix &n)
    {
        return vec4(r.x * n.a.x + r.y * n.b.x + r.z * n.c.x,
                    r.x * n.a.y + r.y * n.b.y + r.z * n.c.y,
                    r.x * n.a.z + r.y * n.b.z + r.z * n.c.z,
                    r.x * n.a.w + r.y * n.b.w + r.z * n.c.w + r.w);
    }
};

// Cube face axes: face orientation o (0..5 = -x, +x, -y, +y, -z, +z) lies across
// dimension o / 2 and spans u = (d + 2) mod 3 and v = (d + 1) mod 3.
inline int facedim(int orient) { return orient >> 1; }
inline int facecoord(int orient) { return orient & 1; }
inline int faceuaxis(int dim) { return (dim + 2) % 3; }
inline int facevaxis(int dim) { return (dim + 1) % 3; }

// Ray against an axis-aligned box: only the face each axis can be entered
// through is tried, x first. Adds the hit's ray parameter (which may be
// negative) to dist and sets face; after a miss face holds 5.
bool rayboxhit(const vec3 &boxorigin, const vec3 &boxsize, const vec3 &origin, const vec3 &dir, float &dist, int &face);

// Segment against the plane through point with normal n: 0 parallel and off the
// plane, 1 parallel with the start on it, 2 crossing before start, 3 within the
// segment, 4 beyond end. The crossing point is written for 2..4 only.
int segmentplanehit(const vec3 &start, const vec3 &end, const vec3 &point, const vec3 &n, vec3 &hit);

// Ray (unit dir) against a sphere: adds the distance to the nearer crossing of
// the ray's line to dist; false when the line misses.
bool raysphere(float cx, float cy, float cz, float radius, const vec3 &origin, const vec3 &dir, float &dist);

// ---------------------------------------------------------------------------
// Headings in the game's degrees

// the direction of a heading and pitch (degrees) scaled by forward and
// sideways amounts; not normalised
void yawpitchdir(float yaw, float pitch, float move, float strafe, vec3 &out);
void dirtoyawpitch(const vec3 &dir, float &yaw, float &pitch);
// turns a box (centre offset and half extents, x and y) by the yaw snapped to
// 15 degrees and a further half turn; other than right angles give the
// enclosing square about the origin
void rotateboxbyyaw(vec3 &centre, vec3 &extents, int yaw);
// the yaw rounded to the nearest multiple of 15 degrees (ties upward), as map models turn
int snapyaw(int yaw);
