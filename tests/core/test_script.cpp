// The executor: words, blocks, expansion, variables, calls and sleeps.
#include "tests/core/scriptfixture.h"
#include <unistd.h>

// Runs short scripts through the executor and compares the result, the console lines and the
// changed variables with what is expected. Most of the language is covered by one table of rows;
// the tests after it handle hooks, override mode, script files, command signatures and sleeps.
// Commands registered by static objects leave what they received in file-level variables such as
// seen, which the tests read after the run. Since takelines hands over the lines gathered so far,
// it is called after each step whose output matters. Sleeps follow a fake clock that moves only
// when runsleeps is called.
INTVAR(tint, 0, 5, 1000, 0);
INTVAR(treadonly, 1, 1, 0, 0);
FLOATVAR(tfloat, 1.5f, 0);
STRINGVAR(tstring, "hello", 0);
static int maxconchanges = 0;
// Starts at -1, which no case expects, so a theld that never ran fails the first one.
static int theldheard = -1;
static void theld(int *held) { theldheard = *held; }
SCRIPTCOMMAND(theld, "D");
INTVARF(tmaxcon, 10, 200, 1000, 0);
void var_tmaxcon() { maxconchanges++; }

namespace
{
// Each row holds a script, its result and its console lines joined by "|"; "(none)" stands for no
// result at all, which differs from an empty one. Numbers follow C prefixes, so 010 is 8 and 08
// stops at 0, and a value out of range is stored as the nearest bound. An "@" lookup needs at
// least as many signs as its bracket depth: in [a [b @ax] @ax] only the outer one is replaced,
// while the inner one needs @@ax. After an alias call the arguments are restored but numargs keeps
// its count.
const scriptcase cases[] = {
    // statements and results
    {"echo hi; 5", "5", "\f1hi"},
    {"", "(none)", ""},
    {"5; echo hi", "(none)", "\f1hi"},
    {"5; \"\" 7", "5", ""},
    {"echo a;;; echo b", "(none)", "\f1a|\f1b"},
    {"echo a // the rest is gone\necho b", "(none)", "\f1a|\f1b"},
    // assignment
    {"sx = 3; $sx", "3", ""},
    {"sx = 3\nsx =\ngetalias sx", "", ""},
    // integer variables: show, bases, range
    {"tint 7; tint", "(none)", "tint = 7"},
    {"tint 0x10; tint", "(none)", "tint = 16"},
    {"tint 010; tint", "(none)", "tint = 8"},
    {"tint 08; tint", "(none)", "tint = 0"},
    {"tint \" -0x1f\"; tint", "(none)", "valid range for tint is 0..1000|tint = 0"},
    {"tint 99999999999; tint", "(none)", "valid range for tint is 0..1000|tint = 1000"},
    {"tint 12abc; result $tint", "12", ""},
    {"maxcon 5; maxcon; maxcon 200", "(none)", "valid range for maxcon is 10..1000|maxcon = 10"},
    {"treadonly 5; treadonly", "(none)", "variable treadonly is read-only|treadonly = 1"},
    {"tfloat 2.25; tfloat; result $tfloat", "2.250000", "tfloat = 2.250000"},
    {"tstring bob; tstring", "(none)", "tstring = \"bob\""},
    // unregistered first words
    {"-5", "-5", ""},
    {".5", ".5", ""},
    {"+7", "+7", ""},
    {"-x", "-x", "unknown command: -x"},
    {"nosuchcmd 1 2", "nosuchcmd", "unknown command: nosuchcmd"},
    // $ lookups
    {"result $nosuch", "$nosuch", "unknown alias lookup: nosuch"},
    {"result $echo", "$echo", "unknown alias lookup: echo"},
    {"sx = abc; result $sx", "abc", ""},
    // @ expansion levels
    {"ax = 1; result [a [b @ax] @ax]", "a [b @ax] 1", ""},
    {"ax = 1; result [a [b @@ax]]", "a [b 1]", ""},
    {"ax = 1; result [@@ax]", "1", ""},
    {"result [@(+ 1 2)]", "3", ""},
    {"result [x@nosuch y]", "x y", ""},
    {"tint 3; result [@tint]", "", ""},
    {"ax = 1; result [\"[@ax\" @ax]", "\"[@ax\" 1", ""},
    // blocks
    {"result (result [a)b])", "", "missing \"]\""},
    {"result [abc", "", "missing \"]\""},
    {"result (+ 1 2", "", "missing \")\""},
    {"result [a // gone ]\n]", "a \n", ""},
    {"result [a\r\nb]", "a\nb", ""},
    {"result (concat [(] [)])", "( )", ""},
    // plain and quoted words
    {"result \"a b\"c", "a b", ""},
    {"result \"abc", "abc", ""},
    {"result a/", "a/", ""},
    {"result a/b", "a/b", ""},
    {"result a//b", "a", ""},
    {"result a/;b", "a/;b", ""},
    // alias calls
    {"sf = [concat $numargs $arg1 $arg2]; arg1 = old; sf a b", "2 a b", ""},
    {"sf = [concat $arg1]; arg1 = old; sf a b; result $arg1", "old", ""},
    {"sf = [concat $arg1]; sf x y z; $numargs", "3", ""},
    {"sd = [sd = [result 2]; result 1]; concat (sd) (sd)", "1 2", ""},
    {"sp = a; push sp [pop sp; result popped]; concat (sp) $sp", "popped a", ""},
    {"deep = [deep]; deep; result after", "after", "alias recursion too deep: deep"},
    {"deep2 = [deep2; deep2]; deep2; result after", "after", "alias recursion too deep: deep2"},
    {"deep3 = [if 1 [(deep3)]]; deep3; result after", "after", "alias recursion too deep: deep3"},
};
}

