// writecfg: the sections in order, which variables and aliases are kept and
// the old file surviving a failed write.
#include "tests/driver/configfixture.h"
#include "engine/driver/driver.h"
#include <algorithm>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>


// tcfgajx and tcfgdbu share bucket 0 (the later registration heads the chain),
// tcfgajy is in bucket 1 and tcfghigh in bucket 1021
INTVAR(tcfgajx, 0, 5, 10, bitpersistent);
INTVAR(tcfgdbu, 0, 7, 10, bitpersistent);
FLOATVAR(tcfgajy, 1.5f, bitpersistent);
STRINGVAR(tcfghigh, "hello world", bitpersistent);
// Registered without bitpersistent, so writecfg must leave it out. The exact list expected below
// would fail if it appeared.
INTVAR(tcfgtransient, 0, 1, 2, 0);


TEST_F(configtest, writestheheaderthesectionsandthevariablesintableorder)
{
    // Only tcfgajx leaves its default. The others are still expected in the file, so being
    // unchanged is no reason to skip a variable.
    run("tcfgajx 9");
    run("writecfg");
    textlines file = splitlines(readfile(path("config.cfg")));
    ASSERT_GE(file.size(), 3u);
    EXPECT_EQ(file[0], "// automatically written on exit, DO NOT MODIFY");
    EXPECT_EQ(file[1], "// delete this file to have data/defaults.cfg overwrite these settings");
    EXPECT_EQ(file[2], "// modify settings in game, or put settings in autoexec.cfg to override anything");
    textlines variables = sections(file).variables;
    // Order follows the hash table, not registration: bucket 0 lists tcfgdbu before tcfgajx, then
    // come buckets 1 and 1021. Floats get six decimals and strings get brackets.
    const textlines expect = { "tcfgdbu 7", "tcfgajx 9", "tcfgajy 1.500000", "tcfghigh [hello world]" };
    EXPECT_EQ(startingwith(variables, "tcfg"), expect);
    // every persistent variable, changed or not; others never
    EXPECT_EQ(startingwith(variables, "maxcon "), textlines{ "maxcon 200" });
    EXPECT_TRUE(startingwith(variables, "numargs").empty());
    // The temporary file must not outlive a successful write.
    EXPECT_FALSE(pathexists(path("config.cfg.tmp").c_str()));
}

TEST_F(configtest, keepsonlytheuserspersistentaliases)
{
    run("tcfgconsole = [echo hi]");
    run("tcfgempty = []");
    // Both names are dropped: nextmap_ counts in the middle of a name as well as at its start.
    run("nextmap_tcfg = [a]; tcfg_nextmap_b = [b]");
    // An alias first set while persistmode is off stays out of the file, so the flag must be back
    // on before the later assignments.
    persistmode = false;
    run("tcfgdata = [from a data script]");
    persistmode = true;
    overridemode = true;
    run("tcfgmap = [from a map]; tcfgmapchanged = [from a map]");
    overridemode = false;
    // Assigning again with overridemode off makes a map's alias the user's own, so tcfgmapchanged
    // is saved with this value while tcfgmap is not.
    run("tcfgmapchanged = [made permanent]");
    run("writecfg");
    textlines aliases = sections(splitlines(readfile(path("config.cfg")))).aliases;
    textlines mine = startingwith(aliases, "\"tcfg");
    // Sorted so that the test does not depend on the order in which aliases are written.
    std::sort(mine.begin(), mine.end());
    const textlines expect = { "\"tcfgconsole\" = [echo hi]", "\"tcfgmapchanged\" = [made permanent]" };
    EXPECT_EQ(mine, expect);
    EXPECT_TRUE(startingwith(aliases, "\"nextmap_").empty());
}

TEST_F(configtest, bindingsandcompletionsfollowtheirsections)
{
    run("keymap 9001 TCFGKEY; editbind TCFGKEY [edittoggle]");
    // The empty last argument of complete is expected back as "*" in the saved line.
    run("listcomplete tcfgcmd [a b]; complete tcfgmapcmd packages/base \"\"");
    run("tcfgalias = [x]");
    run("writecfg");
    filesections file = sections(splitlines(readfile(path("config.cfg"))));
    EXPECT_EQ(startingwith(file.binds, "editbind \"TCFGKEY\""), textlines{ "editbind \"TCFGKEY\" [edittoggle]" });
    // A key with just an edit binding gets no plain bind line.
    EXPECT_TRUE(startingwith(file.binds, "bind \"TCFGKEY\"").empty());
    EXPECT_EQ(startingwith(file.aliases, "\"tcfgalias\""), textlines{ "\"tcfgalias\" = [x]" });
    textlines completions = file.completions;
    std::sort(completions.begin(), completions.end());
    const textlines expect = { "complete \"tcfgmapcmd\" \"packages/base\" \"*\"", "listcomplete \"tcfgcmd\" [a b]" };
    EXPECT_EQ(completions, expect);
}

TEST_F(configtest, replacestheoldfilewhole)
{
    writefile(path("config.cfg"), "old settings\n");
    run("writecfg");
    std::string text = readfile(path("config.cfg"));
    EXPECT_EQ(text.find("old settings"), std::string::npos);
    EXPECT_EQ(text.compare(0, 3, "// "), 0);
}

TEST_F(configtest, afailedwriteleavestheoldfile)
{
    writefile(path("config.cfg"), "old settings\n");
    // the temporary file cannot be made where a directory stands
    ASSERT_EQ(mkdir(path("config.cfg.tmp").c_str(), 0755), 0);
    // The failure shows neither in the command's result nor, as checked below, on the console.
    // What matters is that the old text is still there.
    EXPECT_EQ(run("writecfg"), std::string("(none)"));
    EXPECT_EQ(readfile(path("config.cfg")), "old settings\n");
    EXPECT_STREQ(takelines(), "");
}
