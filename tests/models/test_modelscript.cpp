// The model script commands without a window: the animation name patterns,
// the percent and pitch rules, and an md3 model put together from files in a
// scratch folder (parts and their pitch, animations, links, per-mesh skins,
// the model-wide commands) with the lines each refusal prints.  Tangents for
// normal maps on a mesh of two frames.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "engine/models/modelsinternal.h"
#include "engine/core/core.h"
#include "engine/core/script.h"
#include "engine/physics/physics.h"
#include "meshmodel.h"
#include "tools/md3write.h"

namespace
{
    // The capture hook is a plain function pointer, so its lambda can capture nothing; it reaches
    // the lines through this function's static instead.
    std::vector<std::string> &printed()
    {
        static std::vector<std::string> lines;
        return lines;
    }

    // Clears the lines first, so printed() holds only what the latest script wrote. The string
    // runscript returns belongs to the caller, hence the delete[].
    void run(const char *script)
    {
        printed().clear();
        consolecapture = [](int, const char *text) { printed().push_back(text); };
        delete[] runscript(script);
        consolecapture = nullptr;
    }

    // Copies the result into a std::vector, keeping its order, so that gtest can compare and print
    // it.
    std::vector<int> matches(const char *pattern)
    {
        dynarray<int> out;
        matchanimations(pattern, out);
        return std::vector<int>(out.begin(), out.end());
    }

    // an md3 of `frames` frames: one surface per name, tag_top on top at z 4
    void writemd3(const std::string &path, int frames, const std::vector<std::string> &meshes)
    {
        md3filerecord f;
        f.frames = frames;
        f.tagcount = 1;
        // One tag record per frame keeps the list at frames * tagcount entries, in frame order.
        for(int i = 0; i < frames; i++)
        {
            md3tagrecord t;
            t.name = "tag_top";
            t.origin = vec3(0, 0, 4);
            f.tags.push_back(t);
        }
        for(const std::string &name : meshes)
        {
            md3surfacerecord s;
            s.name = name;
            s.st = { 0, 0, 1, 0, 0, 1 };
            s.tris = { 0, 1, 2 };
            for(int i = 0; i < frames; i++)
                for(int v = 0; v < 3; v++)
                {
                    // The corners are (0, 0, 0), (1, 0, 0) and (2, 0, 4): a triangle in the plane
                    // y = 0, repeated unchanged in each frame.
                    s.positions.push_back(vec3(v, 0, v == 2 ? 4 : 0));
                    s.normals.push_back(vec3(0, 1, 0));
                }
            f.surfaces.push_back(s);
        }
        std::vector<uint8_t> bytes = md3write::build(f);
        FILE *out = fopen(path.c_str(), "wb");
        // ASSERT macros return from the function without a value, so they can only stand in a void
        // function like this one.
        ASSERT_TRUE(out);
        fwrite(bytes.data(), 1, bytes.size(), out);
        fclose(out);
    }

    // an md3 model being loaded from a scratch folder of two files
    struct md3scripttest : ::testing::Test
    {
        // Static because the files are written once for the whole suite, while m is made anew for
        // each test.
        static std::string folder;
        md3 *m = nullptr;

        static void SetUpTestSuite()
        {
            // mkdtemp overwrites the X characters in place, so the template must be a writable
            // array and not a string literal.
            char dir[] = "/tmp/tmmodelscriptXXXXXX";
            ASSERT_TRUE(mkdtemp(dir));
            folder = dir;
            // The 40 frames and two meshes are what the animation ranges and per-mesh skin tests
            // count on; the other file has 2 frames and one mesh.
            writemd3(folder + "/lower.md3", 40, { "legs", "belt" });
            writemd3(folder + "/upper.md3", 2, { "chest" });
        }

