// The identifier table: registration, lookups, aliases, overrides, persistence.
#include "tests/core/scriptfixture.h"

// Registers int, float and string variables through the macros before main, then works on the
// identifier table both by direct calls and by scripts. The table and these variables last for the
// whole process, so a value that one test makes permanent is still there for the next. Override
// tests switch overridemode on around a script, switch it off again and let revertoverrides undo
// what the script did. Code that counts hook runs zeroes mapvarhooks just before the steps it
// measures. The test that empties the table does so in a child process.
static int mapvarhooks = 0;
INTVARF(tmapvar, 0, 1, 100, 0);
void var_tmapvar() { mapvarhooks++; }
INTVAR(tpersist, 0, 1, 10, bitpersistent);
INTVAR(tonlyoverride, 0, 1, 10, bitoverrideonly);
// A minimum above the maximum, here 4 over 2, is what makes a variable read-only.
INTVAR(tlocked, 4, 4, 2, 0);
INTVAR(tclamped, -5, 0, 5, 0);
FLOATVAR(tmapfloat, 0.5f, 0);
STRINGVAR(tmapstring, "original", 0);

namespace
{
// what scripts see of the table, newest first per bucket
unsigned bucketof(const char *name)
{
    // This has to agree with the table's own hash, or the names picked further down would not
    // share a bucket and the order test would prove nothing. The mask keeps the low ten bits,
    // giving 0 to 1023, and the signed char cast gives bytes above 127 the same value on every
    // platform.
    unsigned h = 5381;
    for(; *name; name++) h = (h * 33) ^ (unsigned)(int)(signed char)*name;
    return h & 1023;
}

struct overridetest : scripttest
{
    // A test that stops with overridemode on would otherwise make the scripts of later tests run
    // as overrides.
    void TearDown() override
    {
        overridemode = false;
        scripttest::TearDown();
    }
};
}

typedef scripttest idents;

TEST_F(idents, staticregistrationofanotherunitsurviveslinking)
{
    // registered only by a static object of the built-in commands' unit
    ident *echo = findident("echo");
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ(echo->kind, kindcommand);
    EXPECT_STREQ(echo->label, "echo");
    EXPECT_NE(findident("numargs"), nullptr);
}

TEST_F(idents, registeringtwicekeepsoneentrywiththesecondrecord)
{
    // Static, because the table keeps the address of the storage after the test has ended.
    static int first = 0, second = 0;
    int before = identcount();
    // The return value initialises the storage, so first becomes 1 and second 2. The later "tdup
    // 7" reaches second alone, which shows that the entry now points there.
    first = registerintvar("tdup", 0, 1, 5, &first, nullptr, 0);
    second = registerintvar("tdup", 0, 2, 9, &second, nullptr, 0);
    EXPECT_EQ(identcount(), before + 1);
    EXPECT_EQ(getintvarmax("tdup"), 9);
    EXPECT_EQ(getintvar("tdup"), 2);
    run("tdup 7");
    EXPECT_EQ(second, 7);
    EXPECT_EQ(first, 1);
}

TEST_F(idents, reregistrationkeepsthetableorder)
{
    // two names of one bucket: the newer is listed first, before and after
    // the older one is registered again
    static char names[2][16];
    int found = 0;
    unsigned bucket = bucketof("tqa0");
    snprintf(names[0], sizeof(names[0]), "tqa0");
    // Tries tqa1, tqa2 and so on until one hashes like tqa0. The loop ends before the next
    // snprintf, so names[1] still holds the match.
    for(int i = 1; found < 1 && i < 100000; i++)
    {
        snprintf(names[1], sizeof(names[1]), "tqa%d", i);
        if(bucketof(names[1]) == bucket) found++;
    }
    ASSERT_EQ(found, 1);
    static int a = 0, b = 0;
    registerintvar(names[0], 0, 0, 1, &a, nullptr, 0);
    registerintvar(names[1], 0, 0, 1, &b, nullptr, 0);
    // Walks the whole table and tells whether the newer name is met before the older one.
    auto order = [&]() {
        int seen[2] = {-1, -1}, pos = 0;
        forallidents([&](ident &id) {
            for(int k = 0; k < 2; k++)
                if(!strcmp(id.label, names[k])) seen[k] = pos;
            pos++;
        });
        return seen[1] < seen[0];
    };
    EXPECT_TRUE(order());
    // The kind changes within the existing entry. Moving that entry to the front of its bucket
    // would flip the order.
    registercommand(names[0], (identfn)nullptr, "");
    EXPECT_TRUE(order());
    EXPECT_EQ(findident(names[0])->kind, kindcommand);
}

