// The capability probe's decision table, driven by made-up drivers: vendor,
// renderer and extension strings in, flags, tuned variables, messages and the
// render path out.  No GL is needed.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "engine/render/glprobe.h"
#include "engine/render/texture.h"
#include "engine/core/core.h"

namespace
{
    // Answers the probe from plain fields. A test changes the fields before it runs the probe,
    // which makes any mix of strings, absent functions and failed checks possible without a
    // context.
    struct fakedriver : gldriver
    {
        std::string vendor = "Fake Vendor", renderer = "Fake Renderer", version = "1.5", extensions;
        std::vector<std::string> missing; // entry points the driver does not return
        int counterbits = 32;
        bool loopok = true;
        int fetched = 0;
        const char *getstring(GLenum which) override
        {
            switch(which)
            {
                case GL_VENDOR: return vendor.c_str();
                case GL_RENDERER: return renderer.c_str();
                case GL_VERSION: return version.c_str();
                case GL_EXTENSIONS: return extensions.c_str();
                default: return nullptr;
            }
        }
        void *getprocaddress(const char *name) override
        {
            // Counts lookups that fail as well, so a count of 0 proves that nothing was asked for.
            fetched++;
            for(const std::string &m : missing) if(m == name) return nullptr;
            // One address serves for each function that is found. The tests just compare the
            // pointers with null; calling one would jump into an integer.
            static int dummy;
            return &dummy;
        }
        // Anything but the plain texture size reports 2048, which is why the cube map size and the
        // anisotropy limit come out the same in the flag test.
        int getinteger(GLenum which) override { return which == GL_MAX_TEXTURE_SIZE ? 8192 : 2048; }
        int querycounterbits() override { return counterbits; }
        bool loopcheck() override { return loopok; }
    };

    // variables of other parts that the vendor rules tune; registered here
    // when their part is not linked in
    const char *const tunednames[] = { "shadowmap", "smoothshadowmappeel", "reservevpparams", "reservedynlighttc",
                                       "reserveshadowmaptc", "zpass", "zpasslit", "vacubesize", "floatvtx", "filltjoints",
                                       "batchlightmaps", "waterreflect", "waterrefract", "depthfxprecision",
                                       "fpdepthfx", "glarebounds" };
    // A marker written into the tuned variables before each probe: one that still holds -7
    // afterwards was not set by a rule.
    enum { untouched = -7 };
    int tunedstorage[sizeof(tunednames) / sizeof(tunednames[0])];

    std::vector<std::string> printed;
    // Has the form of the console hook. The category is ignored, so lines of different kinds end
    // up in one list.
    void capture(int category, const char *text) { printed.push_back(text); }

    // Leaves out float textures, so tests that want them append the name. The list ends without a
    // space, so whatever is appended has to begin with one.
    const char *const allexts =
        "GL_ARB_multitexture GL_ARB_texture_env_combine GL_ARB_texture_env_dot3 GL_ARB_vertex_buffer_object "
        "GL_EXT_draw_range_elements GL_EXT_multi_draw_arrays GL_EXT_framebuffer_object GL_ARB_occlusion_query "
        "GL_ARB_vertex_program GL_ARB_fragment_program GL_ARB_shading_language_100 GL_ARB_shader_objects "
        "GL_ARB_vertex_shader GL_ARB_fragment_shader GL_ARB_texture_rectangle GL_EXT_blend_minmax "
        "GL_ARB_texture_cube_map GL_ARB_texture_non_power_of_two GL_EXT_texture_compression_s3tc "
        "GL_EXT_texture_filter_anisotropic GL_SGIS_generate_mipmap GL_EXT_packed_depth_stencil";
}

class glprobe : public ::testing::Test
{
protected:
    fakedriver driver;

