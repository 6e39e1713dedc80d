// Skeletal models: the rig (bones, bind poses, animation frames, tags), the
// distinct bone blends of a mesh group, bone part maps, and the per-rig pose
// cache.  Rigs can be shared by name so several meshes loaded against one
// skeleton read and convert their animations once.  Poses are held as
// matrices or dual quaternions; both map a rest-pose vertex to its animated
// place.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include "engine/models/modelsinternal.h"

// Hamilton product a × b (b applies first)
inline quaternion quatmul(const quaternion &a, const quaternion &b)
{
    return quaternion(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
inline quaternion quatconj(const quaternion &q) { return quaternion(-q.x, -q.y, -q.z, q.w); }

inline dualquaternion dqmul(const dualquaternion &a, const dualquaternion &b)
{
    quaternion d = quatmul(a.real, b.dual);
    d += quatmul(a.dual, b.real);
    return dualquaternion(quatmul(a.real, b.real), d);
}

// v turned by the unit rotation q
inline vec3 quatrotate(const quaternion &q, const vec3 &v)
{
    vec3 u(q.x, q.y, q.z), t = u.cross(v) * 2;
    return v + t * q.w + u.cross(t);
}

// rigid transform of a point by a unit dual quaternion
inline vec3 dqtransform(const dualquaternion &dq, const vec3 &p)
{
    const quaternion &r = dq.real, &d = dq.dual;
    vec3 rv(r.x, r.y, r.z), dv(d.x, d.y, d.z);
    vec3 t = (dv * r.w - rv * d.w + rv.cross(dv)) * 2;
    return quatrotate(r, p) + t;
}

dualquaternion dqinverse(const dualquaternion &dq); // zero real part: all zero

struct skelbone
{
    char *name = nullptr;
    int parent = -1, firstchild = -1, nextsibling = -1;
    int poseslot = -1, poseparent = -1, signpartner = 0;
    float pitchgain = 0, pitchbias = 0, pitchlow = 0, pitchhigh = 0;
    dualquaternion bindpose = dualquaternion(quaternion(0, 0, 0, 0), quaternion(0, 0, 0, 0));
};

struct skelclip
{
    char *name;
    int firstframe, framecount;
};

struct skeltag
{
    char *name;
    int bone;
};

// one distinct set of up to four weights, descending
struct boneblend
{
    int uses = 0, slot = 0;
    float weights[4] = { 0, 0, 0, 0 };
    uint8_t bones[4] = { 0, 0, 0, 0 };
    uint8_t boneslots[4] = { 0, 0, 0, 0 };
    uint8_t gathered = 0; // pairs kept while the blend is built

    void addweight(int bone, float weight);
    void finish();
    int weightcount() const
    {
        int n = 0;
        while(n < 4 && weights[n] != 0) n++;
        return n;
    }
    bool sameweights(const boneblend &o) const;
    static bool sortorder(const boneblend &a, const boneblend &b); // a strictly before b
};

struct rigpose
{
    animframes states[2];
    float pitch = 0;
    const uint8_t *map = nullptr;
    int lastusetime = 0;
    dualquaternion *poses = nullptr;
    affinematrix *posematrices = nullptr;

    rigpose() { invalidate(); }
    void invalidate();
};

struct bonepartrecord
{
    bonepartrecord *next = nullptr;
    int count = 0;
    uint8_t *bytes = nullptr;
};
const uint8_t *internbonepartmap(bonepartrecord *r);

struct skelmeshgroup;
struct skelpart;

struct skelrig
{
    char *name = nullptr;
    int registrations = 0;
    dynarray<skelmeshgroup *> users;
    skelbone *bones = nullptr;
    int bonecount = 0;
    int poseslotcount = 0, gpuslotcount = 0;
    int framecount = 0, preparedframes = 0;
    dualquaternion *invbind = nullptr, *framedata = nullptr;
    affinematrix *invbindmatrices = nullptr, *framematrices = nullptr;
    dynarray<skelclip> clips;
    dynarray<skeltag> tags;
    bool gpuskinning = false, matrixskinning = false;
    dynarray<rigpose> posecache;

    skelrig() {}
    ~skelrig();
    skelrig(const skelrig &) = delete;
    skelrig &operator=(const skelrig &) = delete;

    void setbonecount(int n);
    void buildchildlinks();
    skelclip *findclip(const char *name);
    skelclip &addclip(const char *name);
    bool growframes(int n); // room for n more frames; false when it would be too many
    void buildinversebind();
    void markbonepart(uint8_t *map, int bone, uint8_t value) const;
    int findbone(const char *name) const;
    void finalize(skelpart *p);
    void foldframes();
    void flushposes();
    void dropderived(); // after a rescale: derived arrays rebuild on first need
    skelrig *deepcopy() const;

    // md5 commands' rig side; each prints its own message and reports success
    bool addtag(const char *bone, const char *tag);
    bool setpitch(const char *bone, float gain, float bias, float low, float high);

    // posing
    static int gpubonecapacity(bool matrices);
    bool wantsgpuskinning() const;
    void setskinningmode();
    bool skinningmodechanged() const;
    rigpose &findpose(const animframes *states, float pitch, const vec3 &axis, const skelpart *p);
    void posedualquats(rigpose &e, const animframes *states, float pitch, const vec3 &axis, const uint8_t *map);
    void posematrices(rigpose &e, const animframes *states, float pitch, const vec3 &axis, const uint8_t *map);

private:
    float pitchangle(const skelbone &b, float pitch) const;
    void buildframematrices();
};

skelrig *attachrig(skelmeshgroup *g, const char *name);
skelrig *findsharedrig(const char *name);

struct skelvert
{
    vec3 pos, normal;
    float u = 0, v = 0;
    int blend = 0, slot = 0;
};
struct skeltangent
{
    vec3 tangent;
    float bitangentsign = 0;
};
struct skeltri
{
    uint16_t vert[3];
};

struct skelmesh : modelmesh
{
    skelvert *verts = nullptr;
    int vertcount = 0;
    skeltangent *tangents = nullptr;
    skeltri *tris = nullptr;
    int tricount = 0;
    int mostweights = 0;
    // where the generated buffers hold this mesh
    int firstvertex = 0, firstindex = 0, indexcount = 0;
    uint16_t lowvertex = 0, highvertex = 0;

    ~skelmesh() override;
    modelmesh *newinstance() const override { return new skelmesh; }
    modelmesh *duplicate() const override;
    void rescale(const vec3 &adjust, float factor) override;
    void framebounds(int frame, vec3 &bbmin, vec3 &bbmax, const affinematrix &m) const override;
    void buildtriangles(int frame, gltexture *tex, dynarray<bihtriangle> *lists, const affinematrix &m) const override;
    void pickshader(shaderentry *s, const animframes &a) override;
    void render(const animframes &a, modelskin &s, vertexsource src, const uint8_t *base);
};

// the key a skin buffer or blend pose entry was made for (a pose's key)
struct skelposekey
{
    animframes states[2];
    float pitch = 0;
    const uint8_t *map = nullptr;
};
bool sameposestate(const animframes &entry, const animframes &request);
bool samepose(const skelposekey &k, const rigpose &p);

enum { skelcachesize = 16, skelmaxvertices = 65536 };

struct skelblendentry
{
    skelposekey key;
    int lastusetime = 0, owner = -1;
    dualquaternion *dqs = nullptr;
    affinematrix *mats = nullptr;
    bool hasdata() const { return true; } // blend poses are made whatever an entry held
};

struct skelskinentry
{
    skelposekey key;
    int lastusetime = 0, owner = -1;
    uint8_t *clientverts = nullptr;
    GLuint vertexbuffer = 0;
    bool hasdata() const { return clientverts || vertexbuffer; }
};

// the bytes of one generated vertex: weights and bone parameter indexes for the vertex program
struct skelgpuweights
{
    uint8_t weights[4], bones[4];
};
skelgpuweights gpuvertexweights(const boneblend &b, int stride);

struct skelmeshgroup : modelmeshgroup
{
    skelrig *rig = nullptr;
    dynarray<boneblend> blends;
    int blendcounts[4] = { 0, 0, 0, 0 };
    int gpuweights = 0, blendslotcount = 0;
    // drawing: sixteen skin buffers and blend pose sets keyed by pose
    skelblendentry blendcache[skelcachesize];
    skelskinentry skincache[skelcachesize];
    uint16_t *indexcopy = nullptr;
    GLuint indexbuffer = 0;
    bool hasnormals = false, hastangents = false;
    int vertexcount = 0, vertexstride = 0;
    uint8_t *sharedskinverts = nullptr;
    bool cpuonly = false;  // one vertex a corner would pass the 16-bit indexes
    bool refused = false;  // too many vertices even shared: not drawn

    ~skelmeshgroup() override;
    void releasegl() override;
    void draw(animframes *a, float pitch, const vec3 &axis, modelpart *p) override;
    bool gpuskinned() const { return rig && rig->gpuskinning && !cpuonly; }
    void genbuffers(bool normals, bool tangents, skelskinentry &e);
    void bindbuffers(const animframes &a, skelskinentry &e, const rigpose *pose, const skelblendentry *blends);
    void uploadbones(const rigpose &pose, const skelblendentry *blends);
    void skinmeshes(const rigpose &pose, const skelblendentry *blends, uint8_t *dest) const;
    skelblendentry *blendentry(const rigpose &pose, int owner); // null without blend slots
    void rendermeshes(const animframes &a, modelpart *p, skelskinentry &e);
    modelmeshgroup *newinstance() const override { return new skelmeshgroup; }
    modelmeshgroup *duplicate() const override;
    void rescaletags(const vec3 &adjust, float factor) override;
    int tagindex(const char *name) const override;
    void tagtransform(int frame, int tag, const affinematrix &in, affinematrix &out) const override;
    int framecount() const override { return rig && rig->framecount > 1 ? rig->framecount : 1; }

    int addblend(skelmesh &m, const boneblend &b);
    void sortblends();
    int assignblendslots();
    void blendposes(const rigpose &p, dualquaternion *dqout, affinematrix *mout) const;
};

struct skelpart : modelpart
{
    const uint8_t *bonepartmap = nullptr;
    ~skelpart() override;
};

// the map being built for the part added last, edited by md5animpart
extern bonepartrecord *pendingbonepartmap;
extern skelpart *pendingbonepartowner;
void startbonepartmap(skelpart *p, int bonecount);
void addanimpart(skelpart *p, const skelrig &rig, const char *names);

// CPU skinning of one mesh's positions and normals into out (2 vec3 per vertex)
void skinverts(const skelmesh &m, const skelmeshgroup &g, const dualquaternion *poses,
               const dualquaternion *blendposes, vec3 *out);
void skinverts(const skelmesh &m, const skelmeshgroup &g, const affinematrix *poses,
               const affinematrix *blendposes, vec3 *out);

// md5 text readers.  Both report a refused file as false / null and leave
// nothing half-built behind; the file name is only used in messages.
typedef void (*md5shaderfn)(skelmeshgroup &g, const char *texname);
bool md5readmesh(FILE *f, const char *filename, skelmeshgroup &g, md5shaderfn shaderline);
skelclip *md5readanim(FILE *f, const char *filename, skelmeshgroup &g);
bool md5shaderpathok(const char *texname); // relative, without ".."

// the md5 model being loaded (target of "shader" lines and the md5 commands)
// and the folder its files resolve against
extern md5 *loadingmd5;
extern fixedstring md5modeldir;
skelclip *md5loadanim(skelmeshgroup &g, const char *filename);
