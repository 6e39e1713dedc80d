// Worlds for the PVS tests: the stored PVS, the generator's settings and the
// camera are put back after each test, and every array is freed.
#pragma once
#include <string.h>
#include <string>
#include <vector>
#include "tests/geometry/buildfixture.h"
#include "engine/geometry/pvsinternal.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"

typedef std::vector<uint8_t> bytelist;

// every console line printed while a test runs
inline std::string &pvsprinted()
{
    static std::string lines;
    return lines;
}
inline void capturepvsline(int, const char *text) { pvsprinted() += std::string(text) + "\n"; }

struct pvstest : buildtest
{
    dynent camera;
    dynent *savedcamera = nullptr;
    int savedvars[6] = {pvs, waterpvs, maxpvsblocker, pvsleafsize, pvsthreads, 0};

    void SetUp() override
    {
        buildtest::SetUp();
        savedcamera = cameraent;
        cameraent = &camera;
        clearpvs();
        pvsprinted().clear();
        consolecapture = capturepvsline;
    }
    void TearDown() override
    {
        consolecapture = nullptr;
        clearpvs();
        cameraent = savedcamera;
        pvs = savedvars[0];
        waterpvs = savedvars[1];
        maxpvsblocker = savedvars[2];
        pvsleafsize = savedvars[3];
        pvsthreads = savedvars[4];
        buildtest::TearDown();
    }

    // a stored PVS of the given cells; the tree's root children hold the
    // indices (-1 none) of leaves
    static void storecells(const std::vector<bytelist> &cells, const int leaves[8])
    {
        clearpvs();
        for(const bytelist &c : cells)
        {
            pvscells.append({pvsbytes.length, int(c.size())});
            pvsbytes.appendn(c.data(), int(c.size()));
        }
        cellroot = new cellnode;
        for(int k = 0; k < 8; k++) cellroot->children[k].index = leaves[k];
    }
    static void storeonecell(const bytelist &cell)
    {
        const int leaves[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        storecells({cell}, leaves);
    }

    void lookfrom(const vec3 &p)
    {
        camera.pos = p;
        pickviewcell(p);
    }

    // runs a command line and gives what it printed
    static std::string run(const char *script)
    {
        pvsprinted().clear();
        delete[] runscript(script);
        return pvsprinted();
    }

    // the view cell's records (without its water bytes) of cell i
    static bytelist records(int i)
    {
        const pvscell &c = pvscells[i];
        int w = cellwaterbytes(c.length);
        return bytelist(&pvsbytes[c.offset + w], &pvsbytes[c.offset + c.length]);
    }

    static bytelist allbytes() { return bytelist(pvsbytes.data, pvsbytes.data + pvsbytes.length); }
};

// nine bytes of a root record whose children are all leaves
inline bytelist leafrecord(std::initializer_list<uint8_t> children)
{
    bytelist r = {0xFF};
    r.insert(r.end(), children.begin(), children.end());
    return r;
}
