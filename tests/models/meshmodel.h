// A one-frame vertex-animated model built in code from its corners and
// triangles, for the tests and benchmarks of ray hits that need no files.
#pragma once
#include <vector>
#include "engine/models/modelsinternal.h"
#include "engine/core/script.h"

struct meshmodel : vertmodel
{
    explicit meshmodel(const char *name) : vertmodel(name) {}
    bool loadfiles() override { return true; }
    int formatid() const override { return 0; }

    // a mesh of the corners with triangles of index triples (consecutive
    // triples of corners when none are given), marked nocollide when asked
    void addmesh(const std::vector<vec3> &corners, std::vector<uint16_t> tris = {}, bool nocollide = false)
    {
        if(tris.empty())
            for(size_t i = 0; i + 2 < corners.size(); i += 3)
                for(int k = 0; k < 3; k++) tris.push_back(uint16_t(i + k));
        if(partlist.empty())
        {
            modelpart *p = new modelpart;
            p->owner = this;
            vertmeshgroup *g = new vertmeshgroup;
            g->groupname = dupstring(modelname);
            g->frames = 1;
            p->geometry = g;
            partlist.append(p);
        }
        vertmeshgroup *g = static_cast<vertmeshgroup *>(partlist[0]->geometry);
        vertmesh *m = new vertmesh;
        m->ownergroup = g;
        m->nocollide = nocollide;
        m->vertcount = int(corners.size());
        m->tricount = int(tris.size() / 3);
        m->frameverts = new framevert[m->vertcount];
        m->texcoords = new meshtexcoord[m->vertcount]();
        m->triangles = new meshtri[m->tricount];
        for(int i = 0; i < m->vertcount; i++) m->frameverts[i].pos = corners[i];
        for(int i = 0; i < m->tricount; i++)
            for(int k = 0; k < 3; k++) m->triangles[i].vert[k] = tris[3 * i + k];
        g->meshlist.append(m);
    }
};

// registers the model and makes it the only map-model slot (0)
inline meshmodel *asmapmodelslot(meshmodel *m)
{
    registermodel(m);
    fixedstring script;
    formatfixed(script, "mapmodelreset; mmodel %s", m->modelname);
    runscript(script);
    return m;
}
