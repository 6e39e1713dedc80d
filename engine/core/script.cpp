// The executor: statements, words, blocks, expansion and calls, and the
// interpreter that reads a text as it runs it.  A run inside another may run
// from the parsed form kept for its text instead (scriptcache.cpp).  Every
// text the executor owns is a recycled buffer of known size, and block
// buffers are kept for the first nesting levels, so a warm script loop
// allocates nothing.  Every run inside another (alias, exec, parenthesis, a
// command's block) is one level of a single bounded depth, and text the
// script builds is bounded in size.
#include "engine/core/scriptinternal.h"
#include "util/text.h"
#include "util/files.h"
#include "util/numbers.h"
#include <cstdio>

char *scriptresult = nullptr;
const char *(*keyreleasehook)(const char *script) = nullptr;

int scriptdepth = 0;
bool scriptunwinding = false;
int scriptblockdepth = 0;

namespace
{
// size of scriptresult when result/returnint made it; other setters get strlen
char *knownresult = nullptr;
int knownresultsize = 0;

// loop passes of the running top-level call: all of them, and those of a map's scripts
int looppasses = 0, maplooppasses = 0;
bool mapsleeprunning = false;

// one character buffer per nesting level of blocks; deep or large ones go
// back to the heap as their level returns, so a deep nest holds no memory
enum { keptlevels = 16, keptlevelbytes = 64 << 10 };
struct blockbuffers : dynarray<dynarray<char> *>
{
    ~blockbuffers()
    {
        for(int i = 0; i < length; i++) delete data[i];
    }
};
blockbuffers blocklevels;

dynarray<ident *> argaliases; // arg1, arg2, ...

struct sleepentry
{
    int dueat;
    char *script;
    bool maponly;
};
dynarray<sleepentry> sleeps;
int sleepclock = 0; // the game clock of the last runsleeps

// characters that end a plain word ('/' is handled apart); built at compile time
struct wordends
{
    bool ends[256];
    constexpr wordends() : ends()
    {
        ends[0] = ends[(unsigned char)';'] = ends[(unsigned char)' '] = ends[(unsigned char)'\t'] = true;
        ends[(unsigned char)'\r'] = ends[(unsigned char)'\n'] = ends[(unsigned char)'/'] = true;
    }
};
constexpr wordends plainends;
}

void setscripttext(scripttext &w, const char *text, int len)
{
    w.s = copytext(text, len, w.size);
}

void setemptytext(scripttext &w)
{
    w.s = newtext(1, w.size);
    w.s[0] = '\0';
}

int formatscriptint(char *buf, int n)
{
    static const char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                "8081828384858687888990919293949596979899";
    unsigned int u = n < 0 ? 0u - (unsigned int)n : (unsigned int)n;
    int digits = u < 10 ? 1 : u < 100 ? 2 : u < 1000 ? 3 : u < 10000 ? 4 : u < 100000 ? 5 : u < 1000000 ? 6 :
                 u < 10000000 ? 7 : u < 100000000 ? 8 : u < 1000000000 ? 9 : 10;
    int len = digits + (n < 0);
    char *p = buf + len;
    *p = '\0';
    // two digits at a time from the end
    for(; u >= 100; u /= 100)
    {
        p -= 2;
        memcpy(p, pairs + 2 * (u % 100), 2);
    }
    if(u >= 10) memcpy(p - 2, pairs + 2 * u, 2);
    else p[-1] = char('0' + u);
    if(n < 0) buf[0] = '-';
    return len;
}

bool (*scriptabortpoll)() = nullptr;
int maplooplimit = 100000000;

// ---- levels -------------------------------------------------------------------

dynarray<char> &scriptlevelbuffer(int level)
{
    while(blocklevels.length <= level) blocklevels.append(nullptr);
    if(!blocklevels[level]) blocklevels[level] = new dynarray<char>;
    dynarray<char> &b = *blocklevels[level];
    b.shrink(0);
    return b;
}

void leavescriptblocklevel(int level)
{
    dynarray<char> *&b = blocklevels[level];
    if(level >= keptlevels || b->capacity > keptlevelbytes)
    {
        delete b;
        b = nullptr;
    }
    scriptblockdepth--;
}

namespace
{
// the runaway stops: every run up to the top-level statement returns
void abandonstatement() { scriptunwinding = true; }
}