        // Puts the globals into the state of a model in mid-load: the md3 commands and the
        // model-wide ones refuse without it, and md3modeldir is where md3load looks for its files.
        void SetUp() override
        {
            m = new md3("scripted");
            loadingmd3 = m;
            modelbeingloaded = m;
            copyfixed(md3modeldir, folder.c_str());
        }
        // The globals are cleared before the delete so that they do not point at a freed model.
        void TearDown() override
        {
            loadingmd3 = nullptr;
            modelbeingloaded = nullptr;
            delete m;
        }
    };
    std::string md3scripttest::folder;
}

TEST(modelscript, animationpatterns)
{
    std::vector<int> all;
    // Animations 18 and 19 are the "gun" ones. A bare "*" leaves them out; a pattern has to name
    // that prefix to reach them.
    for(int i = 0; i < animnumbers; i++) if(i != 18 && i != 19) all.push_back(i);
    struct { const char *pattern; std::vector<int> anims; } cases[] = {
        { "*", all },
        { "gun *", { 18, 19 } },
        { "dead|dying", { 0, 1 } },
        { "dying|dead|dying", { 0, 1 } },
        { "idle*", {} },
        { "", {} },
        { "idle", { 2 } },
        { "gun", {} },
        { "gun shoot|nosuch|trigger", { 18, 24 } },
        { "* idle", { 19 } },
        { "gun ", {} },
    };
    // The bar separates alternatives, and an unknown one is passed over. Matches come out in
    // ascending order and once each, so "dying|dead|dying" gives 0, 1. The star stands for a whole
    // word, not the rest of one: "idle*" finds nothing, while "* idle" finds 19, the gun form of
    // idle.
    for(auto &c : cases) EXPECT_EQ(matches(c.pattern), c.anims) << '"' << c.pattern << '"';
}

TEST(modelscript, percentandpitchrules)
{
    // Zero selects the fallback in atzero, a negative percentage gives 0, and other values are
    // divided by 100 with no upper limit: 150 gives 1.5.
    struct { int p; float atzero, value; } percents[] = { { 0, 0.3f, 0.3f }, { -5, 0.3f, 0 }, { 150, 0.3f, 1.5f },
                                                          { 0, 3, 3 }, { 25, 1, 0.25f } };
    for(auto &c : percents) EXPECT_FLOAT_EQ(percentvalue(c.p, c.atzero), c.value) << c.p;

    // Limits that are both zero mean unset and become 360 times the scale either way: 0.5 gives
    // -180 to 180 and 2 gives -720 to 720, whatever the offset. One nonzero limit is enough for
    // both to be taken as given, as in 0 to 10.
    struct { float scale, offset, low, high, wantlow, wanthigh; } pitches[] = {
        { 0.5f, 0, 0, 0, -180, 180 }, { 0.5f, 0, 0, 10, 0, 10 }, { 2, 5, 0, 0, -720, 720 }, { 1, 0, -20, 0, -20, 0 },
    };
    for(auto &c : pitches)
    {
        modelpart p;
        setpitchrule(p, c.scale, c.offset, c.low, c.high);
        EXPECT_EQ(p.pitchgain, c.scale);
        EXPECT_EQ(p.pitchbias, c.offset);
        EXPECT_EQ(p.pitchlow, c.wantlow) << c.scale << " " << c.low << " " << c.high;
        EXPECT_EQ(p.pitchhigh, c.wanthigh) << c.scale << " " << c.low << " " << c.high;
    }
}

// No model is being loaded here, so each command must print exactly one line, worded for its own
// family.
TEST(modelscript, refusalsoutsideaload)
{
    struct { const char *command, *line; } cases[] = {
        { "md2anim idle 0 1 10", "not loading an md2" }, { "md2pitch 1 0 0 0", "not loading an md2" },
        { "md3load a.md3", "not loading an md3" },       { "md3skin * a.png", "not loading an md3" },
        { "md3link 0 1 tag", "not loading an md3" },     { "objload a.obj", "not loading an obj" },
        { "objnoclip * 1", "not loading an obj" },       { "objpitch 1 0 0 0", "not loading an obj" },
        { "mdlscale 50", "not loading a model" },        { "mdlbb 1 2 3", "not loading a model" },
    };
    for(auto &c : cases)
    {
        run(c.command);
        EXPECT_EQ(printed(), std::vector<std::string>{ c.line }) << c.command;
    }
    // an obj model being loaded refuses the md3 commands
    obj o("objonly");
    loadingobj = &o;
    run("md3load a.md3; md3pitch 1 0 0 0");
    // Reset before o goes out of scope, since the global points at a local.
    loadingobj = nullptr;
    // Two lines show that a refused command does not stop the rest of the script.
    EXPECT_EQ(printed(), (std::vector<std::string>{ "not loading an md3", "not loading an md3" }));
}