    // Table tests also call this between rows, so it has to undo what an earlier probe left behind
    // and not count on a fresh fixture.
    void SetUp() override
    {
        // Brings back the default version, counter width and loop check and empties the list of
        // missing functions. Changes to the driver therefore have to come after this call.
        driver = fakedriver();
        // A name that is already known keeps its registration, whether it belongs to a linked part
        // or was added by an earlier set-up. The lower bound of -100 leaves room for the marker
        // -7.
        for(size_t k = 0; k < sizeof(tunednames) / sizeof(tunednames[0]); k++)
            if(!identknown(tunednames[k])) registerintvar(tunednames[k], -100, 0, 100000, &tunedstorage[k], nullptr, 0);
        for(const char *name : tunednames) tunevar(name, untouched);
        int *switches[] = { &ati_texgen_bug, &ati_oq_bug, &ati_minmax_bug, &ati_dph_bug, &nvidia_texgen_bug,
                            &nvidia_scissor_bug, &apple_glsldepth_bug, &intel_quadric_bug, &mesa_program_bug,
                            &avoidshaders, &minimizetcusage, &emulatefog, &usevp2, &usevp3, &usetexrect };
        for(int *s : switches) *s = 0;
        // Starts at 1 so that the NVIDIA rule, which sets it to 0, can be told apart from the ATI
        // rule, which leaves it alone.
        rtsharefb = 1;
        maxtexsize = 0;
        clearglprobe();
        printed.clear();
        consolecapture = capture;
    }
    void TearDown() override
    {
        // The hook is a global; without this, console lines from later tests would still go into
        // this list.
        consolecapture = nullptr;
        clearglprobe();
    }

    // Sets just the three strings. The version, counter width, loop check and missing functions
    // keep what the test gave them beforehand.
    void probe(const std::string &vendor, const std::string &renderer, const std::string &exts)
    {
        driver.vendor = vendor;
        driver.renderer = renderer;
        driver.extensions = exts;
        runglprobe(driver);
    }
    static int tuned(const char *name) { return getintvar(name); }
    // Compares whole lines, so a message that merely contains the text does not count.
    static bool saw(const std::string &line)
    {
        for(const std::string &p : printed) if(p == line) return true;
        return false;
    }
    static int warnings()
    {
        int n = 0;
        // "WARNING:" is 8 characters long, so the comparison covers exactly the prefix.
        for(const std::string &p : printed) if(p.compare(0, 8, "WARNING:") == 0) n++;
        return n;
    }
};

TEST_F(glprobe, printsrendereranddriver)
{
    driver.version = "2.1 Mesa 22.3.6";
    probe("Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", allexts);
    EXPECT_TRUE(saw("Renderer: llvmpipe (LLVM 15.0.6, 256 bits) (Mesa)"));
    EXPECT_TRUE(saw("Driver: 2.1 Mesa 22.3.6"));
}

TEST_F(glprobe, setsflagsfromextensions)
{
    // This vendor matches none of the vendor rules, so the results come from the extension list
    // and the driver's limits.
    probe("Fake", "Card", allexts);
    EXPECT_TRUE(capenvcombine);
    EXPECT_TRUE(capdot3);
    EXPECT_FALSE(capcombine3);
    EXPECT_TRUE(capmultitex && capvbo && caprangeelements && capmultidraw && capfbo && capocclusion);
    EXPECT_TRUE(capvertprog && capfragprog && capglsl);
    EXPECT_TRUE(caprecttex && capblendminmax && capcubemap && capnpot && caps3tc && capaniso && capgenmipmap);
    EXPECT_TRUE(capdepthstencil);
    EXPECT_FALSE(capfloattex);
    EXPECT_EQ(usetexrect, 1);
    EXPECT_EQ(hwtexsize, 8192);
    EXPECT_EQ(hwcubetexsize, 2048);
    EXPECT_EQ(hwmaxaniso, 2048);
    EXPECT_NE(pglActiveTextureARB, nullptr);
    EXPECT_NE(pglUseProgramObjectARB, nullptr);
    EXPECT_EQ(pglProgramEnvParameters4fvEXT, nullptr); // GL_EXT_gpu_program_parameters is absent
    EXPECT_EQ(warnings(), 0);
}