bool enterfirstortoodeep(const char *kind, const char *name)
{
    if(scriptdepth >= maxscriptdepth)
    {
        if(!scriptunwinding) consoleprint(lineerror, "%s recursion too deep: %.40s", kind, name);
        abandonstatement();
        return false;
    }
    if(!scriptdepth++) looppasses = maplooppasses = 0;
    return true;
}

// appends n bytes to a block unless that takes it past the text limit
bool appendbounded(dynarray<char> &b, const char *text, size_t n)
{
    if(!scripttextfits(size_t(b.length) + n)) return false;
    b.appendn(text, int(n));
    return true;
}

void missingclose(char close)
{
    consoleprint(lineerror, "missing \"%c\"", close);
}

// ---- the interpreter ------------------------------------------------------------

scriptwordkind nextscriptword(const char *&p, const char *&start, int &len)
{
    for(;;)
    {
        while(*p == ' ' || *p == '\t' || *p == '\r') p++;
        start = p;
        switch(*p)
        {
            case '"':
                start = ++p;
                p += strcspn(p, "\"\r\n");
                len = int(p - start);
                if(*p == '"') p++;
                return wordquoted;
            case '(': return wordparen;
            case '[': return wordbracket;
            case '/':
                if(p[1] == '/')
                {
                    p += strcspn(p, "\n");
                    continue;
                }
                break;
        }
        for(;;)
        {
            unsigned char c = (unsigned char)*p;
            if(!plainends.ends[c])
            {
                p++;
                continue;
            }
            if(c != '/' || p[1] == '/') break;
            // a lone '/' takes the next character with it, but never the end
            p += p[1] ? 2 : 1;
        }
        len = int(p - start);
        return len ? wordplain : wordend;
    }
}

namespace
{
void runstatements(const char *p, scripttext &res);
bool readblock(const char *&p, char close, scripttext &w);

// runs the text from its parsed form when one is kept, else reads it as it runs
void runtext(const char *p, scripttext &res, heldform *held = nullptr)
{
    if(scriptdepth < 2 || !runparsed(p, res, held)) runstatements(p, res);
}

// a run inside another (or the top-level one), counted into the depth
void runnested(const char *p, scripttext &res, const char *kind, const char *name, heldform *held = nullptr)
{
    res = scripttext();
    if(!enterscriptlevel(kind, name)) return;
    runtext(p, res, held);
    leavescriptlevel();
}

// the interpreter's "@": the block run or the alias body copied in now
struct runexpander
{
    static constexpr bool unwinds = true;
    void expandblock(const char *&p, dynarray<char> &b)
    {
        scripttext r;
        if(readblock(p, ')', r))
        {
            appendbounded(b, r.s, strlen(r.s));
            r.release();
        }
    }
    void expandname(const char *start, int len, dynarray<char> &b)
    {
        char local[64];
        scripttext big;
        char *name = local;
        if(len < (int)sizeof(local))
        {
            memcpy(local, start, len);
            local[len] = '\0';
        }
        else
        {
            setscripttext(big, start, len);
            name = big.s;
        }
        ident *id = findident(name);
        if(id && id->kind == kindalias) appendbounded(b, id->body, strlen(id->body));
        big.release();
    }
};

// the cursor stands on the opening character
bool readblock(const char *&p, char close, scripttext &w)
{
    int level = scriptblockdepth++;
    dynarray<char> &b = scriptlevelbuffer(level);
    runexpander expander;
    blockscan scan = scanblock(p, close, b, expander);
    if(scan == blockclosed)
    {
        b.append('\0');
        if(close == ')')
        {
            runnested(b.data, w, "block", b.data);
            if(!w.s) setemptytext(w);
        }
        else setscripttext(w, b.data, b.length - 1);
    }
    else if(scan == blockmissing) missingclose(close);
    leavescriptblocklevel(level);
    return scan == blockclosed;
}
}

bool identtext(const ident *id, scripttext &v)
{
    char buf[64];
    if(id) switch(id->kind)
    {
        case kindint: setscripttext(v, buf, formatscriptint(buf, *id->intstorage)); return true;
        case kindfloat: setscripttext(v, buf, snprintf(buf, sizeof(buf), "%f", *id->floatstorage)); return true;
        case kindstring: setscripttext(v, *id->stringstorage, (int)strlen(*id->stringstorage)); return true;
        case kindalias: setscripttext(v, id->body, (int)strlen(id->body)); return true;
    }
    return false;
}

