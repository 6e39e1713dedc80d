// The commands that make the script language a language: control flow,
// arithmetic, comparisons, lists, strings and output.  Registered here in one
// unit so their order in the table is fixed.
#include "engine/core/scriptinternal.h"
#include "util/containers.h"
#include "util/files.h"
#include "util/numbers.h"
#include <climits>

// ---- lists ------------------------------------------------------------------

namespace
{
// These are the same characters that end a bare word in nextelement, and the two sets must agree.
// A character that ended a word but was not skipped here would yield empty elements forever, and
// the counting loops would never finish.
bool listblank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// Finds the element at p (blanks skipped first); false at the end of the list.
bool nextelement(const char *&p, const char *&start, int &len)
{
    while(listblank(*p)) p++;
    if(!*p) return false;
    // A quoted element may hold spaces and tabs and may be empty, so a "b c" "" has three
    // elements. A missing closing quote ends the element at the newline. A quote inside a bare
    // word is an ordinary character.
    if(*p == '"')
    {
        start = ++p;
        p += strcspn(p, "\"\n");
        len = int(p - start);
        if(*p == '"') p++;
    }
    else
    {
        start = p;
        p += strcspn(p, " \t\n");
        len = int(p - start);
    }
    return true;
}
}

int listlength(const char *list)
{
    const char *start;
    int len, n = 0;
    while(nextelement(list, start, len)) n++;
    return n;
}

// The text is a copy without its quotes. Running off the end resets start and len, since they
// still describe the last element found; a negative n never enters the loop and gives the empty
// text too.
char *listelement(const char *list, int n)
{
    const char *start = "";
    int len = 0, size;
    for(int i = 0; i <= n; i++)
        if(!nextelement(list, start, len))
        {
            start = "";
            len = 0;
            break;
        }
    return copytext(start, len, size);
}

// Appends to whatever elements already holds. Each entry is a separate copy made by copytext.
void splitlist(const char *list, dynarray<char *> &elements)
{
    const char *start;
    int len, size;
    while(nextelement(list, start, len)) elements.append(copytext(start, len, size));
}

// ---- control flow -------------------------------------------------------------

namespace
{
// whether running the text yields a non-zero number; a command that runs it
// again and again holds its parsed form
bool yieldstrue(const char *text, heldform *held = nullptr)
{
    int size;
    char *r = runscriptheld(text, size, held);
    // A null result counts as false, and the number is read before the text is freed.
    bool yes = r && parseint(r) != 0;
    freetext(r, size);
    return yes;
}

// The caller keeps held across passes so that the body's parsed form is reused; each pass's result
// is freed at once.
void runanddrop(const char *text, heldform &held)
{
    int size;
    char *r = runscriptheld(text, size, &held);
    freetext(r, size);
}

void pushcmd(const char *name, const char *value) { pushalias(name, value); }
void popcmd(const char *name) { popalias(name); }
void aliascmd(const char *name, const char *body)
{
    int size;
    char *copy = copytext(body, size);
    definealiastext(name, copy, size);
}
}

struct cmd_if : ident
{
    cmd_if() : ident(kindcommand, "if", run, "sss") { registerident("if", this); }
    // The condition arrives as a finished value and only its first character is tested: 0 and 012
    // choose elsetext, while -1 and the empty text choose thentext.
    static void run(const char *cond, const char *thentext, const char *elsetext)
    {
        int size;
        char *r = runscriptsized(cond[0] == '0' ? elsetext : thentext, size);
        if(r) handresult(r, size);
    }
};

struct cmd_loop : ident
{
    cmd_loop() : ident(kindcommand, "loop", run, "sis") { registerident("loop", this); }
    static void run(const char *name, int *n, const char *body)
    {
        // A count of zero or less leaves before the alias is looked up or created.
        if(*n <= 0) return;
        ident *id = findoraddalias(name);
        if(id->kind != kindalias) return;
        int size;
        char *zero = copytext("0", 1, size);
        // The first pass uses this pushed "0"; later passes overwrite it, so a count of 3 shows
        // the body 0, 1 and 2. The pop after the loop must match this push.
        pushaliastext(*id, zero, size);
        heldform held;
        for(int i = 0; i < *n && scriptloopstep(); i++)
        {
            // The buffer is asked for again on each pass because the body may have given the alias
            // another text. Twelve bytes hold any 32-bit int with its sign and terminator. The
            // count runs on i, so changing the alias does not alter the number of passes.
            if(i) formatscriptint(aliasbuffer(*id, 12), i);
            runanddrop(body, held);
        }
        popaliastext(*id);
    }
};

