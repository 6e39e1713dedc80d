// A map the game saved, read back with the world's own reader: the leaf that
// holds a point whatever its size, and the leaves' shapes, face slots and
// materials as text, to compare saved states (lighting left out: edits
// brighten what they touch).
#pragma once
#include <zlib.h>
#include <memory>
#include <string>
#include <vector>
#include "engine/world/world.h"
#include "engine/driver/driver.h"

namespace e2e
{
    struct savedtree
    {
        stagedmap map;
        bool ok = false;

        explicit savedtree(const std::string &path)
        {
            gzFile f = gzopen(path.c_str(), "rb9");
            if(!f) return;
            {
                mapreader r;
                r.usefile(f);
                ok = readmapstream(r, map, path.c_str()) == mapread && map.root;
            }
            gzclose(f);
        }

        // the leaf holding p, with its origin and size; null outside the world
        const cube *leafat(const ivec3 &p, ivec3 *origin = nullptr, int *size = nullptr) const
        {
            int h = map.hdr.worldspan;
            if(!ok || p.x < 0 || p.y < 0 || p.z < 0 || p.x >= h || p.y >= h || p.z >= h) return nullptr;
            const cube *c = map.root;
            ivec3 o(0, 0, 0);
            for(;;)
            {
                h >>= 1;
                int i = (p.x >= o.x + h) | (p.y >= o.y + h) << 1 | (p.z >= o.z + h) << 2;
                o = childorigin(o, i, h);
                c = &c[i];
                if(!c->subcubes || h <= 1) break;
                c = c->subcubes;
            }
            if(origin) *origin = o;
            if(size) *size = h;
            return c;
        }

        static void writeleaves(const cube *c, std::string &out)
        {
            for(int i = 0; i < 8; i++)
            {
                if(c[i].subcubes)
                {
                    out += '(';
                    writeleaves(c[i].subcubes, out);
                    out += ')';
                    continue;
                }
                out.append((const char *)c[i].edgebytes, sizeof(c[i].edgebytes));
                out.append((const char *)c[i].facetex, sizeof(c[i].facetex));
                out += char(cubematerial(c[i]));
            }
        }
        std::string leaves() const
        {
            std::string out;
            if(ok) writeleaves(map.root, out);
            return out;
        }
    };

    // the maps a run saved by name under its home
    struct savedmaps
    {
        std::vector<std::unique_ptr<savedtree>> maps;

        void load(const std::string &home, const std::vector<const char *> &names)
        {
            for(const char *n : names) maps.emplace_back(new savedtree(home + "/packages/base/" + n + ".ogz"));
        }
        bool allread() const
        {
            for(const auto &m : maps)
                if(!m->ok) return false;
            return true;
        }
        const savedtree &operator[](int i) const { return *maps[i]; }
    };
}
