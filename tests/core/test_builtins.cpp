// The built-in commands, as scripts see them.
#include "tests/core/scriptfixture.h"

namespace
{
// Each row gives a script, the result it must return and the console lines it must print, and the
// single tests after the table check what a row cannot express. In the expected lines \f1 is a
// colour code and the character after it is the output, so \f10|\f11|\f12 is echo printing 0, 1
// and 2. The rows also pin down an uneven rule: an empty condition is true for if but false for
// while, && and ||. Sums wrap at 32 bits, and dividing by 0 gives 0.
const scriptcase cases[] = {
    // if
    {"if 0 [result then] [result else]", "else", ""},
    {"if 00 [result then] [result else]", "else", ""},
    {"if \"\" [result then] [result else]", "then", ""},
    {"if 1 [result then] [result else]", "then", ""},
    {"if -0 [result then] [result else]", "then", ""},
    {"if 0 [result then]", "(none)", ""},
    // loop restores its variable, n = 0 creates nothing
    {"li = before; loop li 3 [echo $li]; result $li", "before", "\f10|\f11|\f12"},
    {"loop li 3 [echo $li]", "(none)", "\f10|\f11|\f12"},
    {"loop lneverseen 0 [echo x]; result $lneverseen", "$lneverseen", "unknown alias lookup: lneverseen"},
    {"lsum = 0; loop lj 5 [lsum = (+ $lsum $lj)]; result $lsum", "10", ""},
    {"lz = 0; loop li 4 [loop lk 3 [lz = (+ $lz 1)]]; result $lz", "12", ""},
    // while
    {"wn = 0; while [< $wn 5] [wn = (+ $wn 1)]; result $wn", "5", ""},
    {"while [] [echo never]", "(none)", ""},
    // arithmetic
    {"+ 2147483647 1", "-2147483648", ""},
    {"* 65536 65536", "0", ""},
    {"- -2147483648 1", "2147483647", ""},
    {"div 7 -2", "-3", ""},
    {"mod 7 -2", "1", ""},
    {"mod -7 2", "-1", ""},
    {"div 7 0", "0", ""},
    {"mod 7 0", "0", ""},
    {"div -2147483648 -1", "-2147483648", ""},
    {"mod -2147483648 -1", "0", ""},
    {"div 0x10 010", "2", ""},
    {"+ 08 1", "1", ""},
    {"+ abc 1", "1", ""},
    // comparisons and logic
    {"= 3 3", "1", ""},
    {"!= 3 3", "0", ""},
    {"< 2 3", "1", ""},
    {"> 2 3", "0", ""},
    {"<= 3 3", "1", ""},
    {">= 2 3", "0", ""},
    {"^ 12 10", "6", ""},
    {"! 0", "1", ""},
    {"! 5", "0", ""},
    {"min 3 -4", "-4", ""},
    {"max 3 -4", "3", ""},
    {"&& [result 0] [echo ran]", "0", ""},
    {"&& [] [echo ran]", "0", ""},
    {"&& [result 2] [result 3]", "1", ""},
    {"&& [result 2] []", "0", ""},
    {"|| [result 1] [echo ran]", "1", ""},
    {"|| [result 0] [echo ran; result 0]", "0", "\f1ran"},
    {"|| [] [result 7]", "1", ""},
    {"strcmp abc abc", "1", ""},
    {"strcmp abc abd", "0", ""},
    // texts
    {"concat a [b c] d", "a b c d", ""},
    {"concat", "", ""},
    {"concatword a [b c] d", "ab cd", ""},
    {"format %1-%2 a b", "a-b", ""},
    {"format [<%3>] a b", "<>", ""},
    {"format [100%% %x%] a", "100% x", ""},
    {"format", "", ""},
    {"at [a \"b c\" d] 1", "b c", ""},
    {"at [a b c] 5", "", ""},
    {"at [a b c] -3", "a", ""},
    {"at [\"unclosed element", "", "missing \"]\""},
    {"at \"\" 0", "", ""},
    {"listlen [a \"b c\" d]", "3", ""},
    {"listlen [  ]", "0", ""},
    {"listlen [a\tb\nc]", "3", ""},
    {"substr hello 1 0", "ello", ""},
    {"substr hello 1 2", "el", ""},
    {"substr hello 10", "", ""},
    {"substr hello -3 2", "he", ""},
    {"substr hello 3 99", "lo", ""},
    {"strstr abc c", "2", ""},
    {"strstr abc x", "-1", ""},
    {"strreplace aaaa aa b", "bb", ""},
    {"strreplace [a.b.c] . [::]", "a::b::c", ""},
    {"strreplace abc \"\" x", "abc", ""},
    {"strreplace abc abc \"\"", "", ""},
    {"result [x y]", "x y", ""},
    {"getalias echo", "", ""},
    {"gx = [body text]; getalias gx", "body text", ""},
    {"getalias nosuchalias", "", ""},
    {"echo a [b c]  d", "(none)", "\f1a b c d"},
    // alias, push, pop as commands
    {"alias pa [one]; push pa two; push pa three; pop pa; concat $pa (pop pa; pop pa; pop pa; result $pa)", "two one", ""},
    {"alias echo [x]", "(none)", "cannot redefine builtin echo with an alias"},
    {"rnd 0", "0", ""},
    {"rnd 1", "0", ""},
};
}