TEST_F(glprobe, oldcardwarnings)
{
    probe("Fake", "Card", "GL_ARB_multitexture GL_ARB_vertex_program GL_ARB_fragment_program");
    const char *expected[] = {
        "WARNING: No texture_env_combine extension! (your video card is WAY too old)",
        "WARNING: No vertex_buffer_object extension! (geometry heavy maps will be SLOW)",
        "WARNING: No framebuffer object support. (reflective water may be slow)",
        "WARNING: No occlusion query support! (large maps may be SLOW)",
        "WARNING: No texture rectangle support. (no full screen shaders)",
        "WARNING: No cube map texture support. (no reflective glass)",
        "WARNING: Non-power-of-two textures not supported!",
    };
    for(const char *e : expected) EXPECT_TRUE(saw(e)) << e;
    // The count matches the seven lines above, so no further warning may slip in unnoticed.
    EXPECT_EQ(warnings(), 7);
    // Missing extensions also turn settings down, here with no vendor rule involved.
    EXPECT_EQ(tuned("zpass"), 0);
    EXPECT_EQ(tuned("vacubesize"), 64);
    EXPECT_EQ(tuned("waterreflect"), 0);
}

TEST_F(glprobe, atiwithfloattextures)
{
    probe("ATI Technologies Inc.", "Radeon X800", std::string(allexts) + " GL_ARB_texture_float");
    EXPECT_EQ(tuned("depthfxprecision"), 1);
    EXPECT_EQ(ati_texgen_bug, 1);
    EXPECT_EQ(tuned("fpdepthfx"), untouched);
    // Still the starting value; on NVIDIA cards the same extension list sets it to 0.
    EXPECT_EQ(rtsharefb, 1);
    EXPECT_EQ(tuned("floatvtx"), 1);
    EXPECT_EQ(tuned("reservedynlighttc"), 2);
    EXPECT_EQ(tuned("reserveshadowmaptc"), 3);
    EXPECT_EQ(minimizetcusage, 1);
    EXPECT_EQ(emulatefog, 1);
    EXPECT_EQ(ati_dph_bug, 1);
    EXPECT_EQ(ati_minmax_bug, 1);
    EXPECT_EQ(tuned("shadowmap"), 1);
    EXPECT_EQ(tuned("smoothshadowmappeel"), 1);
}

TEST_F(glprobe, geforcerule)
{
    // The rule leaves out cards named GeForce with a number from 6000 to 6599. The rows test both
    // edges: 5999 and 6600 get the setting, 6000 and 6599 do not. A name without a number, such as
    // "GeForce FX", gets it too.
    struct { const char *renderer; int fpdepthfx; } cases[] = {
        { "GeForce 6200/AGP/SSE2", untouched },
        { "GeForce 6000", untouched },
        { "GeForce 6599", untouched },
        { "GeForce 6600 GT/PCI/SSE2", 1 },
        { "GeForce 5999", 1 },
        { "GeForce 7800 GTX", 1 },
        { "Quadro FX 3000/AGP", 1 },
        { "GeForce FX", 1 },
        { "Quadro 6200", 1 }, // the number alone is not enough
    };
    for(auto &c : cases)
    {
        // Each row needs a clean start, or a value set by the row before would pass for a result
        // of this one.
        SetUp();
        probe("NVIDIA Corporation", c.renderer, std::string(allexts) + " GL_ARB_texture_float");
        EXPECT_EQ(tuned("fpdepthfx"), c.fpdepthfx) << c.renderer;
        EXPECT_EQ(nvidia_texgen_bug, 1);
        EXPECT_EQ(nvidia_scissor_bug, 0);
        EXPECT_EQ(rtsharefb, 0);
        EXPECT_EQ(tuned("reservevpparams"), 10);
        EXPECT_EQ(tuned("filltjoints"), 0);
    }
}

TEST_F(glprobe, nvidiawithfbonofloat)
{
    // Compared with the rule above, float textures are gone and GL_EXT_gpu_shader4 is present. The
    // scissor workaround is now switched on, while fpdepthfx and filltjoints keep the marker.
    probe("NVIDIA Corporation", "GeForce 7800 GTX", std::string(allexts) + " GL_EXT_gpu_shader4");
    EXPECT_EQ(nvidia_scissor_bug, 1);
    EXPECT_EQ(tuned("fpdepthfx"), untouched);
    EXPECT_EQ(tuned("filltjoints"), untouched);
}