TEST_P(scriptcases, resultandlines)
{
    const scriptcase &c = GetParam();
    EXPECT_STREQ(run(c.script), c.result) << c.script;
    EXPECT_STREQ(takelines(), c.lines) << c.script;
}

// An instantiation serves every TEST_P written on scriptcases in the same program, so a row added
// to the table also goes through the comparison of parsed forms with plain reading.
INSTANTIATE_TEST_SUITE_P(executor, scriptcases, ::testing::ValuesIn(cases), scriptcasename);

typedef scripttest script;

TEST_F(script, rangeerrorstoresboundandcallshook)
{
    // 5 lies below the minimum, so the error line is printed, 10 is stored all the same and the
    // hook runs once.
    maxconchanges = 0;
    EXPECT_STREQ(run("tmaxcon 5"), "(none)");
    EXPECT_STREQ(takelines(), "valid range for tmaxcon is 10..1000");
    EXPECT_EQ(tmaxcon, 10);
    EXPECT_EQ(maxconchanges, 1);
    run("tmaxcon 10");
    EXPECT_STREQ(takelines(), "");
    EXPECT_EQ(maxconchanges, 2); // the same value still notifies
}

// the D letter asks the key-release hook, which the shell sets; without it no key action runs
TEST_F(script, holdletterasksthekeyreleasehook)
{
    // Static, so that the lambdas can set it without a capture and still convert to plain function
    // pointers.
    static const char *asked = nullptr;
    struct
    {
        const char *(*hook)(const char *script);
        int held;
    } cases[] = {
        { nullptr, 0 },
        { [](const char *script) -> const char * { asked = script; return "F1"; }, 1 },
        { [](const char *script) -> const char * { asked = script; return nullptr; }, 0 },
    };
    // The expected values go 0, 1, 0, so a value left over from the previous case cannot pass.
    // Held is 1 only when the hook names a key.
    for(auto &c : cases)
    {
        asked = nullptr;
        keyreleasehook = c.hook;
        run("theld");
        EXPECT_EQ(theldheard, c.held);
        if(c.hook) { EXPECT_STREQ(asked, "theld"); }
    }
    // Other tests count on there being no hook: tsigall expects 0 for its D.
    keyreleasehook = nullptr;
}

TEST_F(script, stringwithaquoteshowninbrackets)
{
    // Between quotes the value would seem to end at its own quote, so the display uses brackets
    // instead.
    setstringvar("tstring", "a\"b", false);
    run("tstring");
    EXPECT_STREQ(takelines(), "tstring = [a\"b]");
}

TEST_F(script, categoriesoferrorsandinfo)
{
    run("nosuchcmd");
    EXPECT_EQ(categories, lineerror);
    takelines();
    run("tint");
    EXPECT_EQ(categories, lineinfo);
    takelines();
    run("echo x");
    EXPECT_EQ(categories, lineecho);
}

TEST_F(script, thirtywordspassonlytwentyfourarguments)
{
    char text[512] = "concat";
    for(int i = 1; i <= 29; i++) snprintf(text + strlen(text), sizeof(text) - strlen(text), " %d", i);
    // The five surplus words must be skipped, not taken for a new statement, and the line after
    // them must still run.
    strcat(text, "\nresult next");
    char *r = runscript(text);
    EXPECT_STREQ(r, "next");
    delete[] r;
    // Cuts the second statement off again, so that the result is now that of concat: 29 words went
    // in and 24 arrived.
    text[strlen(text) - strlen("\nresult next")] = '\0';
    EXPECT_STREQ(run(text), "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24");
}

