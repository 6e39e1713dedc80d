// A small game module and a scratch home directory for the entity and map
// tests: entity records with game bytes, map extras, and the console lines.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include "engine/world/world.h"
#include "engine/shell/gamemodule.h"
#include "engine/shell/leastmodule.h"
#include "engine/core/console.h"
#include "engine/core/script.h"
#include "engine/shell/shell.h"

namespace maptest
{
    struct testentity : mapentity
    {
        char game[8] = {0};
    };

    const char *const typenames[] = {"none?", "light", "mapmodel", "playerstart", "envmap", "particles",
                                     "sound", "spotlight", "ammo", "monster"};

    struct testentities : leastmodule::leastentities
    {
        int gamebytes = 0;
        dynarray<int> changed;
        const char *info = "";

        void entitychanged(int index) override { changed.append(index); }
        const char *entityinfotext(const mapentity &e) override { return info; }
        const char *entitytypename(int type) const override { return type >= 0 && type < 10 ? typenames[type] : ""; }
        int extradatasize() const override { return gamebytes; }
        void saveextradata(const mapentity &e, char *buf) const override { memcpy(buf, ((const testentity &)e).game, gamebytes); }
        void loadextradata(mapentity &e, const char *buf) override { memcpy(((testentity &)e).game, buf, gamebytes); }
        float dropoffset(const mapentity &e) const override { return 4; }
        mapentity *createentity() override { return new testentity; }
    };

    struct testclient : leastmodule::leastclient
    {
        testentities entities;
        fixedstring current = "";
        dynarray<char> extras, loadedextras;
        dynarray<int> created;
        fixedstring started = "";

        testclient() : leastclient("fps", "metl4", "config.cfg", "data/defaults.cfg", "autoexec.cfg") {}
        icliententities *entityinterface() override { return &entities; }
        const char *currentmap() const override { return current; }
        void mapcreated(int sizeexponent) override { created.append(sizeexponent); }
        void mapstarted(const char *n) override { copyfixed(started, n); }
        void savemapextras(dynarray<char> &out) override { out = extras; }
        void loadmapextras(const dynarray<char> &in) override { loadedextras = in; }
    };

    // every console line since the fixture started, one per line
    inline fixedstring &lastline()
    {
        static fixedstring line;
        return line;
    }
    inline dynarray<char> &alllines()
    {
        static dynarray<char> lines;
        return lines;
    }
    inline void capture(int category, const char *text)
    {
        copyfixed(lastline(), text);
        alllines().appendn(text, (int)strlen(text));
        alllines().append('\n');
    }
    inline bool printed(const char *text)
    {
        alllines().append('\0');
        alllines().length--;
        return strstr(alllines().data, text) != nullptr;
    }

    // the repository root, from this file's own place
    inline const char *repodir()
    {
        static fixedstring root;
        copyfixed(root, __FILE__);
        if(char *cut = strstr(root, "/tests/world/")) *cut = '\0';
        return root;
    }

    // what a new map is to the world alone: a fresh header and a tree of 2^bits
    // units whose four lower root cubes are solid ground under open air
    inline void emptyworld(int bits)
    {
        cube *root = newworldroot(bits);
        freecubearray(octroot);
        octroot = root;
        if(worldspan > maxleafsize) splitlargecubes(octroot, worldspan / 2);
    }
    inline void deleteentities()
    {
        dynarray<mapentity *> &ents = mapentities();
        while(!ents.empty()) delete ents.pop();
    }

    struct mapfixture : ::testing::Test
    {
        testclient client;
        fixedstring home;

        void SetUp() override
        {
            copyfixed(home, "/tmp/tmmaptestXXXXXX");
            ASSERT_TRUE(mkdtemp(home));
            appendfixed(home, "/");
            sethomepath(home);
            gameclient = &client;
            gameentities = &client.entities;
            consolecapture = capture;
            alllines().shrink(0);
            makeemptymap();
            alllines().shrink(0);
        }
        void TearDown() override
        {
            clearmap();
            consolecapture = nullptr;
            gameclient = nullptr;
            gameentities = nullptr;
            fixedstring cmd;
            formatfixed(cmd, "rm -rf %s", home);
            if(system(cmd)) {}
            sethomepath("");
        }

        // The steps that start and end a map; folders above the world add their
        // own part (the driver's tests take the driver's whole reset).
        virtual void clearmap() { deleteentities(); }
        virtual void makeemptymap()
        {
            clearmap();
            emptyworld(10);
        }

        // copies a fixture into the home's packages/fx/ and gives its map name
        const char *fixture(const char *name)
        {
            static fixedstring mapname;
            fixedstring cmd;
            formatfixed(cmd, "mkdir -p %spackages/fx && cp %s/tests/fixtures/maps/%s.ogz %spackages/fx/", home,
                        repodir(), name, home);
            EXPECT_EQ(system(cmd), 0);
            formatfixed(mapname, "fx/%s", name);
            return mapname;
        }

        mapentity &addentity(int kind, vec3 pos, int a0 = 0, int a1 = 0)
        {
            mapentity *e = newentity(false, pos, kind, a0, a1, 0, 0);
            mapentities().append(e);
            return *e;
        }

        // the gunzipped bytes of a file under the home directory
        bool filebytes(const char *name, dynarray<uint8_t> &out)
        {
            fixedstring path;
            formatfixed(path, "%s%s", home, name);
            gzFile f = gzopen(path, "rb");
            if(!f) return false;
            uint8_t buf[4096];
            for(int n; (n = gzread(f, buf, sizeof(buf))) > 0;) out.appendn(buf, n);
            gzclose(f);
            return true;
        }
    };
}