TEST_F(md3scripttest, partsandpitch)
{
    run("md3load lower.md3; md3load upper.md3; md3load missing.md3; md3load ../lower.md3; md3load /etc/lower.md3");
    // Each md3load adds a part even when its file fails, so part numbers used by later commands
    // follow the order of the calls, not of the successes.
    ASSERT_EQ(m->partlist.length, 5);
    // Only the first part follows the pitch by default; later parts start with a gain of 0.
    EXPECT_EQ(m->partlist[0]->pitchgain, 1);
    EXPECT_EQ(m->partlist[1]->pitchgain, 0);
    EXPECT_EQ(m->partlist[1]->animslot, 1);
    EXPECT_EQ(m->partlist[0]->meshskins.length, 2);
    EXPECT_EQ(m->partlist[0]->meshskins[1].diffuse, placeholdertex);
    // a missing file and names that would leave the folder leave parts without groups
    for(int i = 2; i < 5; i++) EXPECT_EQ(m->partlist[i]->geometry, nullptr) << i;
    std::vector<std::string> want = { "could not load " + md3scripttest::folder + "/missing.md3" };
    ASSERT_EQ(printed().size(), 3u);
    EXPECT_EQ(printed()[0], want[0]);
    // rfind with position 0 is a prefix test; the rest of the line is left open.
    EXPECT_EQ(printed()[1].rfind("could not load ", 0), 0u);
    run("md3pitch 0.5 0 0 0");
    // md3pitch acts on the part loaded last, even one without geometry: 360 * 0.5 gives -180,
    // while the first part keeps its limit.
    EXPECT_EQ(m->partlist.last()->pitchlow, -180);
    EXPECT_EQ(m->partlist[0]->pitchlow, 0);
}

TEST_F(md3scripttest, animationsandlinks)
{
    run("md3anim idle 0 1 10");
    EXPECT_EQ(printed(), std::vector<std::string>{ "not loading an md3" }); // no part yet
    run("md3load lower.md3; md3anim \"gun *\" 2 5 20 1; md3anim idle 0 500 10; md3anim nosuchanim 0 1 10; "
        "md3anim \"idle|pain\" -1 1 10; md3anim jump 0 40 10; md3anim jump 39 1 5; md3anim jump 39 2 5");
    // The start frame plus the range may reach 40 but not pass it: 0 + 40 and 39 + 1 are accepted,
    // 39 + 2 is refused. The frame -1 line comes twice because the check runs once for each
    // animation that "idle|pain" matches.
    EXPECT_EQ(printed(), (std::vector<std::string>{ "invalid frame 0, range 500 in model scripted",
                                                    "could not find animation nosuchanim",
                                                    "invalid frame -1, range 1 in model scripted",
                                                    "invalid frame -1, range 1 in model scripted",
                                                    "invalid frame 39, range 2 in model scripted" }));
    // The table is an array of lists indexed by animation number. "gun *" fills 18 and 19, the
    // refused idle leaves 2 empty, and the two accepted jump commands add up in 10 in the order
    // given.
    dynarray<animdef> *table = m->partlist[0]->animtables[0];
    ASSERT_TRUE(table);
    EXPECT_EQ(table[18].length, 1);
    EXPECT_EQ(table[19].length, 1);
    EXPECT_EQ(table[19][0].range, 5);
    EXPECT_EQ(table[19][0].speed, 20);
    EXPECT_EQ(table[2].length, 0);
    EXPECT_EQ(table[10].length, 2);
    EXPECT_EQ(table[10][1].frame, 39);

    run("md3load upper.md3; md3link 0 5 tag_top; md3link 0 1 nosuchtag; md3link 0 1 tag_top; md3load gone.md3; "
        "md3link 2 1 tag_top");
    // A part number that does not exist and a tag that is not found give different lines. The
    // working link prints nothing. gone.md3 still becomes part 2, but without geometry it has no
    // tag to link by.
    EXPECT_EQ(printed(), (std::vector<std::string>{ "no models loaded to link", "could not link model scripted",
                                                    "could not load " + md3scripttest::folder + "/gone.md3",
                                                    "could not link model scripted" }));
    // Of the links tried from part 0, only the valid one may be stored.
    ASSERT_EQ(m->partlist[0]->partlinks.length, 1);
    const partlink &l = m->partlist[0]->partlinks[0];
    EXPECT_EQ(l.childpart, m->partlist[1]);
    EXPECT_EQ(l.tag, 0);
    EXPECT_EQ(l.linkword, -1);
}

