// Small md5 texts for the skeletal tests and a way to read them from memory:
// a three-bone chain (origin, spine, head) with one mesh whose vertices use
// one and two weights, and a two-frame animation of it.
#pragma once
#include <string>
#include <stdio.h>
#include "engine/models/skelinternal.h"

namespace skelfiles
{
    inline const char *chainmesh =
        "MD5Version 10\n"
        "numJoints 3\n"
        "numMeshes 1\n"
        "joints {\n"
        "\t\"origin\" -1 ( 0 0 0 ) ( 0 0 0 )\n"
        "\t\"spine\" 0 ( 0 0 1 ) ( 0 0 0 )\n"
        "\t\"head\" 1 ( 0 0 2 ) ( 0 0 0 )\n"
        "}\n"
        "mesh {\n"
        "\t// meshes: body  \n"
        "\tshader \"skin.png\"\n"
        "\tnumverts 4\n"
        "\tvert 0 ( 0 0 ) 0 1\n"
        "\tvert 1 ( 1 0 ) 1 1\n"
        "\tvert 2 ( 0 1 ) 2 2\n"
        "\tvert 3 ( 1 1 ) 4 1\n"
        "\tnumtris 2\n"
        "\ttri 0 0 1 2\n"
        "\ttri 1 0 2 3\n"
        "\tnumweights 5\n"
        "\tweight 0 0 1 ( 1 2 3 )\n"
        "\tweight 1 1 1 ( 1 0 0 )\n"
        "\tweight 2 1 0.5 ( 0 0 0 )\n"
        "\tweight 3 2 0.5 ( 0 0 0 )\n"
        "\tweight 4 2 1 ( 0 1 0 )\n"
        "}\n";

    inline const char *chainanim =
        "MD5Version 10\n"
        "numFrames 2\n"
        "numJoints 3\n"
        "frameRate 24\n"
        "numAnimatedComponents 2\n"
        "hierarchy {\n"
        "\t\"origin\" -1 0 0\n"
        "\t\"spine\" 0 16 0\n"
        "\t\"head\" 1 16 1\n"
        "}\n"
        "bounds {\n"
        "\t( -1 -1 -1 ) ( 1 1 1 )\n"
        "}\n"
        "baseframe {\n"
        "\t( 0 0 0 ) ( 0 0 0 )\n"
        "\t( 0 0 1 ) ( 0 0 0 )\n"
        "\t( 0 0 1 ) ( 0 0 0 )\n"
        "}\n"
        "frame 0 {\n"
        "\t0 0\n"
        "}\n"
        "frame 1 {\n"
        "\t0.3 0.4\n"
        "}\n";

    inline boneblend makeblend(std::initializer_list<std::pair<int, float>> pairs)
    {
        boneblend b;
        for(auto &p : pairs) b.addweight(p.first, p.second);
        b.finish();
        return b;
    }

    // text with the first occurrence of from replaced by to
    inline std::string edit(const std::string &text, const std::string &from, const std::string &to)
    {
        std::string s = text;
        size_t at = s.find(from);
        if(at != std::string::npos) s.replace(at, from.size(), to);
        return s;
    }

    inline bool readmesh(skelmeshgroup &g, const std::string &text, md5shaderfn shader = nullptr)
    {
        FILE *f = fmemopen((void *)text.data(), text.size(), "r");
        bool ok = md5readmesh(f, "packages/models/t/t.md5mesh", g, shader);
        fclose(f);
        return ok;
    }

    inline skelclip *readanim(skelmeshgroup &g, const std::string &text, const char *name = "packages/models/t/t.md5anim")
    {
        FILE *f = fmemopen((void *)text.data(), text.size(), "r");
        skelclip *c = md5readanim(f, name, g);
        fclose(f);
        return c;
    }

    // a group with its own rig read from text; null when the reader refuses it
    inline skelmeshgroup *group(const std::string &text, const char *rigname = nullptr)
    {
        skelmeshgroup *g = new skelmeshgroup;
        g->groupname = dupstring("packages/models/t/t.md5mesh");
        attachrig(g, rigname);
        if(readmesh(*g, text)) return g;
        delete g;
        return nullptr;
    }
}