namespace
{
// a word beginning with '$': the value of the identifier it names
void lookupvalue(scripttext &w)
{
    const char *name = w.s + 1;
    scripttext v;
    if(!identtext(findident(name), v))
    {
        consoleprint(lineerror, "unknown alias lookup: %s", name);
        return;
    }
    w.release();
    w = v;
}

// one word, or false at the end of the statement
bool readword(const char *&p, scripttext &w)
{
    const char *start;
    int len;
    switch(nextscriptword(p, start, len))
    {
        case wordend: return false;
        case wordparen: return readblock(p, ')', w);
        case wordbracket: return readblock(p, ']', w);
        case wordquoted: setscripttext(w, start, len); return true;
        case wordplain:
            setscripttext(w, start, len);
            if(*start == '$') lookupvalue(w);
            return true;
    }
    return false;
}

// the joined argument words of a C command; false (and an empty text) when
// the joined text would be too long
bool joinowned(char **words, int count, bool withblanks, scripttext &out)
{
    size_t len = 0;
    for(int i = 0; i < count; i++) len += strlen(words[i]) + (withblanks && i ? 1 : 0);
    if(!scripttextfits(len))
    {
        setemptytext(out);
        return false;
    }
    out.s = newtext(int(len) + 1, out.size);
    char *d = out.s;
    for(int i = 0; i < count; i++)
    {
        if(withblanks && i) *d++ = ' ';
        int n = (int)strlen(words[i]);
        memcpy(d, words[i], n);
        d += n;
    }
    *d = '\0';
    return true;
}
}

void callhandler(ident &id, void **slots, scripttext &res)
{
    id.caller(id.handler, slots);
    if(!scriptresult) return;
    res.s = scriptresult;
    res.size = scriptresult == knownresult ? knownresultsize : (int)strlen(scriptresult) + 1;
    scriptresult = knownresult = nullptr;
}