TEST_F(script, runscriptintreadsbase0)
{
    // The prefix picks the base, so 017 is 1 * 8 + 7 = 15. An empty script gives 0, and numbers
    // too large for an int stop at its limits.
    EXPECT_EQ(runscriptint("result 0x1F"), 31);
    EXPECT_EQ(runscriptint("result 017"), 15);
    EXPECT_EQ(runscriptint(""), 0);
    EXPECT_EQ(runscriptint("result 9999999999"), INT_MAX);
    EXPECT_EQ(runscriptint("result -9999999999"), INT_MIN);
}

TEST_F(script, aliasargumentsarerestoredafterthecall)
{
    run("arg2 = before2; sa = [result $arg2]");
    EXPECT_STREQ(run("sa p q"), "q");
    EXPECT_STREQ(aliasvalue("arg2"), "before2");
    EXPECT_STREQ(run("sa p"), "before2"); // arg2 untouched by a one-argument call
    // The last call had one argument, and numargs is not put back when it returns.
    EXPECT_EQ(numargs, 1);
}

// a command that reverts overrides from inside a running alias
static void treverthook() { revertoverrides(); }
SCRIPTCOMMANDN("trevert", treverthook, "");

TEST_F(script, revertoverridesinsidearunningalias)
{
    overridemode = true;
    // Defined as an override, so trevert empties this alias while its body is still running. The
    // body must go on from its old text to reach "result done".
    run("so = [trevert; result done]");
    overridemode = false;
    EXPECT_STREQ(run("so"), "done");
    EXPECT_STREQ(aliasvalue("so"), "");
}

TEST_F(script, overriddenaliasrunsinoverridemode)
{
    overridemode = true;
    run("som = [sominner = x]");
    overridemode = false;
    // The alias was defined in override mode, so its body runs in that mode although it is off
    // here, and the mode is put back afterwards.
    run("som");
    EXPECT_FALSE(overridemode);
    EXPECT_TRUE(findident("sominner")->overridden());
}

TEST_F(script, execreportsmissingfiles)
{
    // exec prints a line when the file cannot be read, whereas runscriptfile only returns false.
    exec("no/such/file.cfg");
    EXPECT_STREQ(takelines(), "could not read \"no/such/file.cfg\"");
    EXPECT_FALSE(runscriptfile("no/such/file.cfg"));
    EXPECT_STREQ(takelines(), "");
}

TEST_F(script, runscriptfileruns)
{
    // A writable array, because mkstemp replaces the X characters in place.
    char name[] = "/tmp/scripttestXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const char text[] = "sfile = [from file]\necho loaded\n";
    ASSERT_EQ(write(fd, text, sizeof(text) - 1), (ssize_t)sizeof(text) - 1);
    close(fd);
    EXPECT_TRUE(runscriptfile(name));
    unlink(name);
    EXPECT_STREQ(takelines(), "\f1loaded");
    EXPECT_STREQ(aliasvalue("sfile"), "from file");
}

// ---- signatures -------------------------------------------------------------------

static char seen[256];
static void sigall(const char *s, int *i, float *f, int *d, const char *c)
{
    snprintf(seen, sizeof(seen), "%s|%d|%g|%d|%s", s, *i, *f, *d, c);
}
// D and C use up no word of their own: D is the held flag, and C is all the words joined by
// spaces, from the first one on.
SCRIPTCOMMANDN("tsigall", sigall, "sifDC");
static void sigv(char **words, int *n)
{
    // The loop appends at strlen(seen), so text from an earlier command has to go first.
    seen[0] = '\0';
    for(int i = 0; i < *n; i++) snprintf(seen + strlen(seen), sizeof(seen) - strlen(seen), "<%s>", words[i]);
}
SCRIPTCOMMANDN("tsigv", sigv, "V");
static void sigeight(int *a, int *b, int *c, int *d, int *e, int *f, int *g, int *h)
{
    returnint(*a + *b + *c + *d + *e + *f + *g + *h);
}
SCRIPTCOMMANDN("tsigeight", sigeight, "iiiiiiii");
static int boundtarget = 0;
static void sigbound(int *target, int *n) { *target += *n; }
// A bound command gets the address from its record as the first argument, ahead of the script's
// words, so 5 and then 2 add up to 7 in boundtarget.
static ident boundcommand(kindbound, "tbound", sigbound, "i", &boundtarget);
// The comma expression registers the command during static initialisation. It has to stay below
// boundcommand, as statics of one file are built in the order they are written.
static bool boundregistered = (registerident("tbound", &boundcommand), true);
// Needs no parameters, since a bad signature ends the program before the call is made.
static void sigbad() {}
SCRIPTCOMMANDN("tsigbad", sigbad, "x");
SCRIPTCOMMANDN("tsignine", sigbad, "iiiiiiiii");
// V passes both the words and their count, so seven i's and a V come to nine parameters, one more
// than tsigeight uses.
SCRIPTCOMMANDN("tsigvlate", sigbad, "iiiiiiiV");