TEST_F(glprobe, firstvendorrulewins)
{
    // The vendor string holds both names, but just the ATI rule runs: the NVIDIA flag stays 0 and
    // rtsharefb keeps its 1.
    probe("ATI NVIDIA", "Card", allexts);
    EXPECT_EQ(ati_texgen_bug, 1);
    EXPECT_EQ(nvidia_texgen_bug, 0);
    EXPECT_EQ(rtsharefb, 1);

    SetUp();
    // Here the Intel rule comes before the Mesa one. The two share the low-end settings, so
    // floatvtx is what tells them apart.
    probe("Intel Mesa", "Card", allexts);
    EXPECT_EQ(intel_quadric_bug, 1);
    EXPECT_EQ(avoidshaders, 1);
    EXPECT_EQ(tuned("floatvtx"), untouched); // only the Mesa rule sets it
    EXPECT_EQ(maxtexsize, 256);
}

TEST_F(glprobe, lowendsettings)
{
    struct { const char *vendor; int floatvtx; } cases[] = {
        { "Mesa", 1 }, { "Tungsten Graphics, Inc", 1 }, { "Microsoft Corporation", 1 }, { "S3 Graphics", 1 },
        { "Intel", untouched },
    };
    for(auto &c : cases)
    {
        SetUp();
        // Has to follow the set-up, which replaces the driver and would put the counter back to 32
        // bits.
        driver.counterbits = 0;
        probe(c.vendor, "Card", allexts);
        EXPECT_EQ(avoidshaders, 1) << c.vendor;
        EXPECT_EQ(tuned("floatvtx"), c.floatvtx) << c.vendor;
        EXPECT_EQ(maxtexsize, 256) << c.vendor;
        EXPECT_EQ(tuned("reservevpparams"), 20) << c.vendor;
        EXPECT_EQ(tuned("batchlightmaps"), 0) << c.vendor;
        EXPECT_EQ(tuned("waterrefract"), 0) << c.vendor; // no occlusion queries
        // A find result of 0 means that the vendor begins with "Tungsten", so the flag is expected
        // for that row and must stay 0 for the others.
        EXPECT_EQ(mesa_program_bug, std::string(c.vendor).find("Tungsten") == 0 ? 1 : 0) << c.vendor;
    }
}

