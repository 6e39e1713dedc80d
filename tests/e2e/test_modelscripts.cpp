// Model scripts, md3 and obj models through the real program: the refusals
// of the script commands outside a load, model folders of a fresh home whose
// scripts print their complaints and still load (or do not), an md3 the
// reader refuses beside an obj that takes its place, and the generated
// segmented character drawn as a map model with its head on its body on
// every render path.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include "harness.h"
#include "renderpaths.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "engine/core/core.h"
#include "tools/md3write.h"

using namespace e2e;

namespace
{
    const int ground = 512;

    // an md3 of the frames, one triangle, and a tag a frame named tag
    std::string md3bytes(int frames, const char *tag, int version = 15)
    {
        md3filerecord f;
        f.version = version;
        f.frames = frames;
        f.tagcount = 1;
        for(int i = 0; i < frames; i++)
        {
            md3tagrecord t;
            t.name = tag;
            t.origin = vec3(0, 0, 4);
            f.tags.push_back(t);
        }
        md3surfacerecord s;
        s.name = "tri";
        s.st = { 0, 0, 1, 0, 0, 1 };
        s.tris = { 0, 1, 2 };
        for(int i = 0; i < frames; i++)
            for(int v = 0; v < 3; v++) s.positions.push_back(vec3(v, 0, v == 2 ? 4 : 0));
        f.surfaces.push_back(s);
        std::vector<uint8_t> b = md3write::build(f);
        return std::string(b.begin(), b.end());
    }

    const char *triangleobj = "v 0 0 0\nv 4 0 0\nv 0 0 4\nf 1 2 3\n";

    // A map of the slots, one map-model entity each in a row in front of the
    // camera (at x 700 facing -x), the first one nearest.
    int writeslotmap(const std::string &home, const char *name, const std::vector<std::string> &slots)
    {
        if(chdir(sourcedir().c_str())) return 10;
        sethomepath(home.c_str());
        savebak = 0;
        createemptymap(10, true, "");
        for(size_t i = 0; i < slots.size(); i++)
            mapentities().append(newentity(false, vec3(660 - 20 * float(i), 512, ground), entmapmodel, 180, int(i), 0, 0));
        validatecubes(octroot, worldspan / 2);
        if(!writemapfile(name, false)) return 11;
        std::string cfg = "mapmodelreset\n";
        for(const std::string &s : slots) cfg += "mmodel " + s + "\n";
        return writefile(home + "/packages/base/" + name + ".cfg", cfg) ? 0 : 12;
    }

    void makedirs(const std::string &home, const std::vector<std::string> &dirs)
    {
        for(const std::string &d : dirs) mkdir((home + "/" + d).c_str(), 0755);
    }

    std::string modeldir(const std::string &home, const std::string &name) { return home + "/packages/models/" + name; }
}

TEST(modelscripts, refusalsoutsidealoadprintonce)
{
    runresult r = rungame("md2anim idle 0 1 10; md2pitch 1 0 0 0; md3load a.md3; md3skin * a.png; md3link 0 1 tag; "
                          "objload a.obj; objalphatest * 0.5; mdlscale 50; mdlname; quit");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.countlines("not loading an md2"), 2) << r.out;
    EXPECT_EQ(r.countlines("not loading an md3"), 3) << r.out;
    EXPECT_EQ(r.countlines("not loading an obj"), 2) << r.out;
    EXPECT_EQ(r.countlines("not loading a model"), 2) << r.out;
}