TEST_F(md3scripttest, meshskinsbypattern)
{
    run("md3load lower.md3");
    // This pointer goes straight into the part's skin list, which is fine as long as the test
    // loads no further part and the list does not grow.
    modelskin *skins = m->partlist[0]->meshskins.begin();
    // Its address marks fields that a command must leave alone: a field still equal to it was not
    // written.
    gltexture sentinel;
    skins[0].diffuse = skins[1].diffuse = &sentinel;
    skins[0].masksmap = &sentinel;
    skins[0].reflectmin = skins[0].reflectmax = 7;
    // "*" with empty masks: the texture only
    run("md3skin * nosuch.png \"\" 0.5 0.25; md3spec belt 50; md3glow legs 150; md3alphatest * 3; md3scroll belt 1 2; "
        "md3noclip belt 1; md3spec nosuchmesh 50");
    // A pattern that matches no mesh, like nosuchmesh, is silently ignored.
    EXPECT_TRUE(printed().empty());
    // A texture file that cannot be found yields the placeholder, so this still proves that the
    // diffuse slot was written.
    EXPECT_EQ(skins[0].diffuse, placeholdertex);
    EXPECT_EQ(skins[1].diffuse, placeholdertex);
    EXPECT_EQ(skins[0].masksmap, &sentinel);
    EXPECT_EQ(skins[0].reflectmin, 7);
    EXPECT_EQ(skins[0].reflectmax, 7);
    EXPECT_EQ(skins[1].specular, 0.5f);
    // A named mesh takes the change alone; the other keeps its default, here 1 for specular and
    // below 3 for glow.
    EXPECT_EQ(skins[0].specular, 1);
    EXPECT_EQ(skins[0].glowlevel, 1.5f);
    EXPECT_EQ(skins[1].glowlevel, 3);
    // The argument was 3: the cutoff is held at 1.
    EXPECT_EQ(skins[0].alphacutoff, 1);
    EXPECT_EQ(skins[1].scrollspeedv, 2);
    EXPECT_EQ(skins[0].scrollspeedu, 0);
    // The collision flag sits on the mesh itself, not on its skin.
    EXPECT_FALSE(m->partlist[0]->geometry->meshlist[0]->nocollide);
    EXPECT_TRUE(m->partlist[0]->geometry->meshlist[1]->nocollide);
    // with masks: the reflection limits as well (fourth the largest)
    run("md3skin legs nosuch.png nosuchmasks.png 0.5 0.25");
    EXPECT_EQ(skins[0].masksmap, placeholdertex);
    EXPECT_EQ(skins[0].reflectmax, 0.5f);
    EXPECT_EQ(skins[0].reflectmin, 0.25f);
    // a normal map gives the mesh tangents, once
    run("md3bumpmap legs nosuchnormals.png \"\"");
    vertmodel::vertmesh &legs = *static_cast<vertmodel::vertmesh *>(m->partlist[0]->geometry->meshlist[0]);
    vertmodel::vertmesh &belt = *static_cast<vertmodel::vertmesh *>(m->partlist[0]->geometry->meshlist[1]);
    EXPECT_TRUE(legs.tangents);
    EXPECT_FALSE(belt.tangents);
    EXPECT_EQ(skins[0].bumpdiffuse, nullptr);
    // Keeping the old pointer shows whether the second command, whose "*" covers legs again,
    // builds a new array or leaves the existing one.
    vertmodel::meshtangent *first = legs.tangents;
    run("md3bumpmap * nosuchnormals.png");
    EXPECT_EQ(legs.tangents, first);
    EXPECT_TRUE(belt.tangents);
}