struct cmd_while : ident
{
    cmd_while() : ident(kindcommand, "while", run, "ss") { registerident("while", this); }
    static void run(const char *cond, const char *body)
    {
        // Condition and body are different texts, so each has its own parsed form. scriptloopstep
        // is asked before the condition runs, and a refusal ends the loop without another test.
        heldform heldcond, heldbody;
        while(scriptloopstep() && yieldstrue(cond, &heldcond)) runanddrop(body, heldbody);
    }
};

struct cmd_echo : ident
{
    cmd_echo() : ident(kindcommand, "echo", run, "C") { registerident("echo", this); }
    // The text goes in as an argument, not as the format, so percent signs in it print unchanged.
    static void run(const char *text) { consoleprint(lineecho, "\f1%s", text); }
};

// ---- texts --------------------------------------------------------------------

namespace
{
void concat(const char *text) { result(text); }

void concatword(char **words, int *count)
{
    char *joined = joinwords(words, *count, false);
    handresult(joined, (int)strlen(joined) + 1);
}

// appends n bytes to a text being built, unless that takes it past the limit
bool appendtext(dynarray<char> &out, const char *text, size_t n)
{
    // The sum is checked as size_t before n is narrowed to int. On false nothing was appended, and
    // the callers return without setting a result.
    if(!scripttextfits(size_t(out.length) + n)) return false;
    out.appendn(text, int(n));
    return true;
}

// args[0] is the pattern and %1 to %9 pick the words after it: "%2-%1" with a and b gives b-a. A
// number with no matching word adds nothing.
void format(char **args, int *count)
{
    static dynarray<char> out; // format never runs scripts, so one buffer serves
    out.shrink(0);
    const char *f = *count > 0 ? args[0] : "";
    while(*f)
    {
        const char *c = f++;
        if(*c == '%')
        {
            char k = *f;
            // A lone percent sign at the end is dropped.
            if(!k) break;
            f++;
            if(k >= '1' && k <= '9')
            {
                int i = k - '0';
                if(i < *count && !appendtext(out, args[i], strlen(args[i]))) return;
                continue;
            }
            // Any other character after the percent sign stands for itself, so %% gives one
            // percent sign.
            c++;
        }
        if(!appendtext(out, c, 1)) return;
    }
    out.append('\0');
    result(out.data);
}

void at(const char *list, int *n)
{
    // Negative positions become 0 here, so they give the first element rather than listelement's
    // empty text.
    char *e = listelement(list, *n < 0 ? 0 : *n);
    handresult(e, (int)strlen(e) + 1);
}

void substr(const char *text, int *start, int *count)
{
    int len = (int)strlen(text);
    int s = *start < 0 ? 0 : (*start > len ? len : *start);
    // A count of zero or less, or one past the end, means the rest of the text: "abcdef" with 2
    // and 3 gives cde, with 4 and 10 gives ef. Comparing with len - s avoids a sum that could
    // overflow.
    int n = *count <= 0 || *count > len - s ? len - s : *count;
    int size;
    char *part = copytext(text + s, n, size);
    handresult(part, size);
}

void listlen(const char *list) { returnint(listlength(list)); }
void getalias(const char *name) { result(aliasvalue(name)); }
}

// ---- numbers ------------------------------------------------------------------

