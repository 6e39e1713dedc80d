// writecfg: the sections in order, which variables and aliases are kept, the
// game module's names, and the old file surviving a failed write.
#include "tests/core/scriptfixture.h"
#include "engine/shell/gamemodule.h"
#include <algorithm>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>


// tcfgajx and tcfgdbu share bucket 0 (the later registration heads the chain),
// tcfgajy is in bucket 1 and tcfghigh in bucket 1021
INTVAR(tcfgajx, 0, 5, 10, bitpersistent);
INTVAR(tcfgdbu, 0, 7, 10, bitpersistent);
// Written with six decimals, so 1.5 appears in the file as 1.500000.
FLOATVAR(tcfgajy, 1.5f, bitpersistent);
STRINGVAR(tcfghigh, "hello world", bitpersistent);
// Has the tcfg prefix but not the persistent bit, so the exact list in the first test fails if
// writecfg writes it.
INTVAR(tcfgtransient, 0, 1, 2, 0);

namespace
{
typedef std::vector<std::string> textlines;

// Gives each test a fresh home directory, so writecfg starts without a config file and leaves the
// user's own settings alone.
struct configtest : scripttest
{
    char home[64];

    void SetUp() override
    {
        scripttest::SetUp();
        // mkdtemp() replaces the six X in place, which is why home is a writable array and not a
        // pointer to a literal.
        snprintf(home, sizeof(home), "/tmp/tcfgXXXXXX");
        ASSERT_NE(mkdtemp(home), nullptr);
        sethomepath(home);
        // The state in which an ordinary alias is kept by writecfg; a test that needs another
        // state switches it and puts it back.
        persistmode = true;
        overridemode = false;
    }
    void TearDown() override
    {
        // Set again here because a test that stops at a failed ASSERT may not have restored the
        // modes itself.
        persistmode = true;
        overridemode = false;
        sethomepath("");
        std::string cmd = std::string("rm -rf ") + home;
        ASSERT_EQ(system(cmd.c_str()), 0);
        scripttest::TearDown();
    }
    std::string path(const char *name) const { return std::string(home) + "/" + name; }
    // A file that cannot be opened reads as "(missing)", so a comparison fails with a clear text
    // instead of the helper stopping the test.
    static std::string readfile(const std::string &name)
    {
        FILE *f = fopen(name.c_str(), "r");
        if(!f) return "(missing)";
        std::string text;
        char buf[4096];
        // Reads in blocks until fread() returns 0, so the file may be longer than the buffer.
        for(size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) text.append(buf, n);
        fclose(f);
        return text;
    }
    // ASSERT_NE needs a function returning void, and when it fails it leaves this helper but not
    // the test that called it.
    static void writefile(const std::string &name, const char *text)
    {
        FILE *f = fopen(name.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text, f);
        fclose(f);
    }
    // Keeps empty lines, on which sections() depends: "a\n\nb" gives "a", "" and "b", while "a\n"
    // gives just "a" with no empty entry at the end.
    static textlines splitlines(const std::string &text)
    {
        textlines out;
        size_t at = 0;
        for(size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(text.substr(at, nl - at));
        if(at < text.size()) out.push_back(text.substr(at)); // an unterminated last line
        return out;
    }
    // the variable, binding, alias and completion sections; fails when the
    // empty lines between the sections are not where they belong
    struct filesections
    {
        textlines variables, binds, aliases, completions;
    };
    // Cuts the file at its empty lines: three comment lines, three empty ones, then variables,
    // bindings and aliases, each closed by an empty line, and completions up to the end. An extra
    // empty line would end a section early and shift what follows into the wrong part.
    static filesections sections(const textlines &file)
    {
        filesections out;
        // nothing from the player settings or crosshairs in these tests
        const size_t header = 6;
        EXPECT_GE(file.size(), header);
        // EXPECT_GE does not stop the function, so the second bound keeps a short file from being
        // read past its end.
        for(size_t i = 3; i < header && i < file.size(); i++) EXPECT_EQ(file[i], "") << "line " << i;
        size_t i = header;
        textlines *parts[] = { &out.variables, &out.binds, &out.aliases };
        for(textlines *part : parts)
        {
            for(; i < file.size() && !file[i].empty(); i++) part->push_back(file[i]);
            EXPECT_LT(i, file.size()) << "an empty line ends each section";
            // Steps over the separator, so that the next section does not begin on it and come out
            // empty.
            i++;
        }
        for(; i < file.size(); i++) out.completions.push_back(file[i]);
        return out;
    }
    // Keeps the order of the input, which lets the first test check the order of the table. A line
    // shorter than the prefix does not match.
    static textlines startingwith(const textlines &in, const char *prefix)
    {
        textlines out;
        for(const std::string &l : in) if(l.compare(0, strlen(prefix), prefix) == 0) out.push_back(l);
        return out;
    }
};
}

TEST_F(configtest, writestheheaderthesectionsandthevariablesintableorder)
{
    // One variable is changed and the other three keep their defaults, yet the list below holds
    // all four.
    run("tcfgajx 9");
    run("writecfg");
    textlines file = splitlines(readfile(path("config.cfg")));
    ASSERT_GE(file.size(), 3u);
    EXPECT_EQ(file[0], "// automatically written on exit, DO NOT MODIFY");
    EXPECT_EQ(file[1], "// delete this file to have data/defaults.cfg overwrite these settings");
    EXPECT_EQ(file[2], "// modify settings in game, or put settings in autoexec.cfg to override anything");
    textlines variables = sections(file).variables;
    // tcfgajx was registered before tcfgdbu but comes after it, because the two share a bucket.
    const textlines expect = { "tcfgdbu 7", "tcfgajx 9", "tcfgajy 1.500000", "tcfghigh [hello world]" };
    EXPECT_EQ(startingwith(variables, "tcfg"), expect);
    // every persistent variable, changed or not; others never
    EXPECT_EQ(startingwith(variables, "maxcon "), textlines{ "maxcon 200" });
    EXPECT_TRUE(startingwith(variables, "numargs").empty());
    EXPECT_FALSE(pathexists(path("config.cfg.tmp").c_str()));
}

TEST_F(configtest, keepsonlytheuserspersistentaliases)
{
    run("tcfgconsole = [echo hi]");
    run("tcfgempty = []");
    // Both aliases must be missing from the file: "nextmap_" excludes a name when it stands in the
    // middle as well as at the start.
    run("nextmap_tcfg = [a]; tcfg_nextmap_b = [b]");
    // What is defined from here until the mode is set back counts as data and is not saved.
    persistmode = false;
    run("tcfgdata = [from a data script]");
    persistmode = true;
    overridemode = true;
    // Both are set in override mode. The first stays that way and is dropped; the second is
    // assigned again below, outside that mode, and is saved with its new value.
    run("tcfgmap = [from a map]; tcfgmapchanged = [from a map]");
    overridemode = false;
    run("tcfgmapchanged = [made permanent]");
    run("writecfg");
    textlines aliases = sections(splitlines(readfile(path("config.cfg")))).aliases;
    textlines mine = startingwith(aliases, "\"tcfg");
    // Sorted because this test checks which aliases are kept, not their order.
    std::sort(mine.begin(), mine.end());
    const textlines expect = { "\"tcfgconsole\" = [echo hi]", "\"tcfgmapchanged\" = [made permanent]" };
    EXPECT_EQ(mine, expect);
    // Needs a search of its own, since nextmap_tcfg does not begin with the prefix used for mine.
    EXPECT_TRUE(startingwith(aliases, "\"nextmap_").empty());
}

TEST_F(configtest, bindingsandcompletionsfollowtheirsections)
{
    // The key gets an editing action and no normal one, so an editbind line is expected and a bind
    // line is not.
    run("keymap 9001 TCFGKEY; editbind TCFGKEY [edittoggle]");
    // The empty file extension of complete is written to the file as "*".
    run("listcomplete tcfgcmd [a b]; complete tcfgmapcmd packages/base \"\"");
    run("tcfgalias = [x]");
    run("writecfg");
    filesections file = sections(splitlines(readfile(path("config.cfg"))));
    EXPECT_EQ(startingwith(file.binds, "editbind \"TCFGKEY\""), textlines{ "editbind \"TCFGKEY\" [edittoggle]" });
    EXPECT_TRUE(startingwith(file.binds, "bind \"TCFGKEY\"").empty());
    EXPECT_EQ(startingwith(file.aliases, "\"tcfgalias\""), textlines{ "\"tcfgalias\" = [x]" });
    textlines completions = file.completions;
    std::sort(completions.begin(), completions.end());
    const textlines expect = { "complete \"tcfgmapcmd\" \"packages/base\" \"*\"", "listcomplete \"tcfgcmd\" [a b]" };
    EXPECT_EQ(completions, expect);
}

TEST_F(configtest, usesthegamemodulesnames)
{
    startgamemodule("rpg");
    ASSERT_NE(gameclient, nullptr);
    // Copied into strings, since gameclient is set to null before the texts are compared.
    std::string defaults = gameclient->defaultsfile(), autoexec = gameclient->autoexecfile();
    run("writecfg");
    // The module's globals are cleared so that later tests get the names used without a module,
    // such as config.cfg.
    gameclient = nullptr;
    gameclientcom = nullptr;
    gameentities = nullptr;
    gameserver = nullptr;
    EXPECT_FALSE(pathexists(path("config.cfg").c_str()));
    textlines file = splitlines(readfile(path("rpg_config.cfg")));
    ASSERT_GE(file.size(), 3u);
    EXPECT_EQ(file[1], "// delete this file to have " + defaults + " overwrite these settings");
    EXPECT_EQ(file[2], "// modify settings in game, or put settings in " + autoexec + " to override anything");
}

TEST_F(configtest, replacestheoldfilewhole)
{
    writefile(path("config.cfg"), "old settings\n");
    run("writecfg");
    std::string text = readfile(path("config.cfg"));
    EXPECT_EQ(text.find("old settings"), std::string::npos);
    // The file has to begin with the header's comment, so nothing may be left in front of it.
    EXPECT_EQ(text.compare(0, 3, "// "), 0);
}

TEST_F(configtest, afailedwriteleavestheoldfile)
{
    writefile(path("config.cfg"), "old settings\n");
    // the temporary file cannot be made where a directory stands
    ASSERT_EQ(mkdir(path("config.cfg.tmp").c_str(), 0755), 0);
    EXPECT_EQ(run("writecfg"), std::string("(none)"));
    EXPECT_EQ(readfile(path("config.cfg")), "old settings\n");
    // The failure prints nothing, so the unchanged file is what shows it.
    EXPECT_STREQ(takelines(), "");
}
