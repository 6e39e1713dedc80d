// A small game module and a scratch home directory for the entity and map
// tests: entity records with game bytes, map extras, and the console lines.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include "engine/world/map.h"
#include "engine/shell/gamemodule.h"
#include "engine/core/console.h"
#include "engine/core/script.h"

namespace maptest
{
    struct testentity : mapentity
    {
        char game[8] = {0};
    };

    const char *const typenames[] = {"none?", "light", "mapmodel", "playerstart", "envmap", "particles",
                                     "sound", "spotlight", "ammo", "monster"};

    struct testentities : icliententities
    {
        dynarray<mapentity *> ents;
        int gamebytes = 0;
        dynarray<int> changed;
        const char *info = "";

        void entitychanged(int index) override { changed.append(index); }
        const char *entityinfotext(mapentity &e) override { return info; }
        const char *entitytypename(int type) override { return type >= 0 && type < 10 ? typenames[type] : ""; }
        int extradatasize() override { return gamebytes; }
        void saveextradata(mapentity &e, char *buf) override { memcpy(buf, ((testentity &)e).game, gamebytes); }
        void loadextradata(mapentity &e, const char *buf) override { memcpy(((testentity &)e).game, buf, gamebytes); }
        float dropoffset(mapentity &e) override { return 4; }
        void triggeranimated(mapentity &e) override {}
        void triggerfired(mapentity &e) override {}
        void fixupentity(mapentity &e) override {}
        mapentity *createentity() override { return new testentity; }
        dynarray<mapentity *> &entitylist() override { return ents; }
    };

    struct testclient : igameclient
    {
        testentities entities;
        const char *name = "fps";
        fixedstring current = "";
        dynarray<char> extras, loadedextras;
        dynarray<int> created;
        fixedstring started = "";

        const char *modulename() override { return name; }
        const char *startmapname() override { return "metl4"; }
        const char *configfile() override { return "config.cfg"; }
        const char *defaultsfile() override { return "data/defaults.cfg"; }
        const char *autoexecfile() override { return "autoexec.cfg"; }
        icliententities *entityinterface() override { return &entities; }
        iclientcom *cominterface() override { return nullptr; }
        void frameupdate(const vec3 &aimpoint, int framestep, int gameclock) override {}
        void setup() override {}
        void physicsevent(dynent *d, bool local, int floorevent, int liquidevent, int liquidmaterial) override {}
        void editevent(const selection &sel, int code, int arg1, int arg2, int arg3) override {}
        const char *currentmap() override { return current; }
        void prepareedit() override {}
        void killedbyworld(dynent *d) override {}
        void mapcreated(int sizeexponent) override { created.append(sizeexponent); }
        void mapstarted(const char *n) override { copyfixed(started, n); }
        void drawhud(int w, int h) override {}
        void drawviewmodel() override {}
        bool jumpallowed() override { return true; }
        void setattacking(bool down) override {}
        dynent *dynentat(int index) override { return nullptr; }
        int dynentcount() override { return 0; }
        void drawgameobjects() override {}
        void savemapextras(dynarray<char> &out) override { out = extras; }
        void loadmapextras(const dynarray<char> &in) override { loadedextras = in; }
        void addgameguis() override {}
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
            ineditmode = false;
            savebak = 0;
            createemptymap(10, true, "");
            alllines().shrink(0);
        }
        void TearDown() override
        {
            clearworldstate();
            consolecapture = nullptr;
            gameclient = nullptr;
            gameentities = nullptr;
            fixedstring cmd;
            formatfixed(cmd, "rm -rf %s", home);
            if(system(cmd)) {}
            sethomepath("");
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
