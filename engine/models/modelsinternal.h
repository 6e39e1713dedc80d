// The model class tree as the model folder sees it: `animmodel` with its
// parts, meshes and mesh groups, the vertex-animated `vertmodel`, the leaves
// of each format, skins and the one cache of GL state every model draw goes
// through.  Not for other folders.
#pragma once
#include <stdint.h>
#include "engine/models/models.h"
#include "engine/render/render.h"

// one triangle for the collision tree: list 0 collides, list 1 does not
struct bihtriangle
{
    vec3 a, b, c;      // in a built tree b and c hold the edges b - a and c - a
    float tc[6];       // u, v of a, b and c
    gltexture *tex;    // set only when the texture has alpha
};

// A node of the collision tree in four words: the extents of its two
// children on one axis in whole units, and each child a node or a triangle.
// child[0] carries the axis in bits 14..15; child[1] flags a leaf on the left
// (bit 14) and on the right (bit 15).
struct bihnode
{
    int16_t split[2];  // the left child's largest and the right child's smallest coordinate
    uint16_t child[2];

    int axis() const { return child[0] >> 14; }
    int childindex(int side) const { return child[side] & 0x3FFF; }
    bool isleaf(int side) const { return (child[1] & (0x4000 << side)) != 0; }
};

// 14 bits of child index: the most triangles (and nodes) a tree can reach
enum { bihmaxtriangles = 1 << 14 };

// The bounding interval hierarchy over a model's frame-0 triangles, for ray
// hits on map models.  Rays stop at the first hit found, near side first.
struct bih
{
    int tricount = 0;
    bihtriangle *tris = nullptr;
    const bihtriangle *nocollidestart = nullptr; // from here on only shadow rays are stopped
    int nodecount = 0;
    bihnode *nodes = nullptr;
    vec3 bbmin, bbmax;

    // more than bihmaxtriangles in all gives an empty tree; the caller warns
    bih(const dynarray<bihtriangle> &collide, const dynarray<bihtriangle> &nocollide);
    ~bih();
    bih(const bih &) = delete;
    bih &operator=(const bih &) = delete;

    bool traverse(const vec3 &o, const vec3 &ray, float maxdist, int mode, float &dist) const;
    bool triangleintersect(const bihtriangle &t, const vec3 &o, const vec3 &ray, float maxdist, int mode,
                           float &dist) const;

private:
    void build(dynarray<bihnode> &out, uint16_t *indices, int n, int depth);
};

// an animation table entry
struct animdef
{
    int frame, range;
    float speed; // ms per frame when above 0
    int priority;
};

struct modelpart;
struct modelmesh;
struct modelmeshgroup;
struct animmodel;

// what a mesh group draws for one animation part
struct animframes
{
    const modelpart *ownerpart = nullptr;
    int word = 0;
    int frame1 = -1, frame2 = -1;
    float frac = 0;
    int prevframe1 = -1, prevframe2 = -1;
    float prevfrac = 0;
    float blend = 1; // weight of the current animation; 1 or more ignores the previous
};

// frames equal for the pose cache: fractions count only between distinct frames
bool sameframes(const animframes &a, const animframes &b);

// ---------------------------------------------------------------------------
// Skins and the render state

struct modelskin
{
    modelpart *skinowner = nullptr;
    gltexture *diffuse = nullptr, *masksmap = nullptr;
    gltexture *envcube = nullptr, *bumpdiffuse = nullptr, *bumpnormals = nullptr;
    shaderentry *skinshader = nullptr;
    float specular = 1, ambientlevel = 0.3f, glowlevel = 3;
    float glarespec = 1, glareglow = 1;
    float fullbrightlevel = 0;
    float reflectmin = 0, reflectmax = 0;
    float translucentalpha = 0.5f;
    float scrollspeedu = 0, scrollspeedv = 0;
    float alphacutoff = 0.9f;
    bool blendalpha = true;

    bool lit() const;
    bool reflective(const animframes &a) const;
    void apply(modelmesh &m, const animframes &a);
    void chooseshader(modelmesh &m, const animframes &a, bool masks);
    void setcombiners(const animframes &a, bool masks);
};

// where the vertex pointers last pointed: a buffer name or a client array
typedef const void *vertexsource;
inline vertexsource buffersource(GLuint b) { return (vertexsource)(uintptr_t)b; }