TEST_F(idents, derivedrecordsarekeptwhole)
{
    // The table must keep this very object: a copy into a plain ident would lose the onchange
    // override.
    struct var_tderived : ident
    {
        int value = 3, changes = 0;
        // The base is built before value, so it gets only the address, and the default 3 is passed
        // separately.
        var_tderived() : ident("tderived", 0, 3, 10, &value, nullptr, 0) { registerident("tderived", this); }
        void onchange() override { changes++; }
    };
    static var_tderived v;
    run("tderived 8");
    EXPECT_EQ(v.value, 8);
    EXPECT_EQ(v.changes, 1);
    registerident("tderived", nullptr); // nothing happens
    EXPECT_EQ(findident("tderived"), &v);
}

TEST_F(idents, settersbyname)
{
    setintvar("tlocked", 9, false);
    EXPECT_EQ(tlocked, 4); // read-only stores its minimum
    setintvar("tclamped", 50, false);
    EXPECT_EQ(tclamped, 5);
    setintvar("tclamped", -50, false);
    EXPECT_EQ(tclamped, -5);
    EXPECT_EQ(getintvarmin("tclamped"), -5);
    // The setter's last argument decides whether the hook runs: not for 3, once for 4, and once
    // more for notifyvar, which makes 2.
    mapvarhooks = 0;
    setintvar("tmapvar", 3, false);
    EXPECT_EQ(mapvarhooks, 0);
    setintvar("tmapvar", 4, true);
    notifyvar("tmapvar");
    EXPECT_EQ(mapvarhooks, 2);
    setintvar("tmapvar", 1, false);
    setfloatvar("tmapfloat", 1e9f, false);
    EXPECT_EQ(tmapfloat, 1e9f); // floats are not clamped
    setfloatvar("tmapfloat", 0.5f, false);
    setstringvar("tmapstring", "changed", false);
    EXPECT_STREQ(tmapstring, "changed");
    setstringvar("tmapstring", "original", false);
    // wrong kinds and missing names change nothing
    setintvar("tmapfloat", 3, true);
    setintvar("nosuchvar", 3, true);
    EXPECT_EQ(getintvar("tmapfloat"), 0);
    EXPECT_EQ(getintvar("nosuchvar"), 0);
    EXPECT_FALSE(identknown("nosuchvar"));
    EXPECT_STREQ(takelines(), "");
}

TEST_F(idents, pushonunregisteredthenpopleavesanemptyalias)
{
    // The push creates the alias with an empty value beneath "value", and the pop brings that
    // empty value back without removing the entry.
    pushalias("tfreshpush", "value");
    EXPECT_STREQ(aliasvalue("tfreshpush"), "value");
    popalias("tfreshpush");
    ASSERT_TRUE(identknown("tfreshpush"));
    EXPECT_EQ(findident("tfreshpush")->kind, kindalias);
    EXPECT_STREQ(aliasvalue("tfreshpush"), "");
    popalias("tfreshpush"); // empty stack: nothing
    EXPECT_STREQ(aliasvalue("tfreshpush"), "");
    popalias("tpersist"); // a variable: nothing
    pushalias("tpersist", "x");
    EXPECT_EQ(findident("tpersist")->kind, kindint);
    EXPECT_STREQ(run("getalias echo"), "");
}

TEST_F(idents, persistenceofnewandredefinedaliases)
{
    persistmode = true;
    run("tkeep = a");
    EXPECT_TRUE(findident("tkeep")->flagbits & bitpersistent);
    persistmode = false;
    // Each ordinary definition sets the flag anew from persistmode, so tkeep loses the one it had.
    run("tkeep = b; tnew = c");
    EXPECT_FALSE(findident("tkeep")->flagbits & bitpersistent);
    EXPECT_FALSE(findident("tnew")->flagbits & bitpersistent);
    persistmode = true;
    overridemode = true;
    run("tnew = d"); // an override keeps the flags
    overridemode = false;
    EXPECT_FALSE(findident("tnew")->flagbits & bitpersistent);
    EXPECT_TRUE(findident("tnew")->overridden());
    // Reverting an alias empties it and does not bring back the earlier text "c".
    revertoverrides();
    EXPECT_STREQ(aliasvalue("tnew"), "");
}