namespace
{

void callcommand(ident &id, char **words, int count, scripttext &res)
{
    // a handler with more parameters than its signature fills gets nulls
    void *slots[maxscriptslots] = {};
    int ints[maxscriptslots];
    float floats[maxscriptslots];
    int n = 0, next = 1, argcount = count - 1;
    scripttext joined;
    static char emptyword[1] = "";
    if(id.kind == kindbound) slots[n++] = id.boundobject;
    for(const char *s = id.signature; *s; s++)
    {
        if(n + (*s == 'V' ? 2 : 1) > maxscriptslots && strchr("sifDCV", *s))
        {
            fatalerror("builtin declared with too many args (use V?)");
            return;
        }
        switch(*s)
        {
            case 's': slots[n++] = next < count ? words[next++] : emptyword; break;
            case 'i':
                ints[n] = next < count ? parseint(words[next++]) : 0;
                slots[n] = &ints[n];
                n++;
                break;
            case 'f':
                floats[n] = next < count ? parsefloat(words[next++]) : 0;
                slots[n] = &floats[n];
                n++;
                break;
            case 'D':
                ints[n] = keyreleasehook && keyreleasehook(id.label) ? 1 : 0;
                slots[n] = &ints[n];
                n++;
                break;
            case 'C':
                if(!joined.s && !joinowned(words + 1, argcount, true, joined))
                {
                    joined.release();
                    return;
                }
                slots[n++] = joined.s;
                break;
            case 'V':
                slots[n++] = words + 1;
                slots[n++] = &argcount;
                break;
            default: fatalerror("builtin declared with illegal type"); return;
        }
    }
    callhandler(id, slots, res);
    joined.release();
}

int argaliasesgeneration = 0;

ident &argalias(int i)
{
    if(argaliasesgeneration != identsreplaced)
    {
        for(int j = 0; j < argaliases.length; j++)
            if(findident(argaliases[j]->label) != argaliases[j]) argaliases[j] = findoraddalias(argaliases[j]->label);
        argaliasesgeneration = identsreplaced;
    }
    while(argaliases.length < i)
    {
        char name[16];
        snprintf(name, sizeof(name), "arg%d", argaliases.length + 1);
        argaliases.append(findoraddalias(name));
    }
    return *argaliases[i - 1];
}

void callalias(ident &id, char **words, int *sizes, int count, scripttext &res)
{
    if(!enterscriptlevel("alias", id.label)) return;
    for(int i = 1; i < count; i++)
    {
        ident &a = argalias(i);
        if(a.kind != kindalias) continue;
        int size;
        char *text = takeword(words, sizes, i, size);
        pushaliastext(a, text, size);
    }
    numargs = count - 1;
    bool oldoverride = overridemode;
    if(id.overridden()) overridemode = true;
    char *oldrunning = id.runningbody;
    id.runningbody = id.body;
    runtext(id.body, res);
    leavescriptlevel();
    // redefined while it ran: the old text was kept alive for this run
    if(id.runningbody != id.body && id.runningbody != oldrunning) freetext(id.runningbody);
    id.runningbody = oldrunning;
    overridemode = oldoverride;
    for(int i = 1; i < count; i++) popaliastext(argalias(i));
}

bool isnumber(const char *s)
{
    if(isdigit((unsigned char)s[0])) return true;
    return (s[0] == '+' || s[0] == '-' || s[0] == '.') && isdigit((unsigned char)s[1]);
}

void assignint(ident &id, const char *value)
{
    if(id.readonly())
    {
        consoleprint(lineerror, "variable %s is read-only", id.label);
        return;
    }
    if(!beginoverride(id)) return;
    int v = parseint(value);
    if(v < id.rangemin || v > id.rangemax)
    {
        consoleprint(lineerror, "valid range for %s is %d..%d", id.label, id.rangemin, id.rangemax);
        v = v < id.rangemin ? id.rangemin : id.rangemax;
    }
    *id.intstorage = v;
    id.onchange();
}

void assignstring(ident &id, char **words, int *sizes)
{
    if(!beginoverride(id)) return;
    char *old = *id.stringstorage;
    if(!id.overridden() || old != id.savedvalue.s) freetext(old);
    // the word becomes the value: the variable owns a plain array
    int size;
    *id.stringstorage = takeword(words, sizes, 1, size);
    id.onchange();
}

void showvariable(ident &id, const char *typed)
{
    switch(id.kind)
    {
        case kindint: consoleinfo("%s = %d", typed, *id.intstorage); break;
        case kindfloat: consoleinfo("%s = %f", typed, *id.floatstorage); break;
        case kindstring:
            consoleinfo(strchr(*id.stringstorage, '"') ? "%s = [%s]" : "%s = \"%s\"", typed, *id.stringstorage);
            break;
    }
}
}

void executestatement(char **words, int *sizes, int count, scripttext &res, identref *firstref)
{
    const char *first = words[0];
    ident *id = nullptr;
    if(count > 1 && words[1][0] == '=' && !words[1][1])
    {
        assignwords(words, sizes, count, firstref ? firstref->resolve(first) : findident(first));
        return;
    }
    if(firstref) id = firstref->resolve(first);
    else id = findident(first);
    if(!id)
    {
        if(!isnumber(first)) consoleprint(lineerror, "unknown command: %s", first);
        res.s = takeword(words, sizes, 0, res.size);
        return;
    }
    switch(id->kind)
    {
        case kindint:
            if(count < 2) showvariable(*id, first);
            else assignint(*id, words[1]);
            break;
        case kindfloat:
            if(count < 2) showvariable(*id, first);
            else if(beginoverride(*id))
            {
                *id->floatstorage = parsefloat(words[1]);
                id->onchange();
            }
            break;
        case kindstring:
            if(count < 2) showvariable(*id, first);
            else assignstring(*id, words, sizes);
            break;
        case kindcommand:
        case kindbound: callcommand(*id, words, count, res); break;
        case kindalias: callalias(*id, words, sizes, count, res); break;
    }
}

namespace
{
void runstatements(const char *p, scripttext &res)
{
    res = scripttext();
    for(;;)
    {
        if(scriptunwinding) return;
        char *words[maxscriptwords];
        int sizes[maxscriptwords];
        int count = 0;
        scripttext w;
        while(count < maxscriptwords && readword(p, w))
        {
            words[count] = w.s;
            sizes[count] = w.size;
            count++;
            w = scripttext();
        }
        p += strcspn(p, ";\n");
        bool ended = !*p;
        if(!ended) p++;
        if(count && words[0][0] && !scriptunwinding)
        {
            res.release();
            executestatement(words, sizes, count, res, nullptr);
        }
        for(int i = 0; i < count; i++) freetext(words[i], sizes[i]);
        // what a runaway abandoned ends with its top-level statement
        if(scriptdepth == 1) scriptunwinding = false;
        if(ended) return;
    }
}
}