TEST_F(script, signatureletters)
{
    run("tsigall word 0x10 2.5 the rest");
    EXPECT_STREQ(seen, "word|16|2.5|0|word 0x10 2.5 the rest");
    // Missing words arrive as empty strings and zeros, never as null pointers.
    run("tsigall");
    EXPECT_STREQ(seen, "|0|0|0|");
    run("tsigv a [b c] \"\"");
    EXPECT_STREQ(seen, "<a><b c><>");
    EXPECT_STREQ(run("tsigeight 1 2 3 4 5 6 7 8"), "36");
    run("tbound 5; tbound 2");
    EXPECT_EQ(boundtarget, 7);
}

// EXPECT_EXIT compares only what the child writes to standard error, hence the redirection.
static void fataltostderr(const char *script)
{
    dup2(2, 1); // the stand-in fatal error writes to stdout
    runscript(script);
}

TEST_F(script, malformedsignaturesarefatalwhenexecuted)
{
    EXPECT_TRUE(identknown("tsigbad")); // registering was harmless
    EXPECT_EXIT(fataltostderr("tsigbad"), ::testing::ExitedWithCode(1), "builtin declared with illegal type");
    // The pattern is a regular expression, so the brackets and the question mark are escaped.
    EXPECT_EXIT(fataltostderr("tsignine"), ::testing::ExitedWithCode(1), "builtin declared with too many args \\(use V\\?\\)");
    EXPECT_EXIT(fataltostderr("tsigvlate"), ::testing::ExitedWithCode(1), "too many args");
}

// ---- sleeps ------------------------------------------------------------------------

struct sleeps : scripttest
{
    void SetUp() override
    {
        scripttest::SetUp();
        // Drops what earlier tests left waiting before the clock is set back, so that no old entry
        // runs or is counted here.
        dropsleeps(false);
        runsleeps(0); // the fake clock starts at 0, as during start-up
    }
};

TEST_F(sleeps, dueinorderofthefakeclock)
{
    // The entries for b and c are due at the same time and must run in the order they were added.
    run("sleep 100 [echo a]; sleep 0 [echo never]; sleep 50 [echo b]; sleep 50 [echo c]");
    EXPECT_EQ(pendingsleeps(), 4);
    runsleeps(50);
    EXPECT_STREQ(takelines(), ""); // due means strictly before now
    runsleeps(51);
    EXPECT_STREQ(takelines(), "\f1b|\f1c");
    runsleeps(100);
    runsleeps(101);
    EXPECT_STREQ(takelines(), "\f1a");
    runsleeps(100000);
    EXPECT_STREQ(takelines(), "");
    EXPECT_EQ(pendingsleeps(), 1); // the start-up sleep of 0 never runs
}

TEST_F(sleeps, relativetothelatestframe)
{
    runsleeps(1000);
    // Counted from the last runsleeps: 1000 + 10 is 1010, so 1011 is the first time at which it
    // runs.
    run("sleep 10 [echo later]");
    runsleeps(1010);
    EXPECT_STREQ(takelines(), "");
    runsleeps(1011);
    EXPECT_STREQ(takelines(), "\f1later");
}

TEST_F(sleeps, clearsleepfromasleepingscript)
{
    runsleeps(1);
    // All three are due by 100, but the first clears the other two. It must still finish its own
    // text, so c is printed and d and e are not.
    run("sleep 10 [clearsleep 0; echo c]; sleep 20 [echo d]; sleep 30 [echo e]");
    runsleeps(100);
    EXPECT_STREQ(takelines(), "\f1c");
    EXPECT_EQ(pendingsleeps(), 0);
}

TEST_F(sleeps, maponlyentries)
{
    runsleeps(1);
    run("sleep 10 [echo keep]");
    overridemode = true;
    run("sleep 10 [echo map]");
    overridemode = false;
    // An argument of 1 drops only the entries added in override mode, which leaves the first one.
    run("clearsleep 1");
    EXPECT_EQ(pendingsleeps(), 1);
    overridemode = true;
    run("clearsleep 0"); // a map script only ever clears its own
    overridemode = false;
    EXPECT_EQ(pendingsleeps(), 1);
    run("sleep 10 [echo map]");
    // The return value is the number of entries left: the first one and the one just added with
    // overridemode off.
    EXPECT_EQ(dropsleeps(true), 2); // added outside a map script: kept
    EXPECT_EQ(dropsleeps(false), 0);
}