TEST_F(overridetest, revertrestoresthevaluefrombeforethefirstoverride)
{
    run("tmapvar 3");
    overridemode = true;
    // Only the first override saves the old value: 3 is saved at 5, and 7 leaves it alone, so the
    // revert gives 3 and not 5.
    run("tmapvar 5; tmapvar 7");
    overridemode = false;
    EXPECT_EQ(tmapvar, 7);
    mapvarhooks = 0;
    revertoverrides();
    EXPECT_EQ(tmapvar, 3);
    EXPECT_EQ(mapvarhooks, 1);
    EXPECT_FALSE(findident("tmapvar")->overridden());
}

TEST_F(overridetest, ordinaryassignmentmakesanoverridepermanent)
{
    overridemode = true;
    run("tmapvar 9; tmapstring mapvalue; tmapfloat 2");
    overridemode = false;
    // tmapfloat is left out on purpose: it is still an override, so the revert takes it from 2
    // back to 0.5.
    run("tmapvar 8; tmapstring kept");
    revertoverrides();
    EXPECT_EQ(tmapvar, 8);
    EXPECT_STREQ(tmapstring, "kept");
    EXPECT_EQ(tmapfloat, 0.5f);
    // These values are permanent now, so no revert will restore them for later tests.
    run("tmapstring original; tmapvar 1");
}

TEST_F(overridetest, stringoverridesrestorethesavedtext)
{
    overridemode = true;
    run("tmapstring first; tmapstring second");
    setstringvar("tmapstring", "third", false); // keeps the saved text alive
    overridemode = false;
    revertoverrides();
    EXPECT_STREQ(tmapstring, "original");
}

TEST_F(overridetest, persistentvariablesrefuseoverrides)
{
    overridemode = true;
    run("tpersist 5");
    EXPECT_STREQ(takelines(), "cannot override persistent variable tpersist");
    EXPECT_EQ(tpersist, 1);
}

TEST_F(overridetest, overrideonlyvariablesoverrideeveryassignment)
{
    // overridemode is off here; the variable's flag alone makes the assignment save the old 1.
    run("tonlyoverride 6");
    EXPECT_EQ(tonlyoverride, 6);
    EXPECT_TRUE(findident("tonlyoverride")->overridden());
    revertoverrides();
    EXPECT_EQ(tonlyoverride, 1);
}

TEST_F(overridetest, mapaliasesareemptiednotremoved)
{
    overridemode = true;
    run("tmapalias = [echo hi]");
    overridemode = false;
    revertoverrides();
    ASSERT_TRUE(identknown("tmapalias"));
    EXPECT_STREQ(aliasvalue("tmapalias"), "");
    EXPECT_FALSE(findident("tmapalias")->overridden());
}

TEST_F(overridetest, commandsstartoverriddenuntilthefirstrevert)
{
    static int calls = 0;
    static auto fn = []() { calls++; };
    // The unary plus turns the lambda into a plain function pointer, which works because it
    // captures nothing: calls is static.
    registercommand("tcmdstate", +fn, "");
    EXPECT_EQ(findident("tcmdstate")->overridestate, 0);
    revertoverrides();
    EXPECT_FALSE(findident("tcmdstate")->overridden());
    run("tcmdstate");
    EXPECT_EQ(calls, 1);
}

// Runs in the child and reports through its exit status. A script run on the emptied table must
// neither crash nor bring echo back.
static void freeandlookup()
{
    freeidents();
    char *r = runscript("echo gone");
    delete[] r;
    exit(identcount() == 0 && !findident("echo") ? 0 : 1);
}

TEST_F(idents, freeidentsemptiesthetable)
{
    // Gives the alias a pushed value too, so that freeing meets a stack that is not empty.
    run("tfreed = [x]; push tfreed y");
    EXPECT_EXIT(freeandlookup(), ::testing::ExitedWithCode(0), "");
}