struct modelrenderstatecache
{
    bool tcnormalarrays = false, unit1texcoords = false, alphatesting = false, blending = false;
    bool envmapping = false, maskson = false, overbright = false, lighting = false;
    bool light0ready = false, fogtexture = false, tangentattrib = false, boneattribs = false;
    bool cullingfaces = true;
    float alphatestref = -1;
    int envmapunit = -1, modelfogunit = -1;
    vec3 modellightcolour;
    float modellightshare = 1; // of modellightcolour from the light's direction
    plane partfogplane;
    vertexsource boundvertsrc = nullptr, boundtcsrc = nullptr, boundunit1tcsrc = nullptr;
    vertexsource boundtangentsrc = nullptr, boundbonesrc = nullptr;
    GLuint boundindexbuf = 0;
    GLuint boundenvmaptex = 0, nearestenvmaptex = 0;
    gltexture *boundskintex = nullptr, *boundmaskstex = nullptr;
    const void *uploadedbones = nullptr, *uploadedblends = nullptr;
};
extern modelrenderstatecache modelrenderstate;

// texture units through the multitexture entry points, when there are any
inline void selecttextureunit(int unit)
{
    if(pglActiveTextureARB) pglActiveTextureARB(GL_TEXTURE0_ARB + unit);
}
inline void selectclientunit(int unit)
{
    if(pglClientActiveTextureARB) pglClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

// a GL capability switched only when the cached state differs
inline void switchcap(GLenum cap, bool &state, bool on)
{
    if(state == on) return;
    if(on) glEnable(cap);
    else glDisable(cap);
    state = on;
}

void disablefogunit(bool fully);
void dropmasks(); // the masks leave units 0 and 1 as they found them
void disableenvmapunit(bool fully);
void disableunit1texcoords();
void resetmodelrenderstate();  // model::beginrender

// The streams of a mesh group's draw, shared by the vertex-animated and skeletal
// groups: what its skins need from the layout, the index and vertex arrays
// (bound only when they changed), the second unit's coordinates, tangents and
// texture scroll of one skin (undone by undoscroll), and one mesh's elements.
void partlayoutneeds(const modelpart &p, bool &normals, bool &tangents);
// (bones false: attributes 6 and 7 of GPU skinning are switched off)
void bindmeshstreams(GLuint indexbuf, GLuint vertexbuf, vertexsource src, const uint8_t *base, int stride, bool normals,
                     int word, bool bones = false);
int skinstreams(const modelskin &s, const animframes &a, vertexsource src, const uint8_t *base, int stride,
                int tangentoffset, bool tangents);
void undoscroll(int scrolled);
void drawmeshelements(int low, int high, int firstindex, int count, const uint16_t *indexcopy, int vertcount);
// a group's indexes into a new element buffer (buffer objects) or a client copy,
// and its vertices that never change into the buffer or a client copy
void uploadmeshindices(const dynarray<uint16_t> &indices, GLuint &buffer, uint16_t *&copy);
void uploadmeshverts(const dynarray<uint8_t> &verts, GLuint buffer, uint8_t *&copy);
// a link's column-major 4×4 transform from the three rows of m
void setlinkmatrix(float *t, const affinematrix &m);
void finishmodelrenderstate(); // model::finishrender

// ---------------------------------------------------------------------------
// The animated-model framework

// a link of a part to another at one of its group's tags
struct partlink
{
    modelpart *childpart;
    int tag;
    int linkword;  // -1: the parent's animation
    int linkstart;
    float transform[16]; // column-major, written each time the owner draws
};

// the light and fog inputs of a draw, in the space of the part being drawn
struct partinputs
{
    vec3 axis, lightdir, campos;
    plane fogplane;
};

struct modelmesh
{
    modelmeshgroup *ownergroup = nullptr;
    char *meshname = nullptr;
    bool nocollide = false;

    virtual ~modelmesh() { delete[] meshname; }
    virtual modelmesh *newinstance() const = 0;
    virtual modelmesh *duplicate() const;
    virtual void rescale(const vec3 &adjust, float factor) {}
    virtual void framebounds(int frame, vec3 &bbmin, vec3 &bbmax, const affinematrix &m) const {}
    virtual void buildtriangles(int frame, gltexture *tex, dynarray<bihtriangle> *lists, const affinematrix &m) const {}
    virtual void pickshader(shaderentry *s, const animframes &a);
};

struct modelmeshgroup
{
    modelmeshgroup *nextcopy = nullptr;
    int users = 0;
    char *groupname = nullptr;
    dynarray<modelmesh *> meshlist;
    float groupscale = 1;
    vec3 grouptranslation;

    virtual ~modelmeshgroup();
    virtual int tagindex(const char *name) const { return -1; }
    virtual void tagtransform(int frame, int tag, const affinematrix &in, affinematrix &out) const {}
    virtual int framecount() const { return 1; }
    virtual modelmeshgroup *newinstance() const = 0;
    virtual modelmeshgroup *duplicate() const;
    virtual void rescaletags(const vec3 &adjust, float factor) {}
    virtual void releasegl() {}
    virtual void draw(animframes *a, float pitch, const vec3 &axis, modelpart *p) {}

    // the group to use at that scale and translation (shared, rescaled in place or copied)
    modelmeshgroup *atscale(float scale, const vec3 &translation);
};

struct modelpart
{
    animmodel *owner = nullptr;
    int animslot = 0;
    modelmeshgroup *geometry = nullptr;
    dynarray<partlink> partlinks;
    dynarray<modelskin> meshskins;
    dynarray<animdef> *animtables[2] = { nullptr, nullptr }; // 25 lists each
    int animpartcount = 1;
    float pitchgain = 1, pitchbias = 0, pitchlow = 0, pitchhigh = 0;

    virtual ~modelpart();
    virtual void releasegl();
    virtual void defaultanim(animsel &s, int word, unsigned int seed, dynent *d) const
    {
        s.firstframe = 0;
        s.range = 1;
    }

    void makeskins(gltexture *tex, gltexture *masks, int count = 0);
    // the frames of animation part i; false when the part is not drawn at all
    bool resolveframes(int i, int word, float speed, int basetime, dynent *d, animframes &out);
    void drawpart(int word, float speed, int basetime, float pitch, dynent *d, const partinputs &in, animframes *af);
    void boundsextend(int frame, vec3 &bbmin, vec3 &bbmax, const affinematrix &m);
    void collecttriangles(int frame, dynarray<bihtriangle> *lists, const affinematrix &m);
    float partpitch(float pitch) const;
    bool anylit() const;
};

struct animmodel : model
{
    typedef modelmesh mesh;
    typedef modelmeshgroup meshgroup;
    typedef modelpart part;

    bool ready = false;
    char *modelname;
    dynarray<part *> partlist;

    explicit animmodel(const char *name) : modelname(dupstring(name)) {}
    ~animmodel() override;

    void computebounds(int frame, vec3 &centre, vec3 &halfsize) override;
    bih *collisiontree() override;
    void draw(int anim, float speed, int basetime, const vec3 &pos, float yaw, float pitch, dynent *d,
              modelattachment *a, const vec3 &lightcolour, const vec3 &lightdir) override;
    const char *dirname() const override { return modelname; }
    bool usesenvmap() const override;
    void assignshader(shaderentry *s) override;
    void assignenvmap(float reflectmin, float reflectmax, gltexture *cube) override;
    void assignspec(float v) override;
    void assignambient(float v) override;
    void assignglow(float v) override;
    void assignglare(float specfactor, float glowfactor) override;
    void assignalphatest(float v) override;
    void assignalphablend(bool on) override;
    void assigntranslucency(float v) override;
    void assignfullbright(float v) override;
    void releasegl() override;
    void beginrender() override;
    void finishrender() override;

    // appended operations
    virtual meshgroup *readmeshgroup(const char *filename, const char *arg) { return nullptr; }
    virtual int linkkind(const model &other) const { return 0; }
    virtual bool setupdefaultparts() { return true; }

    void rendertree(int word, float speed, int basetime, float pitch, dynent *d, modelattachment *a, const partinputs &in);
    void basematrix(affinematrix &m) const;
    // the shared cache of mesh groups by file name; null when the file does not read
    meshgroup *loadmeshgroup(const char *filename, const char *arg = nullptr);
    // the scale-and-translate step every format ends its load with
    void scaleparts(bool mirrory);
    // Runs "packages/models/<name>/<script>" with persistence off; false when
    // there is none.  The caller sets its format's loading pointer around it.
    bool runformatscript(const char *script);
    // After a format's script: the parts it made, each with a group, or else the
    // default part; then scaled.  False when the model cannot load.
    bool finishscriptedload(bool scriptran);
    // Appends p as part 0 with the group of "packages/models/<name>/<file>",
    // else of the parent folder's, and the folder's default skins; false
    // when neither file reads.
    bool adddefaultpart(part *p, const char *file);

private:
    template<class F> void eachskin(F f);
};

// the animated groups and meshes of md2, md3 and obj
struct vertmodel : animmodel
{
    struct framevert { vec3 normal, pos; };
    struct meshtexcoord { float u, v; };
    struct meshtangent { vec3 tangent; float bitangentsign; };
    struct meshtri { uint16_t vert[3]; };
    struct frametag { char *name; affinematrix transform; };
    enum { posecachesize = 16 };
    struct posecacheentry
    {
        GLuint posevertexbuffer = 0;
        uint8_t *clientverts = nullptr;
        animframes held;
        int lastusetime = 0;
        bool hasbuffer() const { return posevertexbuffer || clientverts; }
    };

    explicit vertmodel(const char *name) : animmodel(name) {}

    struct vertmesh : modelmesh
    {
        framevert *frameverts = nullptr;
        meshtexcoord *texcoords = nullptr;
        meshtangent *tangents = nullptr;
        meshtri *triangles = nullptr;
        int vertcount = 0, tricount = 0;
        int firstvertex = 0, firstindex = 0, indexcount = 0;
        uint16_t firstusedvertex = 0, lastusedvertex = 0;

        ~vertmesh() override;
        modelmesh *newinstance() const override { return new vertmesh; }
        modelmesh *duplicate() const override;
        void rescale(const vec3 &adjust, float factor) override;
        void framebounds(int frame, vec3 &bbmin, vec3 &bbmax, const affinematrix &m) const override;
        void buildtriangles(int frame, gltexture *tex, dynarray<bihtriangle> *lists, const affinematrix &m) const override;

        void blendframes(const animframes &a, bool normals, bool tangents, uint8_t *dest, int stride) const;
        // one tangent a vertex a frame, for normal maps; the sums run on over the frames
        void buildtangents();
    };

    struct vertmeshgroup : modelmeshgroup
    {
        int frames = 0;
        frametag *frametags = nullptr;
        int tagsperframe = 0;
        posecacheentry posecache[posecachesize];
        uint16_t *clientindices = nullptr;
        GLuint groupindexbuffer = 0;
        bool hasnormals = false, hastangents = false;
        int vertextotal = 0, vertexstride = 0;
        uint8_t *stagingverts = nullptr;
        bool toolarge = false; // refused: more vertices than 16-bit indices reach

        ~vertmeshgroup() override;
        int tagindex(const char *name) const override;
        void tagtransform(int frame, int tag, const affinematrix &in, affinematrix &out) const override;
        int framecount() const override { return frames; }
        modelmeshgroup *newinstance() const override { return new vertmeshgroup; }
        modelmeshgroup *duplicate() const override;
        void rescaletags(const vec3 &adjust, float factor) override;
        void releasegl() override;
        void draw(animframes *a, float pitch, const vec3 &axis, modelpart *p) override;

        // the 16-entry pose cache: the entry to draw these frames from
        int pickposeentry(const animframes &a, int now) const;
        void buildbuffers(bool normals, bool tangents, posecacheentry &e);
        void linktransforms(const animframes &a, modelpart *p) const;

    private:
        void buildstatic(bool normals, bool tangents, dynarray<uint8_t> &verts, dynarray<uint16_t> &indices);
        void buildanimated(dynarray<uint16_t> &indices);
        void bindarrays(posecacheentry &e, int word);
        void drawmesh(vertmesh &m, modelskin &s, const animframes &a, vertexsource src);
        void releaseentry(posecacheentry &e);
        uint8_t *newposearray() const;
        void reporttoolarge();
    };
};

// md2: one mesh read from "tris.md2", the standard animations by default
struct md2 : vertmodel
{
    struct md2meshgroup : vertmeshgroup
    {
        modelmeshgroup *newinstance() const override { return new md2meshgroup; }
        bool load(const char *filename);
    };
    struct md2part : modelpart
    {
        void defaultanim(animsel &s, int word, unsigned int seed, dynent *d) const override;
    };

    explicit md2(const char *name) : vertmodel(name) {}
    void extendbounds(int frame, vec3 &centre, vec3 &halfsize, modelattachment &a) override;
    bool loadfiles() override;
    int formatid() const override { return formatmd2; }
    meshgroup *readmeshgroup(const char *filename, const char *arg) override;
    int linkkind(const model &other) const override { return 1; }
};
extern md2 *loadingmd2;

// md3: parts built by "md3.cfg" from md3 files of several surfaces and tags,
// else one default part from "tris.md3"
struct md3 : vertmodel
{
    struct md3meshgroup : vertmeshgroup
    {
        modelmeshgroup *newinstance() const override { return new md3meshgroup; }
        bool load(const char *filename);
    };

    explicit md3(const char *name) : vertmodel(name) {}
    void extendbounds(int frame, vec3 &centre, vec3 &halfsize, modelattachment &a) override;
    bool loadfiles() override;
    int formatid() const override { return formatmd3; }
    meshgroup *readmeshgroup(const char *filename, const char *arg) override;
    bool setupdefaultparts() override;
};
extern md3 *loadingmd3;
extern fixedstring md3modeldir;

// The skeletal models: md5 files read against rigs that several groups may
// share (engine/models/skelinternal.h holds their records).
struct skelmodel : animmodel
{
    explicit skelmodel(const char *name) : animmodel(name) {}
};
struct md5 : skelmodel
{
    explicit md5(const char *name) : skelmodel(name) {}
    bool loadfiles() override;
    int formatid() const override { return formatmd5; }
    void extendbounds(int frame, vec3 &centre, vec3 &halfsize, modelattachment &a) override;
    meshgroup *readmeshgroup(const char *filename, const char *rigname) override;
    bool setupdefaultparts() override;
    int linkkind(const model &other) const override;
};

// obj: static Wavefront models, a mesh per run of faces between group lines
struct obj : vertmodel
{
    struct objmeshgroup : vertmeshgroup
    {
        modelmeshgroup *newinstance() const override { return new objmeshgroup; }
        bool load(const char *filename);
    };

    explicit obj(const char *name) : vertmodel(name) {}
    bool loadfiles() override;
    int formatid() const override { return formatobj; }
    meshgroup *readmeshgroup(const char *filename, const char *arg) override;
    bool setupdefaultparts() override;
};
extern obj *loadingobj;
extern fixedstring objmodeldir;

// ---------------------------------------------------------------------------
// md2 file reading, apart from GL and the file system (the fuzz target and the
// unit tests feed it bytes)

struct md2data
{
    int frames = 0, vertsperframe = 0;
    dynarray<vertmodel::meshtexcoord> texcoords;
    dynarray<uint16_t> md2index;          // per mesh vertex, its vertex in each frame
    dynarray<vertmodel::meshtri> tris;
    dynarray<vertmodel::framevert> frameverts; // frames x texcoords.length
};
enum { md2ok = 0, md2notours = 1, md2corrupt = 2 };
// Reads a whole md2 file held in memory; md2notours for a wrong magic or
// version (silently), md2corrupt for anything that does not fit the file.
int parsemd2(const uint8_t *data, int len, md2data &out);
// the triangles of one strip (count > 0) or fan (count < 0) of vertex numbers
void md2commandtriangles(const uint16_t *verts, int count, dynarray<vertmodel::meshtri> &tris);

// the md2 standard table of frames for animations a script does not define
void md2defaultframes(int anim, unsigned int seed, int &first, int &count);

// ---------------------------------------------------------------------------
// md3 and obj file reading, apart from GL and the file system (the fuzz
// targets and the unit tests feed them bytes).  A failed read leaves the group
// half filled for its owner to delete.

// a whole md3 file into the group's frames, tags and meshes; false when any
// count, offset or vertex number does not fit the file
bool parsemd3(const uint8_t *data, int len, md3::md3meshgroup &g);
// obj text into the group's meshes; false (after its own line) for a mesh of
// more vertices than 16-bit indices reach
bool parseobj(const char *text, int len, obj::objmeshgroup &g, const char *filename);
enum { maxmeshvertices = 65536 };

// a whole model file (at most 64 MiB) in a new array, null when it cannot be read
uint8_t *readmodelfile(const char *filename, int &len);

// ---------------------------------------------------------------------------
// The model scripts' arithmetic

extern const char *const animationnames[animnumbers];
// the animation numbers a pattern names, ascending, each once
void matchanimations(const char *pattern, dynarray<int> &out);
// the same for a script command: false, and a console line, when the pattern names none
bool scriptanimations(const char *pattern, dynarray<int> &out);
// a script's percent: p / 100 above 0, 0 below, the command's own value at 0
float percentvalue(int p, float atzero);
// the pitch rule of every pitch command; limits of 0 and 0 follow the scale
void setpitchrule(modelpart &p, float scale, float offset, float low, float high);
// A file a model script names, joined to the model's folder (with texture
// modifiers in front); false for a name that is absolute or climbs with "..",
// which the commands take for a missing file.
bool modelfolderfile(fixedstring &out, const char *folder, const char *file, const char *prefix = nullptr);

// What the commands of one format's script need: its refusal, the model being
// loaded in that format, the folder its files are named in and how its meshes
// get tangents.
struct modelscriptformat
{
    const char *refusal;
    animmodel *(*loading)();
    const char *folder; // null for a format whose script names no files
    void (*maketangents)(modelmesh &m);
};
extern const modelscriptformat md2script, md3script, objscript, md5script;
// the format's loading model when it has a part (or any model, needpart
// false); else null after the format's refusal
animmodel *scriptmodel(const modelscriptformat &f, bool needpart = true);

// ---------------------------------------------------------------------------
// Animation helpers shared by the drawing and the tests

// frame index n and fraction of an animation range at an elapsed time
void animframeat(const animsel &s, int now, int &frame1, int &frame2, float &frac);
// the blend record changes on a new animation (true when it counts as a change)
bool animchanged(const animsel &current, const animsel &s);

// the share of light a face turned away gets, raised by the part of the light
// that comes from every side (share: the part from the light's direction)
float sharedambient(float ambient, float share);
// the percent settings turned into the fixed-function light-0 colours
void light0colours(const vec3 &lc, float ambient, float floor, float share, float amb[4], float diff[4]);
// the scale and glow constant of the masks combiners
int glowscalefor(float glowlevel, float floor);

// the name of the model shader the table picks; never null
const char *modelshadername(bool bumped, bool reflective, bool masks, bool lit, bool specular, bool glow);

// what drawcharacter hands drawmodel; false when the body is not drawn at all
struct characterdraw
{
    int anim = 0, flags = 0, basetime = 0;
    vec3 pos;
    float yaw = 0, pitch = 0;
};
bool characterpose(const dynent &d, int attack, int attackdelay, int lastaction, int lastpain, float sink, characterdraw &out);

// drops every reference to a model that is about to be deleted
void forgetmodel(model *m);
// enters a loaded model into the registry under its folder name, which it owns
void registermodel(model *m);

// ---------------------------------------------------------------------------
// Drawing, batches and planar shadows (modeldraw.cpp, modelbatch.cpp,
// planarshadow.cpp)

// one batched draw
struct modelinstance
{
    vec3 pos, lightcolour, lightdir;
    float lightshare;
    int anim;
    float yaw, pitch, speed;
    int basetime, flags;
    dynent *d;
    int attached;        // its first record in the batched attachments, -1 none
    queryrecord *query;  // drawn inside this query, null none
};

struct modelbatchrecord
{
    model *batchmodel = nullptr;
    dynarray<modelinstance> instances;
};

// the pool's entries in use this pass, -1 while batching is off
extern int activebatchcount;
extern dynarray<modelbatchrecord *> modelbatchpool;
extern dynarray<modelattachment> batchedattachments;
extern queryrecord *currentmodelquery;

// the model's batch of this pass (made or reused), with one new instance
modelinstance &appendmodelinstance(model *m);
void drawbatchedinstance(model *m, modelinstance &inst);

// the samples query that is open around drawn models, null none; opening one
// ends the open one first (no query is opened for null)
queryrecord *openmodelquery();
void startmodelquery(queryrecord *q);
void endmodelquery();

// a planar shadow is drawn for these flags with the current settings
bool stencilshadowwanted(int flags);
// the word a draw of this pass uses: geometry only with the shadow intensity
// in the shadow pass, else with the translucent and fullbright bits of flags
int passanimword(int anim, int flags, int basetime);

// The dark copy of the model on the floor below its bounding sphere (centre
// and radius in world space), between the model's beginrender and finishrender.
void drawplanarshadow(const vec3 &lightdir, model *m, int anim, const vec3 &pos, const vec3 &centre, float radius,
                      float yaw, float pitch, float speed, int basetime, dynent *d, int flags, modelattachment *a);
// the direction shadows fall along: the scene's, or from the model's light
vec3 planarshadowdirection(int flags, const vec3 &lightdir);
// the GL matrix (columns) that projects along dir onto the plane
void planarshadowmatrix(const plane &p, const vec3 &dir, float m[16]);
// whether the current target has a stencil the shadows may use
bool stencilusable();
// the alpha of a shadow on a floor at height floorz
float planarshadowalpha(int anim, int basetime, float floorz);

// the box of a model's sphere as the octree sees it: hidden by the PVS or by occluded arrays
bool modelboxhidden(const vec3 &centre, float radius);