// Rows are named by position from row0, so adding one in the middle renames the rows after it.
INSTANTIATE_TEST_SUITE_P(builtins, scriptcases, ::testing::ValuesIn(cases), scriptcasename);


// Gives the single tests a suite name of their own while keeping the fixture's capture of console
// lines.
typedef scripttest builtins;

TEST_F(builtins, loopwithzerocreatesnoalias)
{
    // Both a zero and a negative count are tried, on names used nowhere else in this file, so an
    // alias found afterwards can only come from these loops.
    run("loop lnothere 0 [echo x]; loop lnothere2 -4 [echo x]");
    EXPECT_FALSE(identknown("lnothere"));
    EXPECT_FALSE(identknown("lnothere2"));
    // No output shows that neither body ran and that neither loop complained about its count.
    EXPECT_STREQ(takelines(), "");
}

TEST_F(builtins, rndstaysinrange)
{
    // Repeated draws make a wrong bound likely to show; the allowed results are 0 to 6, with 7
    // itself excluded.
    for(int i = 0; i < 200; i++)
    {
        int n = runscriptint("rnd 7");
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 7);
    }
}

TEST_F(builtins, listhelpers)
{
    // The quoted part counts as one element, so the space inside it does not split it.
    EXPECT_EQ(listlength("a \"b c\" d"), 3);
    // Elements are counted from 0 and come back without their quotes, in a new string that the
    // caller must free with delete[].
    char *e = listelement("a \"b c\" d", 1);
    EXPECT_STREQ(e, "b c");
    delete[] e;
    dynarray<char *> parts;
    // The leading space, the tab and the trailing newline all act as separators, and none of them
    // may add an empty element.
    splitlist(" x \"y z\"\tw\n", parts);
    // An assert rather than an expect, because the lines below would read past the end if fewer
    // parts came back.
    ASSERT_EQ(parts.length, 3);
    EXPECT_STREQ(parts[0], "x");
    EXPECT_STREQ(parts[1], "y z");
    EXPECT_STREQ(parts[2], "w");
    // The array holds plain pointers, so each string has to be freed by hand.
    for(int i = 0; i < parts.length; i++) delete[] parts[i];
    // The casts drop const only to suit the parameter type; string literals must not be written
    // to.
    char *words[] = {(char *)"a", (char *)"b", (char *)"c"};
    // With true the words are joined by spaces, giving the same text that concat gives a script.
    char *j = joinwords(words, 3, true);
    EXPECT_STREQ(j, "a b c");
    delete[] j;
    // No words must still give an empty string and not null, and it is freed like the others.
    j = joinwords(words, 0, false);
    EXPECT_STREQ(j, "");
    delete[] j;
}