// ---- entry points -------------------------------------------------------------

char *runscript(const char *text)
{
    scripttext res;
    runnested(text, res, "script", text);
    return res.s;
}

int runscriptint(const char *text)
{
    scripttext res;
    runnested(text, res, "script", text);
    int n = res.s ? parseint(res.s) : 0;
    res.release();
    return n;
}

char *runscriptsized(const char *text, int &size)
{
    return runscriptheld(text, size, nullptr);
}

char *runscriptheld(const char *text, int &size, heldform *held)
{
    scripttext res;
    runnested(text, res, "script", text, held);
    size = res.size;
    return res.s;
}

bool runscriptfile(const char *name)
{
    fixedstring path;
    copyfixed(path, name);
    normalisepath(path);
    char *text = readwholefile(path, nullptr);
    if(!text) return false;
    scripttext res;
    runnested(text, res, "exec", path);
    res.release();
    delete[] text;
    return true;
}

void exec(const char *name)
{
    // a script names files as any other read does: below the data folders
    if(!issafename(name) || !runscriptfile(name)) consoleprint(lineerror, "could not read \"%s\"", name);
}

bool scripttextfits(size_t length)
{
    if(length <= maxscripttext) return true;
    if(!scriptunwinding) consoleprint(lineerror, "script text too long (%zu bytes)", length);
    abandonstatement();
    return false;
}

bool scriptloopstep()
{
    if(scriptunwinding) return false;
    if(++looppasses % 1000000 == 0 && scriptabortpoll && scriptabortpoll())
    {
        consoleprint(lineerror, "script loop aborted");
        abandonstatement();
        return false;
    }
    if((overridemode || mapsleeprunning) && ++maplooppasses > maplooplimit)
    {
        consoleprint(lineerror, "script loop limit reached");
        abandonstatement();
        return false;
    }
    return true;
}

void handresult(char *text, int size)
{
    if(scriptresult) freetext(scriptresult, scriptresult == knownresult ? knownresultsize : (int)strlen(scriptresult) + 1);
    scriptresult = knownresult = text;
    knownresultsize = size;
}

void result(const char *text)
{
    int size;
    char *copy = copytext(text, size);
    handresult(copy, size);
}

void returnint(int n)
{
    int size;
    char *text = newtext(12, size);
    formatscriptint(text, n);
    handresult(text, size);
}

char *joinwords(char **words, int count, bool withblanks)
{
    scripttext out;
    joinowned(words, count, withblanks, out);
    return out.s;
}

// ---- delayed scripts --------------------------------------------------------

void addsleep(int ms, const char *script)
{
    int size;
    sleepentry &e = sleeps.appendnew();
    e.dueat = ms + sleepclock;
    e.script = copytext(script, size);
    e.maponly = overridemode;
}

namespace
{
void removesleep(int i)
{
    for(int j = i + 1; j < sleeps.length; j++) sleeps[j - 1] = sleeps[j];
    sleeps.shrink(sleeps.length - 1);
}
}

void runsleeps(int now)
{
    sleepclock = now;
    for(int i = 0; i < sleeps.length;)
    {
        sleepentry &e = sleeps[i];
        if(!e.dueat || e.dueat >= now)
        {
            i++;
            continue;
        }
        char *script = e.script;
        bool maponly = e.maponly;
        removesleep(i);
        // a map's delayed script is held to the map's loop limit
        bool outer = mapsleeprunning;
        mapsleeprunning = maponly;
        runscriptint(script);
        mapsleeprunning = outer;
        freetext(script);
    }
}

int dropsleeps(bool maponly)
{
    int kept = 0;
    for(int i = 0; i < sleeps.length; i++)
    {
        if(!maponly || sleeps[i].maponly) freetext(sleeps[i].script);
        else sleeps[kept++] = sleeps[i];
    }
    sleeps.shrink(kept);
    return kept;
}

void clearsleep(int maponly)
{
    dropsleeps(maponly || overridemode);
}

int pendingsleeps()
{
    return sleeps.length;
}
