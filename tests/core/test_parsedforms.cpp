// Parsed forms of texts that run again and again: every run from a form
// prints and gives what reading the text as it runs does, as aliases are
// redefined, texts change, identifiers change kind and limits are reached;
// and the forms kept stay within their bounds.
#include "tests/core/scriptfixture.h"
#include "engine/core/scriptinternal.h"
#include <string>

namespace
{
// what a script printed and gave, its body run three times inside another run
struct outcome
{
    std::string results, lines;
    long formruns;
};

outcome runthrice(const char *setup, const char *script, const char *probe, bool parsing)
{
    dropparsedforms();
    scriptparsing = parsing;
    scripttest::run(setup);
    scripttest::takelines();
    definealias("tcase", dupstring(script));
    long before = parsedformstats().runs;
    outcome o;
    for(int i = 0; i < 3; i++)
    {
        o.results += std::string(scripttest::run("tcase")) + "|";
        if(probe) o.results += std::string(scripttest::run(probe)) + "|";
    }
    o.lines = scripttest::takelines();
    o.formruns = parsedformstats().runs - before;
    scriptparsing = true;
    return o;
}

// runs with and without the forms alike, the probe giving the same after each
// run; true when the forms were used
bool runsalike(const char *setup, const char *script, const char *probe = nullptr)
{
    outcome read = runthrice(setup, script, probe, false);
    outcome parsed = runthrice(setup, script, probe, true);
    EXPECT_EQ(read.formruns, 0) << script;
    EXPECT_EQ(parsed.results, read.results) << script;
    EXPECT_EQ(parsed.lines, read.lines) << script;
    return parsed.formruns > 0;
}

// every row of the executor's and the built-ins' tables, as an alias body
TEST_P(scriptcases, runsalikefromparsedforms)
{
    runsalike("", GetParam().script);
}

// ---- test commands ------------------------------------------------------------------

char seen[512];
void sigall(const char *s, int *i, float *f, int *d, const char *c)
{
    snprintf(seen, sizeof(seen), "%s|%d|%g|%d|%s", s, *i, *f, *d, c);
    result(seen);
}
SCRIPTCOMMANDN("tpsigall", sigall, "sifDC");
void sigv(char **words, int *n)
{
    std::string s;
    for(int i = 0; i < *n; i++) s += std::string("<") + words[i] + ">";
    result(s.c_str());
}
SCRIPTCOMMANDN("tpsigv", sigv, "V");
int boundtotal = 0;
void sigbound(int *target, int *a, int *b) { returnint(*target += *a - *b); }
ident boundcommand(kindbound, "tpbound", sigbound, "ii", &boundtotal);
bool boundregistered = (registerident("tpbound", &boundcommand), true);
void boundreset() { boundtotal = 0; }
SCRIPTCOMMANDN("tpboundreset", boundreset, "");
void dropforms() { dropparsedforms(); }
SCRIPTCOMMANDN("tpdropforms", dropforms, "");

// "tpkind" changes kind at every tpkindnext: an integer, a float, a string
// and a command, registered again each time
int kindint = 7;
float kindfloat = 2.5f;
char *kindstring = nullptr;
int kindstep = 0;
void kindcommand() { result("ran"); }
void kindnext()
{
    switch(kindstep++ % 4)
    {
        case 0: kindint = registerintvar("tpkind", 0, 7, 100, &kindint, nullptr, 0); break;
        case 1: kindfloat = registerfloatvar("tpkind", 2.5f, &kindfloat, nullptr, 0); break;
        case 2: kindstring = registerstringvar("tpkind", "text", &kindstring, nullptr, 0); break;
        case 3: registercommand("tpkind", kindcommand, ""); break;
    }
}
SCRIPTCOMMANDN("tpkindnext", kindnext, "");
void kindreset()
{
    kindstep = 0;
    kindnext();
}
SCRIPTCOMMANDN("tpkindreset", kindreset, "");

const char *heldkey(const char *) { return "F1"; }

struct parsedforms : scripttest
{
    void TearDown() override
    {
        scriptparsing = true;
        keyreleasehook = nullptr;
        scripttest::TearDown();
    }
};

TEST_F(parsedforms, runalikeastheirworldchanges)
{
    const struct row
    {
        const char *setup, *script, *probe = nullptr;
    } cases[] = {
        // aliases redefined inside loops, and by themselves as they run
        { "pf = [result 1]; ps = \"\"",
          "loop i 4 [ps = (concat $ps (pf)); if (= $i 1) [pf = [result 2]]]; result $ps" },
        { "pg = [pg = [result b]; result a]; ps = \"\"", "loop i 3 [ps = (concat $ps (pg))]; result $ps" },
        { "", "loop i 2 [pr = [pr = [echo new]; echo old; echo still]; pr; pr]" },
        // blocks whose text changes: a body made anew, a counter's text rewritten in place
        { "pt = 0", "loop i 3 [pb = (format [pt = (+ $pt %1)] $i); pb]; result $pt" },
        { "ps = \"\"", "loop i 3 [ps = (concat $ps (i))]; result $ps" },
        { "", "loop i 3 [loop j 2 [ps = (concat (+ $i $j) (* $i $j))]]; result $ps" },
        // "@" in nested blocks, and blocks the text never closes
        { "pa = 1; ps = \"\"", "loop i 3 [ps = (concat $ps [a [b @pa] @pa @@pa] [@(+ $i 1)]); pa = (+ $pa 1)]; result $ps" },
        { "pa = 1", "result [x@pa [@pa] @(concat @pa y)]" },
        { "", "result [abc" },
        { "", "result (+ 1 2" },
        { "pa = 1", "echo a [@pa" },
        { "", "echo [@(" },
        { "", "result [@(+ 1 2" },
        { "", "echo (" },
        { "pdw = [pdw]", "echo [@(pdw)" },
        { "pdw = [pdw]", "echo [@(pdw) x]" },
        { "pdw = [pdw]", "echo (pdw) (" },
        { "pdw = [pdw]", "echo (pdw) [" },
        // $ of names that change kind, and of names that are none
        { "tpkindreset; ps = \"\"", "loop i 5 [ps = (concat $ps $tpkind); tpkindnext]; result $ps" },
        { "tpkindreset; ps = \"\"", "loop i 5 [ps = (concat $ps (+ $tpkind 1)); tpkindnext]; result $ps" },
        { "tpkindreset; ps = \"\"", "loop i 5 [ps = (concat $ps (tpkind 9)); tpkindnext]; result $ps" },
        { "tpkindreset; tpkindnext; tpkindnext; ps = \"\"", "loop i 5 [ps = (concat $ps (tpkind 9)); tpkindnext]; result $ps" },
        { "", "loop i 2 [result $pnosuch (+ $pnosuch $echo)]" },
        // second words that make a statement an assignment
        { "peq = \"=\"", "loop i 2 [+ = 5; + $peq 5; result (+ $peq 5)]" },
        // recursion limits, and runs abandoned mid-statement
        { "pdeep = [pdeep]", "loop i 2 [pdeep]; result after" },
        { "pdi = [if 1 [pdi]]", "pdi; result after" },
        { "pdp = [(pdp the block that is cut where its line ends)]", "pdp; result after" },
        { "pdq = [((pdq the block that is cut where its line ends))]", "pdq; result after" },
        { "pdw = [pdw]", "loop i 2 [ps = (concat (pdw) $pnosuch [@pnosuch] (echo not))]; result $ps" },
        { "pdw = [pdw]", "echo (pdw) [lit] $pnosuch" },
        { "pdw = [pdw]", "pdw; echo $pnosuch" },
        { "pdw = [pdw]; ps = kept", "ps = (pdw); result $ps", "result $ps" },
        { "", "loop i 2 [((((((((((((((((((((((((((((((((((((((((result deep))))))))))))))))))))))))))))))))))))))))]" },
        // results of loops and of other blocks
        { "", "loop i 3 [result $i]" },
        { "", "ps = (loop i 3 [result $i]); result $ps" },
        { "pw = 0", "while [< $pw 3] [pw = (+ $pw 1)]; result $pw" },
        { "", "if 1 [result yes] [result no]" },
        { "", "loop i 2 [-5; nosuchcommand 1]" },
        // every signature letter, a bound command and the numbers-only call
        { "", "loop i 2 [ps = (tpsigall w$i (+ $i 0x10) 2.5 tail $i)]; result $ps" },
        { "", "loop i 2 [tpsigall]" },
        { "", "loop i 2 [ps = (tpsigv a [b c] $i \"\")]; result $ps" },
        { "tpboundreset", "loop i 3 [tpbound $i 1; tpbound]; tpbound 0 0" },
        { "", "loop i 2 [ps = (concat 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27)]; result $ps" },
        // forms dropped while they run
        { "ps = 0", "loop i 4 [if (> $i 0) [tpdropforms]; ps = (+ $ps 1)]; result $ps" },
    };
    for(const auto &c : cases) EXPECT_TRUE(runsalike(c.setup, c.script, c.probe)) << "no form ran: " << c.script;
    keyreleasehook = heldkey;
    EXPECT_TRUE(runsalike("", "loop i 2 [ps = (tpsigall a $i)]; result $ps"));
}

// The old text of an alias that redefines itself keeps running to its end.
TEST_F(parsedforms, aliasredefinedwhileitrunsrunsitsoldtext)
{
    long before = parsedformstats().runs;
    run("loop i 3 [pself = [pself = [echo new]; echo old; echo still]; pself; pself]");
    EXPECT_STREQ(takelines(), "\f1old|\f1still|\f1new|\f1old|\f1still|\f1new|\f1old|\f1still|\f1new");
    EXPECT_GT(parsedformstats().runs, before);
}

// A lookup that found nothing, in a form, finds the alias made afterwards.
TEST_F(parsedforms, lookupsfindnamesmadelater)
{
    EXPECT_STREQ(run("loop i 4 [if (> $i 1) [pmadelater = $i]; pml = (concat $pml $pmadelater)]; result $pml"),
                 "$pml $pmadelater $pmadelater 2 3");
    EXPECT_STREQ(takelines(),
                 "unknown alias lookup: pml|unknown alias lookup: pmadelater|unknown alias lookup: pmadelater");
}

// The forms kept stay within their bytes, a text too long is never kept, and
// each text still runs as it reads.
TEST_F(parsedforms, keptformsarebounded)
{
    dropparsedforms();
    run("pn = 0");
    const int texts = 3000;
    for(int i = 0; i < texts; i++)
    {
        std::string text = "loop k 2 [pn = (+ $pn 1)]; pq = " + std::to_string(i) + std::string(i % 4 * 1000, ' ');
        definealias("pbody", dupstring(text.c_str()));
        run("pbody; pbody");
        parsedstats s = parsedformstats();
        ASSERT_LE(s.bytes, maxparsedbytes);
        ASSERT_LE(s.forms, 2048);
    }
    EXPECT_GT(parsedformstats().forms, 100);
    EXPECT_EQ(atoi(aliasvalue("pn")), 4 * texts);

    std::string big = "pbr = (+ 1 1)" + std::string(maxparsedtext, ' ');
    definealias("pbig", dupstring(big.c_str()));
    run("loop i 3 [pbig]");
    long parses = parsedformstats().parses;
    EXPECT_STREQ(run("pbr = 0; loop i 3 [pbig]; result $pbr"), "2");
    EXPECT_EQ(parsedformstats().parses, parses);
}
}