// Runs the commands in one script to show that they do not disturb each other. The percentages
// follow the percentvalue rule: scale 0 falls back to 0.3, specular -5 gives 0 and ambient 150
// gives 1.5. The alpha cutoff of -1 is raised to 0.
TEST_F(md3scripttest, modelwidecommands)
{
    run("md3load lower.md3; mdlscale 0; mdlbb 10 0 0.5; mdlspin 30; mdltrans 1 2 3; mdlcullface 0; mdlshadow 0; "
        "mdlcollide 0; mdlellipsecollide 1; mdlyaw 90; mdlpitch 45; mdlspec -5; mdlambient 150; mdlalphatest -1; "
        "mdlalphablend 0; mdltranslucent 0.25; mdlfullbright 0.75; mdlglare 2 3");
    EXPECT_TRUE(printed().empty());
    char *name = runscript("mdlname");
    EXPECT_STREQ(name, "scripted");
    delete[] name;
    EXPECT_FLOAT_EQ(m->scalefactor, 0.3f);
    EXPECT_EQ(m->boxradius, 10);
    EXPECT_EQ(m->boxheight, 0);
    EXPECT_EQ(m->eyefraction, 0.5f);
    EXPECT_EQ(m->spinspeed, 30);
    EXPECT_EQ(m->translation, vec3(1, 2, 3));
    EXPECT_FALSE(m->cullbackfaces);
    EXPECT_FALSE(m->castsshadow);
    EXPECT_FALSE(m->collides);
    EXPECT_TRUE(m->ellipsecollision);
    EXPECT_EQ(m->baseyaw, 90);
    EXPECT_EQ(m->basepitch, 45);
    // These settings belong to skins, so a model-wide command has to reach both meshes of the
    // loaded part.
    for(const modelskin &s : m->partlist[0]->meshskins)
    {
        EXPECT_EQ(s.specular, 0);
        EXPECT_FLOAT_EQ(s.ambientlevel, 1.5f);
        EXPECT_EQ(s.alphacutoff, 0);
        EXPECT_FALSE(s.blendalpha);
        EXPECT_EQ(s.translucentalpha, 0.25f);
        EXPECT_EQ(s.fullbrightlevel, 0.75f);
        EXPECT_EQ(s.glarespec, 2);
        EXPECT_EQ(s.glareglow, 3);
    }
    run("mdlscale 150");
    EXPECT_FLOAT_EQ(m->scalefactor, 1.5f);
    run("mdlscale -5");
    // A negative scale becomes 0, unlike a scale of 0, which selects the default.
    EXPECT_EQ(m->scalefactor, 0);
}