TEST(modelscripts, foldersthatcomplainandload)
{
    std::string home = freshdir("tmmodelscripts");
    makedirs(home, { "packages", "packages/base", "packages/models", "packages/models/complains",
                     "packages/models/fallsback", "packages/models/uppercase", "packages/models/missingpart",
                     "packages/models/outside" });
    // 40 frames of a body and a second part; every complaint on its own line
    ASSERT_TRUE(writefile(modeldir(home, "complains") + "/body.md3", md3bytes(40, "tag_weapon")));
    ASSERT_TRUE(writefile(modeldir(home, "complains") + "/gun.md3", md3bytes(1, "tag_flash")));
    ASSERT_TRUE(writefile(modeldir(home, "complains") + "/md3.cfg",
                          "md3load body.md3\nmd3anim idle 0 500 10\nmd3anim nosuchanim 0 1 10\nmd3anim idle 0 40 10\n"
                          "md3load gun.md3\nmd3link 0 5 tag_weapon\nmd3link 0 1 tag_weapon\n"));
    // an md3 of version 14 beside an obj: the folder is an obj model
    ASSERT_TRUE(writefile(modeldir(home, "fallsback") + "/tris.md3", md3bytes(1, "tag", 14)));
    ASSERT_TRUE(writefile(modeldir(home, "fallsback") + "/tris.obj", triangleobj));
    ASSERT_TRUE(writefile(modeldir(home, "uppercase") + "/tris.OBJ", triangleobj));
    ASSERT_TRUE(writefile(modeldir(home, "uppercase") + "/obj.cfg", "objload tris.OBJ\n"));
    ASSERT_TRUE(writefile(modeldir(home, "missingpart") + "/tris.obj", triangleobj));
    ASSERT_TRUE(writefile(modeldir(home, "missingpart") + "/obj.cfg", "objload tris.obj\nobjload nosuch.obj\n"));
    // a script part that would leave the folder is missing to it, though the file is there
    ASSERT_TRUE(writefile(modeldir(home, "outside") + "/obj.cfg", "objload ../fallsback/tris.obj\n"));
    ASSERT_EQ(inchild([&] {
                  return writeslotmap(home, "scripts", { "complains", "fallsback", "uppercase", "missingpart", "outside" });
              }),
              0);

    runresult r = rungame("clearmodel complains; clearmodel fallsback; clearmodel uppercase; clearmodel missingpart; "
                          "clearmodel outside; quit",
                          { "-lscripts" }, home);
    EXPECT_EQ(r.status, 0) << r.out;
    // the map's load, before the script clears the models (which the next frame loads again)
    runresult load = r;
    load.out = r.out.substr(0, r.out.find("cleared model complains"));
    EXPECT_EQ(load.countlines("invalid frame 0, range 500 in model complains"), 1) << r.out;
    EXPECT_EQ(load.countlines("could not find animation nosuchanim"), 1) << r.out;
    EXPECT_EQ(load.countlines("no models loaded to link"), 1) << r.out;
    EXPECT_EQ(load.countlines("md3: corrupted header"), 1) << r.out;
    // a model that did not load is tried again whenever it is asked for
    EXPECT_GE(load.countlines("could not load packages/models/missingpart/nosuch.obj"), 1) << r.out;
    EXPECT_GE(load.countlines("could not load packages/models/outside/../fallsback/tris.obj"), 1) << r.out;
    EXPECT_TRUE(load.hasline("could not load model: missingpart")) << r.out;
    EXPECT_TRUE(r.hasline("cleared model complains")) << r.out;
    EXPECT_TRUE(r.hasline("cleared model fallsback")) << r.out;
    EXPECT_TRUE(r.hasline("cleared model uppercase")) << r.out;
    EXPECT_TRUE(r.hasline("model missingpart is not loaded")) << r.out;
    EXPECT_TRUE(r.hasline("model outside is not loaded")) << r.out;
    EXPECT_FALSE(r.contains("could not link")) << r.out;
}

namespace
{
    image shootslotmap(const std::string &home, const char *map, int path)
    {
        std::string shot = std::string(pathnames[path]) + ".bmp";
        std::string script = "sleep 300 [moveme 700 512 540; moveme 700 512 540]; sleep 1200 [screenshot " + shot +
                             "]; sleep 1400 [quit]";
        std::vector<std::string> args = { std::string("-l") + map, "-w320", "-h240", "-t0" }, env;
        renderpathoptions(path, args, env);
        runresult r = rungame(script, args, home, env);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_FALSE(r.contains("could not")) << r.out;
        return readbmp(home + "/" + shot);
    }

    // the mean row of the pixels of one part's colour (yellow head, blue body,
    // green legs), below the console lines; -1 when there are few (the red
    // ground and the grey sky are none of them)
    double meanrow(const image &img, int part, long &count)
    {
        double sum = 0;
        count = 0;
        for(int y = img.h / 3; y < img.h; y++)
            for(int x = 0; x < img.w; x++)
            {
                const unsigned char *p = img.at(x, y);
                int r = p[0], g = p[1], b = p[2];
                // by hue alone: the front is in shade, darkest on the GLSL path
                bool hit = part == 0 ? r >= 10 && r > 3 * b && g > 3 * b
                         : part == 1 ? b >= 10 && b > 2 * r && b > g + 6
                                     : g >= 10 && g > 2 * r && g > 2 * b;
                if(hit)
                {
                    sum += y;
                    count++;
                }
            }
        return count > 20 ? sum / count : -1;
    }
}

// The parts stand on their tags: the head above the body above the legs
TEST(modelscripts, segmentedcharacterstandsonitstags)
{
    std::string home = freshdir("tmsegmented");
    makedirs(home, { "packages", "packages/base" });
    ASSERT_EQ(inchild([&] { return writeslotmap(home, "segmented", { "segmented" }); }), 0);
    for(int path : { fixedpath, assemblypath, glslpath, novbopath })
    {
        SCOPED_TRACE(pathnames[path]);
        image shot = shootslotmap(home, "segmented", path);
        ASSERT_TRUE(shot.valid());
        printf("the segmented character on the %s path: %s/%s.bmp\n", pathnames[path], home.c_str(), pathnames[path]);
        long heads, bodies, legs;
        double head = meanrow(shot, 0, heads), body = meanrow(shot, 1, bodies), leg = meanrow(shot, 2, legs);
        EXPECT_GT(heads, 20);
        EXPECT_GT(bodies, 20);
        EXPECT_GT(legs, 20);
        EXPECT_LT(head, body);
        EXPECT_LT(body, leg);
    }
}