TEST_F(glprobe, softwarerenderersdrawtheprepasslit)
{
    // The renderer string decides, not the vendor: the Radeon row has the vendor "Mesa" and even
    // mentions LLVM, yet it counts as hardware. A change that looks for "LLVM" alone would break
    // that row.
    struct { const char *vendor, *renderer; int zpasslit; } cases[] = {
        { "Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", 1 }, { "VMware, Inc.", "softpipe", 1 },
        { "Mesa Project", "Software Rasterizer", 1 }, { "Mesa", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", untouched },
        { "NVIDIA Corporation", "GeForce GTX 1060/PCIe/SSE2", untouched }, { "Intel", "Mesa Intel(R) UHD Graphics 620", untouched },
    };
    for(auto &c : cases)
    {
        SetUp();
        probe(c.vendor, c.renderer, allexts);
        EXPECT_EQ(tuned("zpasslit"), c.zpasslit) << c.renderer;
        EXPECT_EQ(tuned("glarebounds"), c.zpasslit) << c.renderer << ": the glare keeps to what its scene lit";
    }
}

TEST_F(glprobe, occlusioncounterwidth)
{
    // The extension is listed and its functions can be found, but a counter of 0 bits cannot count
    // samples. The probe must then treat queries as absent and drop their pointers too.
    driver.counterbits = 0;
    probe("Fake", "Card", allexts);
    EXPECT_FALSE(capocclusion);
    EXPECT_EQ(pglGenQueriesARB, nullptr);
    EXPECT_TRUE(saw("WARNING: No occlusion query support! (large maps may be SLOW)"));

    SetUp();
    // Set after the set-up, which clears the workaround switches. The probe keeps a switch that is
    // already on and reports it, though this vendor has no rule for it.
    ati_oq_bug = 1;
    probe("Fake", "Card", allexts);
    EXPECT_TRUE(capocclusion);
    EXPECT_TRUE(saw("WARNING: Using ATI occlusion query bug workaround. (use \"/ati_oq_bug 0\" to disable if unnecessary)"));
    EXPECT_EQ(tuned("zpass"), untouched);
}

TEST_F(glprobe, glslneedsloopcheck)
{
    // A failed loop check costs GLSL alone; assembly vertex programs stay available.
    driver.loopok = false;
    probe("Fake", "Card", allexts);
    EXPECT_TRUE(capvertprog);
    EXPECT_FALSE(capglsl);

    SetUp();
    apple_glsldepth_bug = 1;
    probe("Fake", "Card", allexts);
    EXPECT_TRUE(capglsl);
    EXPECT_TRUE(saw("WARNING: Using Apple GLSL depth bug workaround. (use \"/apple_glsldepth_bug 0\" to disable if unnecessary"));
}

TEST_F(glprobe, missingentrypointleavesflagoff)
{
    // One name from the buffer group and one from the GLSL group. A single missing function is
    // enough to switch a feature off, although its extension is listed.
    driver.missing = { "glBindBufferARB", "glLinkProgramARB" };
    probe("Fake", "Card", allexts);
    EXPECT_FALSE(capvbo);
    EXPECT_EQ(pglGenBuffersARB, nullptr); // the whole group is dropped
    EXPECT_TRUE(saw("WARNING: No vertex_buffer_object extension! (geometry heavy maps will be SLOW)"));
    EXPECT_TRUE(capvertprog);
    EXPECT_FALSE(capglsl);
    EXPECT_EQ(pglCreateShaderObjectARB, nullptr);
    // Groups are judged separately, so multitexture is not affected by the gaps in the other two.
    EXPECT_TRUE(capmultitex);
}

TEST_F(glprobe, entrypointsonlyforpresentextensions)
{
    // This extension adds constants but no functions, so the probe has no reason to look anything
    // up.
    probe("Fake", "Card", "GL_ARB_texture_env_combine");
    EXPECT_EQ(driver.fetched, 0);
    EXPECT_EQ(pglActiveTextureARB, nullptr);
}

TEST_F(glprobe, longextensionstringkeptwhole)
{
    std::string exts;
    // Builds a string of more than 64,000 characters with the name that matters at the very end,
    // so a copy cut off at a fixed size would lose it.
    for(int i = 0; i < 2000; i++) exts += "GL_VENDOR_padding_extension_" + std::to_string(i) + " ";
    exts += "GL_ARB_texture_non_power_of_two";
    probe("Fake", "Card", exts);
    EXPECT_TRUE(capnpot);
    EXPECT_EQ(strlen(glextensionstring()), exts.size());
    char small[16];
    memset(small, 'x', sizeof(small));
    // A limit of 8 gives seven characters and the terminator. The byte at index 8 must keep its
    // 'x', which shows that the copy stops at the given size and not at the size of the array.
    copyglextensions(small, 8);
    EXPECT_STREQ(small, "GL_VEND");
    EXPECT_EQ(small[8], 'x');
    copyglvendor(small, sizeof(small));
    EXPECT_STREQ(small, "Fake");
}

TEST_F(glprobe, glextcommand)
{
    probe("Fake", "Card", "GL_ARB_multitexture GL_EXT_blend_minmax");
    // The command accepts part of a name: "GL_ARB_multi" is found inside GL_ARB_multitexture.
    EXPECT_EQ(runscriptint("glext GL_ARB_multi"), 1);
    EXPECT_EQ(runscriptint("glext GL_EXT_blend_minmax"), 1);
    EXPECT_EQ(runscriptint("glext GL_ARB_fragment_program"), 0);
}

TEST_F(glprobe, variablesreadonlytoscripts)
{
    probe("Mesa", "llvmpipe", allexts);
    // The Mesa rule has set avoidshaders to 1, and the script's attempt to set it to 0 must have
    // no effect.
    runscript("avoidshaders 0; renderpath 2");
    EXPECT_EQ(avoidshaders, 1);
    // The workaround switches do stay open to scripts, as their warnings promise. The Mesa rule
    // leaves this one at 0, so the 1 comes from the script.
    runscript("ati_texgen_bug 1");
    EXPECT_EQ(ati_texgen_bug, 1);
}

// ---------------------------------------------------------------------------
// The render path

TEST_F(glprobe, pathchoice)
{
    // Three levels of support: GLSL and assembly, assembly alone, and vertex programs without
    // fragment programs. The last is not enough for a shader path.
    const std::string glsl = allexts;
    const std::string assembly = "GL_ARB_multitexture GL_ARB_vertex_program GL_ARB_fragment_program GL_ARB_texture_float";
    const std::string nofragment = "GL_ARB_multitexture GL_ARB_vertex_program GL_ARB_texture_float";
    const char *fixedline = "Rendering using the OpenGL 1.5 fixed-function path.";
    const char *noshaders = "WARNING: No shader support! Using fixed-function fallback. (no fancy visuals for you)";
    const char *disabling = "WARNING: Disabling shaders for extra performance. (use \"/shaders 1\" to enable shaders if desired)";
    struct
    {
        const char *vendor;
        const std::string &exts;
        // The request is -1 for the probe's own choice, 0 for no shaders and 1 for shaders. The
        // path is 0 for fixed function, 1 for assembly and 2 for GLSL. With the same extensions,
        // -1 gives 0 on Mesa, which avoids shaders, and 2 on "Fake"; a request of 1 overrides the
        // avoidance.
        int shaders, path;
        const char *line, *warning;
    } cases[] = {
        { "Mesa", glsl, -1, 0, fixedline, disabling },
        { "Mesa", glsl, 1, 2, "Rendering using the OpenGL 1.5 GLSL shader path.", nullptr },
        { "Mesa", assembly, 1, 1, "Rendering using the OpenGL 1.5 assembly shader path.", nullptr },
        { "Fake", glsl, -1, 2, "Rendering using the OpenGL 1.5 GLSL shader path.", nullptr },
        { "Fake", glsl, 0, 0, fixedline, nullptr },
        { "Fake", nofragment, 1, 0, fixedline, noshaders },
        { "Fake", nofragment, -1, 0, fixedline, noshaders },
        { "Intel", assembly, -1, 0, fixedline, nullptr }, // float textures: no warning at all
    };
    for(auto &c : cases)
    {
        SetUp();
        probe(c.vendor, "Card", c.exts);
        // The shorter extension lists make the probe itself print warnings; they are dropped so
        // that the count below covers the path choice alone.
        printed.clear();
        EXPECT_EQ(selectrenderpath(c.shaders), c.path) << c.vendor << " " << c.shaders;
        EXPECT_EQ(renderpath, c.path);
        EXPECT_TRUE(saw(c.line)) << c.line;
        EXPECT_EQ(warnings(), c.warning ? 1 : 0) << c.vendor << " " << c.shaders;
        if(c.warning) { EXPECT_TRUE(saw(c.warning)) << c.warning; }
    }
}

TEST_F(glprobe, texgenwarningsonlyonfixedpath)
{
    probe("NVIDIA Corporation", "GeForce 7800 GTX", allexts);
    printed.clear();
    selectrenderpath(0);
    EXPECT_TRUE(saw("WARNING: Using NVIDIA texgen bug workaround. (use \"/nvidia_texgen_bug 0\" to disable if unnecessary)"));
    printed.clear();
    // The workaround stays switched on, as checked below, but it is not announced because texgen
    // matters on the fixed path.
    selectrenderpath(1);
    EXPECT_EQ(renderpath, 2);
    EXPECT_EQ(warnings(), 0);
    EXPECT_EQ(nvidia_texgen_bug, 1);

    SetUp();
    probe("ATI Technologies Inc.", "Radeon", allexts);
    printed.clear();
    selectrenderpath(0);
    EXPECT_TRUE(saw("WARNING: Using ATI texgen bug workaround. (use \"/ati_texgen_bug 0\" to disable if unnecessary)"));
}

// The planet renderer asks for whole names: a name that only begins another
// one, or ends inside one, is not there.
TEST_F(glprobe, wholewordextensionquery)
{
    // The last name has no space after it, so the end of the string has to count as the end of a
    // word.
    probe("Fake", "Card", "GL_ARB_shader_objects_x GL_EXT_framebuffer_object GL_ARB_vertex_buffer_object");
    const struct { const char *name; bool found; } cases[] = {
        {"GL_EXT_framebuffer_object", true}, {"GL_ARB_vertex_buffer_object", true},
        {"GL_ARB_shader_objects", false},    {"GL_EXT_framebuffer", false},
        {"EXT_framebuffer_object", false},   {"", false},
    };
    // The empty name has to be refused explicitly, since a plain search finds an empty string
    // anywhere.
    for(const auto &c : cases) EXPECT_EQ(hasglextword(c.name), c.found) << c.name;
    EXPECT_TRUE(hasglext("GL_ARB_shader_objects")); // the plain search does find it
}