// the radius of mdlbb makes the box; a body sized from it stands on the model's feet
TEST(modelscript, entityboxfrommodel)
{
    meshmodel *mm = new meshmodel("boxfrom");
    // The corners span x from -2 to 2, y from -3 to 3 and z from 0 to 8; the sizes expected below
    // come from these.
    mm->addmesh({ vec3(-2, -3, 0), vec3(2, 3, 0), vec3(0, 0, 8) });
    registermodel(mm);
    mm->boxradius = 10;
    dynent d;
    d.kind = dyninanimate;
    d.yaw = 0;
    entityboxfrommodel(&d, "boxfrom");
    EXPECT_EQ(d.hradius, 10);
    EXPECT_EQ(d.xextent, 10);
    EXPECT_EQ(d.yextent, 10);
    EXPECT_EQ(d.boxshape, shapebox);
    // The height of 8 is split at nine tenths: 7.2 below the entity's origin and 0.8 above it.
    EXPECT_NEAR(d.heightbelow, 8 * 0.9f, 1e-4f);
    EXPECT_NEAR(d.heightabove, 8 * 0.1f, 1e-4f);
    // an ellipse keeps its two extents; the height of mdlbb replaces the box's
    mm->boxradius = 0;
    // With the radius back at 0 the extents come from the mesh, 2 and 3, and hradius takes the
    // larger. The height of 20 is split the same way, so 18 lies below.
    mm->boxheight = 20;
    dynent e;
    entityboxfrommodel(&e, "boxfrom");
    EXPECT_EQ(e.boxshape, shapeellipse);
    EXPECT_EQ(e.xextent, 2);
    EXPECT_EQ(e.yextent, 3);
    EXPECT_EQ(e.hradius, 3);
    EXPECT_NEAR(e.heightbelow, 18, 1e-4f);
    vec3 top(1, 1, 1);
    raisetomodeltop(top, "boxfrom");
    // The point rises by the mesh's own top of 8, from 1 to 9; the boxheight of 20 plays no part.
    EXPECT_EQ(top, vec3(1, 1, 9));
    dynent f;
    entityboxfrommodel(&f, "nosuchmodelanywhere");
    // An unknown model leaves the entity with the values it was constructed with.
    EXPECT_EQ(f.hradius, dynent().hradius);
}

// Tangents along u and v of each triangle, summed over the frames: frame 1
// turns the triangle a quarter, so its tangents lie between the two.
TEST(modelscript, tangentsrunonoverframes)
{
    vertmodel::vertmeshgroup g;
    g.frames = 2;
    vertmodel::vertmesh *m = new vertmodel::vertmesh;
    // The mesh learns the number of frames from its group, so this link is needed before
    // buildtangents.
    m->ownergroup = &g;
    g.meshlist.append(m);
    m->vertcount = 3;
    m->tricount = 1;
    m->triangles = new vertmodel::meshtri[1]{ { { 0, 1, 2 } } };
    // Vertex 1 lies at x = 1 but has u = -1, which makes u run against x.
    m->texcoords = new vertmodel::meshtexcoord[3]{ { 0, 0 }, { -1, 0 }, { 0, 1 } };
    m->frameverts = new vertmodel::framevert[6];
    const vec3 frame0[3] = { vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0) };
    const vec3 frame1[3] = { vec3(0, 0, 0), vec3(0, 1, 0), vec3(-1, 0, 0) };
    for(int i = 0; i < 3; i++)
    {
        m->frameverts[i] = { vec3(0, 0, 1), frame0[i] };
        // Frames lie one after another, so vertex i of frame 1 is at vertcount + i. The braces
        // give the normal first, then the position.
        m->frameverts[3 + i] = { vec3(0, 0, 1), frame1[i] };
    }
    m->buildtangents();
    ASSERT_TRUE(m->tangents);
    // u runs against x: the tangent points along -x and the bitangent's sign flips
    EXPECT_EQ(m->tangents[0].tangent, vec3(-1, 0, 0));
    // Normal cross tangent is (0, 0, 1) x (-1, 0, 0) = (0, -1, 0), while v grows along +y, hence
    // -1.
    EXPECT_EQ(m->tangents[0].bitangentsign, -1);
    // Entry 3 is vertex 0 of frame 1. That frame alone would give (0, -1, 0); added to (-1, 0, 0)
    // from frame 0 it makes (-1, -1, 0), about -0.707 in x and y once normalized. Clearing the
    // sums between frames would break this.
    vec3 t1 = m->tangents[3].tangent;
    EXPECT_NEAR(t1.x, -sqrtf(0.5f), 1e-6f);
    EXPECT_NEAR(t1.y, -sqrtf(0.5f), 1e-6f);
    EXPECT_NEAR(t1.z, 0, 1e-6f);
    EXPECT_EQ(m->tangents[5].bitangentsign, -1);
}
