// libFuzzer target of the md5 readers: the first byte picks the md5mesh or
// the md5anim reader (the animation is read against a fixed three-bone
// mesh), the rest is the file.  A read file must only name vertices, blends
// and bones that exist; a refused one must leave nothing half-built.
#include <stdint.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include "engine/models/skelinternal.h"

static const char basemesh[] =
    "MD5Version 10\nnumJoints 3\nnumMeshes 1\njoints {\n"
    "\"a\" -1 ( 0 0 0 ) ( 0 0 0 )\n\"b\" 0 ( 0 0 1 ) ( 0 0 0 )\n\"c\" 1 ( 0 0 2 ) ( 0 0 0 )\n}\n"
    "mesh {\nnumverts 3\nvert 0 ( 0 0 ) 0 1\nvert 1 ( 0 0 ) 1 1\nvert 2 ( 0 0 ) 2 1\n"
    "numtris 1\ntri 0 0 1 2\nnumweights 3\n"
    "weight 0 0 1 ( 0 0 0 )\nweight 1 1 1 ( 0 0 0 )\nweight 2 2 1 ( 0 0 0 )\n}\n";

static void checkgroup(const skelmeshgroup &g)
{
    for(const modelmesh *mm : g.meshlist)
    {
        const skelmesh *m = static_cast<const skelmesh *>(mm);
        for(int i = 0; i < m->tricount; i++)
            for(uint16_t v : m->tris[i].vert) if(v >= m->vertcount) abort();
        for(int i = 0; i < m->vertcount; i++) if(m->verts[i].blend < 0 || m->verts[i].blend >= g.blends.length) abort();
    }
    for(const boneblend &b : g.blends)
    {
        for(int i = 0; i < 4; i++) if(b.weights[i] != 0 && b.bones[i] >= g.rig->bonecount) abort();
        // the weight bytes the vertex program gets, whatever the file's biases
        boneblend blended = b;
        blended.slot = -1;
        gpuvertexweights(blended, 3);
    }
    for(int i = 0; i < g.rig->bonecount; i++) if(g.rig->bones[i].parent >= i) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size < 1 || size > (1 << 20)) return 0;
    bool anim = data[0] & 1;
    skelmeshgroup *g = new skelmeshgroup;
    g->groupname = dupstring("fuzz.md5mesh");
    attachrig(g, nullptr);
    FILE *f = anim ? fmemopen((void *)basemesh, sizeof(basemesh) - 1, "r") : fmemopen((void *)(data + 1), size - 1, "r");
    bool ok = f && md5readmesh(f, "fuzz.md5mesh", *g, nullptr);
    if(f) fclose(f);
    if(ok) checkgroup(*g);
    else if(g->rig->bonecount || g->rig->bones) abort();
    if(ok && anim && size > 1)
    {
        f = fmemopen((void *)(data + 1), size - 1, "r");
        skelclip *c = md5readanim(f, "fuzz.md5anim", *g);
        fclose(f);
        if(c && (c->firstframe + c->framecount > g->rig->framecount)) abort();
        skelpart p;
        g->rig->finalize(&p);
        if(c)
        {
            animframes s[2];
            s[0].frame1 = 0;
            s[0].frame2 = g->rig->framecount - 1;
            s[0].frac = 0.5f;
            g->rig->posedualquats(g->rig->posecache.appendnew(), s, 10, vec3(1, 0, 0), nullptr);
        }
    }
    delete g;
    return 0;
}