namespace
{
// two's-complement wrap-around, done unsigned to stay defined
void add(int *a, int *b) { returnint(int((unsigned)*a + (unsigned)*b)); }
void mul(int *a, int *b) { returnint(int((unsigned)*a * (unsigned)*b)); }
void sub(int *a, int *b) { returnint(int((unsigned)*a - (unsigned)*b)); }
void divide(int *a, int *b)
{
    if(!*b) returnint(0);
    else if(*b == -1) returnint(int(0u - (unsigned)*a)); // INT_MIN / -1 stays INT_MIN
    else returnint(*a / *b);
}
// -1 is handled apart because INT_MIN % -1 overflows, and the remainder is 0 anyway. Otherwise the
// sign follows the dividend: -7 mod 3 is -1.
void modulo(int *a, int *b) { returnint(*b == 0 || *b == -1 ? 0 : *a % *b); }
void equal(int *a, int *b) { returnint(*a == *b); }
void notequal(int *a, int *b) { returnint(*a != *b); }
void less(int *a, int *b) { returnint(*a < *b); }
void greater(int *a, int *b) { returnint(*a > *b); }
void lessequal(int *a, int *b) { returnint(*a <= *b); }
void greaterequal(int *a, int *b) { returnint(*a >= *b); }
void exclusiveor(int *a, int *b) { returnint(*a ^ *b); }
void negate(int *a) { returnint(*a == 0); }
void minimum(int *a, int *b) { returnint(*a < *b ? *a : *b); }
void maximum(int *a, int *b) { returnint(*a > *b ? *a : *b); }
// Both sides are script texts, and b runs only when a yields non-zero. The result is 1 or 0, not
// the value of either side.
void both(const char *a, const char *b) { returnint(yieldstrue(a) && yieldstrue(b)); }
void either(const char *a, const char *b) { returnint(yieldstrue(a) || yieldstrue(b)); }
void rnd(int *n) { returnint(*n <= 0 ? 0 : randomint(*n)); }
// Gives 1 for equal texts, the reverse of the C function's zero.
void comparetexts(const char *a, const char *b) { returnint(strcmp(a, b) == 0); }
void findtext(const char *text, const char *part)
{
    const char *found = strstr(text, part);
    // The position is a byte offset from 0; an empty part is found at 0.
    returnint(found ? int(found - text) : -1);
}

void replacetext(const char *text, const char *old, const char *with)
{
    int oldlen = (int)strlen(old);
    // An empty old text would match without moving text forward, so the input is returned
    // unchanged.
    if(!oldlen)
    {
        result(text);
        return;
    }
    static dynarray<char> out;
    out.shrink(0);
    size_t withlen = strlen(with);
    // Scanning resumes after each match and never looks into the replacement: "aaa" with aa
    // replaced by b gives ba.
    for(const char *found; (found = strstr(text, old)); text = found + oldlen)
        if(!appendtext(out, text, found - text) || !appendtext(out, with, withlen)) return;
    if(!appendtext(out, text, strlen(text))) return;
    out.append('\0');
    result(out.data);
}

void sleepcmd(int *ms, const char *script) { addsleep(*ms, script); }
void clearsleepcmd(int *maponly) { clearsleep(*maponly); }
}

// ---- registration, in this order ----------------------------------------------

SCRIPTCOMMANDN("push", pushcmd, "ss");
// The signature letters must fit the handler's parameters: s is a text, i a pointer to int, C a
// single text, and V an array of words with its count.
SCRIPTCOMMANDN("pop", popcmd, "s");
SCRIPTCOMMANDN("alias", aliascmd, "ss");
static int numargsdefault = numargs = registerintvar("numargs", 0, 0, 25, &numargs, nullptr, 0);
// Creating the object registers the command through its constructor. Statics in one unit are
// initialised from top to bottom, so moving a line here changes the order of registration.
static cmd_if ifcommand;
static cmd_loop loopcommand;
static cmd_while whilecommand;
SCRIPTCOMMANDN("exec", exec, "s");
SCRIPTCOMMANDN("concat", concat, "C");
SCRIPTCOMMANDN("result", result, "s");
SCRIPTCOMMANDN("concatword", concatword, "V");
SCRIPTCOMMANDN("format", format, "V");
SCRIPTCOMMANDN("at", at, "si");
SCRIPTCOMMANDN("substr", substr, "sii");
SCRIPTCOMMANDN("listlen", listlen, "s");
SCRIPTCOMMANDN("getalias", getalias, "s");
SCRIPTCOMMANDN("+", add, "ii");
SCRIPTCOMMANDN("*", mul, "ii");
SCRIPTCOMMANDN("-", sub, "ii");
SCRIPTCOMMANDN("div", divide, "ii");
SCRIPTCOMMANDN("mod", modulo, "ii");
SCRIPTCOMMANDN("=", equal, "ii");
SCRIPTCOMMANDN("!=", notequal, "ii");
SCRIPTCOMMANDN("<", less, "ii");
SCRIPTCOMMANDN(">", greater, "ii");
SCRIPTCOMMANDN("<=", lessequal, "ii");
SCRIPTCOMMANDN(">=", greaterequal, "ii");
SCRIPTCOMMANDN("^", exclusiveor, "ii");
SCRIPTCOMMANDN("!", negate, "i");
SCRIPTCOMMANDN("min", minimum, "ii");
SCRIPTCOMMANDN("max", maximum, "ii");
SCRIPTCOMMANDN("&&", both, "ss");
SCRIPTCOMMANDN("||", either, "ss");
SCRIPTCOMMANDN("rnd", rnd, "i");
SCRIPTCOMMANDN("strcmp", comparetexts, "ss");
static cmd_echo echocommand;
SCRIPTCOMMANDN("strstr", findtext, "ss");
SCRIPTCOMMANDN("strreplace", replacetext, "sss");
SCRIPTCOMMANDN("sleep", sleepcmd, "is");
SCRIPTCOMMANDN("clearsleep", clearsleepcmd, "i");
