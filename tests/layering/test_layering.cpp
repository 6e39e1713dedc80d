// The tree keeps its seams: other folders include only doors, the core rests
// on util, the modules reach the engine through doors and the module seam,
// and a folder includes a higher one's door only where its folder line lists
// that folder as upward.  The checker itself is tried on a small tree of its own.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <string>
#include <vector>
#include "tests/layering/folderlines.h"
#include "tests/layering/layering.h"
#include "tests/layering/testsupport.h"

namespace
{
    // the order of the engine's folders and the seams by which a folder still
    // includes higher doors come from the folder lines of CMakeLists.txt
    layeringrules treerules()
    {
        return layeringfromlines(treefolderlines());
    }

    // A tree of a few files in a directory of its own, removed afterwards.
    struct fixturetree
    {
        std::string root;

        fixturetree()
        {
            char dir[] = "/tmp/tmlayeringXXXXXX";
            root = mkdtemp(dir) ? dir : "";
        }
        ~fixturetree()
        {
            if(root.empty()) return;
            std::string cmd = "rm -rf " + root;
            if(system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << root;
        }
        void write(const std::string &path, const std::string &text)
        {
            for(size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
                mkdir((root + "/" + path.substr(0, slash)).c_str(), 0755);
            FILE *f = fopen((root + "/" + path).c_str(), "w");
            ASSERT_NE(f, nullptr) << path;
            fputs(text.c_str(), f);
            fclose(f);
        }
        // a clean tree: util, an earlier and a later folder with a seam between
        // them, a third folder without one, the module seam and a module
        void writeclean()
        {
            write("util/util.h", "#include \"util/text.h\"\n");
            write("util/text.h", "#include <string.h>\n");
            write("engine/core/core.h", "#include \"util/util.h\"\n#include \"engine/core/ident.h\"\n");
            write("engine/core/ident.h", "#include \"util/text.h\"\n");
            write("engine/shell/gamemodule.h", "#include \"util/util.h\"\n");
            write("engine/world/world.h", "#include \"engine/world/map.h\"\n#include \"engine/core/core.h\"\n");
            write("engine/world/map.h", "#include \"engine/world/mapinternal.h\"\n");
            write("engine/world/mapinternal.h", "");
            write("engine/world/mapfile.cpp", "#include \"mapinternal.h\"\n#include \"engine/render/render.h\"\n"
                                              "#include \"engine/shell/gamemodule.h\"\n");
            write("engine/render/render.h", "#include \"engine/render/camera.h\"\n#include \"engine/world/world.h\"\n");
            write("engine/render/camera.h", "");
            write("engine/sound/sound.h", "#include \"engine/core/core.h\"\n");
            write("fpsgame/fps.cpp", "#include \"engine/shell/gamemodule.h\"\n#include \"engine/render/render.h\"\n"
                                     "#include \"planet/orbit.h\"\n#include <stdio.h>\n");
            write("fpsgame/planet/orbit.h", "#include \"../fps.h\"\n");
            write("fpsgame/fps.h", "");
            write("tools/maker.h", "");
        }
    };

    layeringrules fixturerules()
    {
        layeringrules r;
        r.order = { "core", "shell", "sound", "world", "render" };
        r.seams = { { "world", { "render" } } };
        r.moduleseam = { "engine/shell/gamemodule.h" };
        r.modules = { "fpsgame", "rpggame" };
        return r;
    }
}

TEST(layering, thetreekeepsitsseams)
{
    std::vector<std::string> broken = checklayering(TM_SOURCE_DIR, treerules());
    EXPECT_TRUE(broken.empty()) << joinedlines(broken);
}

TEST(layering, acleanfixturepasses)
{
    fixturetree t;
    t.writeclean();
    std::vector<std::string> broken = checklayering(t.root, fixturerules());
    EXPECT_TRUE(broken.empty()) << joinedlines(broken);
}

// Each case plants one file into the clean tree; the checker names that file
// and that include, and says which rule it breaks.
TEST(layering, aplantedincludeisnamedwithitsrule)
{
    struct
    {
        const char *file, *text, *expected;
    } cases[] = {
        { "engine/sound/mix.cpp", "#include \"engine/render/camera.h\"\n",
          "engine/sound/mix.cpp: #include \"engine/render/camera.h\": not the door of engine/render (include engine/render/render.h)" },
        { "engine/sound/mix.cpp", "#include \"engine/world/mapinternal.h\"\n",
          "engine/sound/mix.cpp: #include \"engine/world/mapinternal.h\": not the door of engine/world (include engine/world/world.h)" },
        { "engine/sound/mix.cpp", "#include \"engine/sound/sound.h\"\n#include \"engine/world/world.h\"\n",
          "engine/sound/mix.cpp: #include \"engine/world/world.h\": engine/sound comes before engine/world and its folder line does not list world under UPWARD" },
        { "engine/world/draw.cpp", "#include \"../render/camera.h\"\n",
          "engine/world/draw.cpp: #include \"../render/camera.h\": not the door of engine/render (include engine/render/render.h)" },
        { "engine/core/script.cpp", "#include \"engine/shell/gamemodule.h\"\n",
          "engine/core/script.cpp: #include \"engine/shell/gamemodule.h\": the core rests on util alone" },
        { "util/files.cpp", "#include \"engine/core/core.h\"\n",
          "util/files.cpp: #include \"engine/core/core.h\": util includes nothing of ours" },
        { "engine/render/hud.cpp", "#include \"fpsgame/fps.h\"\n",
          "engine/render/hud.cpp: #include \"fpsgame/fps.h\": the engine reaches a game module only through engine/shell/gamemodule.h" },
        { "rpggame/rpg.h", "#include \"engine/shell/leastmodule.h\"\n",
          "rpggame/rpg.h: #include \"engine/shell/leastmodule.h\": not the door of engine/shell (include engine/shell/shell.h)" },
        { "rpggame/rpg.cpp", "#include \"fpsgame/fps.h\"\n",
          "rpggame/rpg.cpp: #include \"fpsgame/fps.h\": a game module reaches into another module" },
        { "fpsgame/planet/sky.cpp", "#include \"engine/render/camera.h\"\n",
          "fpsgame/planet/sky.cpp: #include \"engine/render/camera.h\": not the door of engine/render (include engine/render/render.h)" },
        { "engine/world/save.cpp", "#include \"tools/maker.h\"\n",
          "engine/world/save.cpp: #include \"tools/maker.h\": reaches outside util, engine and the game modules" },
        { "engine/ui/ui.cpp", "#include \"engine/core/core.h\"\n",
          "engine/ui/ui.cpp: #include \"engine/core/core.h\": engine/ui has no place in the order of folders" },
    };
    for(auto &c : cases)
    {
        fixturetree t;
        t.writeclean();
        t.write(c.file, c.text);
        std::vector<std::string> broken = checklayering(t.root, fixturerules());
        ASSERT_EQ(broken.size(), 1u) << c.file << ":\n" << joinedlines(broken);
        EXPECT_EQ(broken[0], c.expected);
    }
}
