// The executor: statements, words, blocks, expansion and calls.  Every text it
// owns is a recycled buffer of known size, and block buffers are kept for the
// first nesting levels, so a warm script loop allocates nothing.  Every run
// inside another (alias, exec, parenthesis, a command's block) is one level
// of a single bounded depth, and text the script builds is bounded in size.
#include "engine/core/script.h"
#include "engine/core/console.h"
#include "util/containers.h"
#include "util/text.h"
#include "util/files.h"
#include "util/numbers.h"
#include <cctype>
#include <cstdio>

char *scriptresult = nullptr;
const char *(*keyreleasehook)(const char *script) = nullptr;

namespace
{
enum { maxwords = 25, maxslots = 8 };

// size of scriptresult when result/returnint made it; other setters get strlen
char *knownresult = nullptr;
int knownresultsize = 0;

int scriptdepth = 0;
bool unwinding = false; // the running top-level statement is being abandoned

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
int blockdepth = 0;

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

// a text owned by the executor
struct owned
{
    char *s = nullptr;
    int size = 0;
    void release()
    {
        freetext(s, size);
        s = nullptr;
        size = 0;
    }
};

void settext(owned &w, const char *text, int len)
{
    w.s = copytext(text, len, w.size);
}

void setempty(owned &w)
{
    w.s = newtext(1, w.size);
    w.s[0] = '\0';
}
}

int formatscriptint(char *buf, int n)
{
    char digits[12];
    unsigned int u = n < 0 ? 0u - (unsigned int)n : (unsigned int)n;
    int len = 0;
    do
    {
        digits[len++] = char('0' + u % 10);
        u /= 10;
    } while(u);
    int out = 0;
    if(n < 0) buf[out++] = '-';
    while(len) buf[out++] = digits[--len];
    buf[out] = '\0';
    return out;
}

bool (*scriptabortpoll)() = nullptr;
int maplooplimit = 100000000;

namespace
{
dynarray<char> &levelbuffer(int level)
{
    while(blocklevels.length <= level) blocklevels.append(nullptr);
    if(!blocklevels[level]) blocklevels[level] = new dynarray<char>;
    dynarray<char> &b = *blocklevels[level];
    b.shrink(0);
    return b;
}

void leaveblocklevel(int level)
{
    dynarray<char> *&b = blocklevels[level];
    if(level >= keptlevels || b->capacity > keptlevelbytes)
    {
        delete b;
        b = nullptr;
    }
    blockdepth--;
}

// the runaway stops: every run up to the top-level statement returns
void abandonstatement() { unwinding = true; }

bool enterlevel(const char *kind, const char *name)
{
    if(scriptdepth >= maxscriptdepth)
    {
        if(!unwinding) consoleprint(lineerror, "%s recursion too deep: %.40s", kind, name);
        abandonstatement();
        return false;
    }
    if(!scriptdepth++) looppasses = maplooppasses = 0;
    return true;
}

void leavelevel()
{
    if(!--scriptdepth) unwinding = false;
}

void runstatements(const char *p, owned &res);
bool readblock(const char *&p, char close, owned &w);

// a run inside another (or the top-level one), counted into the depth
void runnested(const char *p, owned &res, const char *kind, const char *name)
{
    res = owned();
    if(!enterlevel(kind, name)) return;
    runstatements(p, res);
    leavelevel();
}

// appends n bytes to a block unless that takes it past the text limit
bool appendbounded(dynarray<char> &b, const char *text, size_t n)
{
    if(!scripttextfits(size_t(b.length) + n)) return false;
    b.appendn(text, int(n));
    return true;
}

// "@" substitution inside a [] block at bracket depth `depth`
void expandat(const char *&p, int depth, dynarray<char> &b)
{
    int n = 0;
    while(*p == '@')
    {
        n++;
        p++;
    }
    if(n < depth)
    {
        // left for the inner block, which expands it when read itself
        while(n--) b.append('@');
        return;
    }
    if(*p == '(')
    {
        owned r;
        if(readblock(p, ')', r))
        {
            appendbounded(b, r.s, strlen(r.s));
            r.release();
        }
        return;
    }
    const char *start = p;
    while(isalnum((unsigned char)*p) || *p == '_') p++;
    int len = int(p - start);
    if(!len) return;
    char local[64];
    owned big;
    char *name = local;
    if(len < (int)sizeof(local))
    {
        memcpy(local, start, len);
        local[len] = '\0';
    }
    else
    {
        settext(big, start, len);
        name = big.s;
    }
    ident *id = findident(name);
    if(id && id->kind == kindalias) appendbounded(b, id->body, strlen(id->body));
    big.release();
}

// the cursor stands on the opening character
bool readblock(const char *&p, char close, owned &w)
{
    char open = *p++;
    int level = blockdepth++;
    dynarray<char> &b = levelbuffer(level);
    int depth = 1;
    for(;;)
    {
        char c = *p;
        if(!c || unwinding)
        {
            if(!c) consoleprint(lineerror, "missing \"%c\"", close);
            leaveblocklevel(level);
            return false;
        }
        if(c == '\r')
        {
            p++;
            continue;
        }
        if(c == '@' && close == ']')
        {
            expandat(p, depth, b);
            continue;
        }
        if(c == '"')
        {
            const char *start = p++;
            p += strcspn(p, "\"\r\n");
            if(*p == '"') p++;
            b.appendn(start, int(p - start));
            continue;
        }
        if(c == '/' && p[1] == '/')
        {
            p += strcspn(p, "\n");
            continue;
        }
        if(c == open) depth++;
        else if(c == close && !--depth)
        {
            p++;
            break;
        }
        b.append(c);
        p++;
    }
    b.append('\0');
    if(close == ')')
    {
        runnested(b.data, w, "block", b.data);
        if(!w.s) setempty(w);
    }
    else settext(w, b.data, b.length - 1);
    leaveblocklevel(level);
    return true;
}

// a word beginning with '$': the value of the identifier it names
void lookupvalue(owned &w)
{
    const char *name = w.s + 1;
    ident *id = findident(name);
    owned v;
    char buf[64];
    if(id) switch(id->kind)
    {
        case kindint: settext(v, buf, formatscriptint(buf, *id->intstorage)); break;
        case kindfloat: settext(v, buf, snprintf(buf, sizeof(buf), "%f", *id->floatstorage)); break;
        case kindstring: settext(v, *id->stringstorage, (int)strlen(*id->stringstorage)); break;
        case kindalias: settext(v, id->body, (int)strlen(id->body)); break;
    }
    if(!v.s)
    {
        consoleprint(lineerror, "unknown alias lookup: %s", name);
        return;
    }
    w.release();
    w = v;
}

// one word, or false at the end of the statement
bool readword(const char *&p, owned &w)
{
    for(;;)
    {
        while(*p == ' ' || *p == '\t' || *p == '\r') p++;
        const char *start = p;
        switch(*p)
        {
            case '"':
                start = ++p;
                p += strcspn(p, "\"\r\n");
                settext(w, start, int(p - start));
                if(*p == '"') p++;
                return true;
            case '(': return readblock(p, ')', w);
            case '[': return readblock(p, ']', w);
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
        if(p == start) return false;
        settext(w, start, int(p - start));
        if(*start == '$') lookupvalue(w);
        return true;
    }
}

// the joined argument words of a C command; false (and an empty text) when
// the joined text would be too long
bool joinowned(char **words, int count, bool withblanks, owned &out)
{
    size_t len = 0;
    for(int i = 0; i < count; i++) len += strlen(words[i]) + (withblanks && i ? 1 : 0);
    if(!scripttextfits(len))
    {
        setempty(out);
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

void takeresult(owned &res)
{
    if(!scriptresult) return;
    res.s = scriptresult;
    res.size = scriptresult == knownresult ? knownresultsize : (int)strlen(scriptresult) + 1;
    scriptresult = knownresult = nullptr;
}

void callcommand(ident &id, char **words, int count, owned &res)
{
    // a handler with more parameters than its signature fills gets nulls
    void *slots[maxslots] = {};
    int ints[maxslots];
    float floats[maxslots];
    int n = 0, next = 1, argcount = count - 1;
    owned joined;
    static char emptyword[1] = "";
    if(id.kind == kindbound) slots[n++] = id.boundobject;
    for(const char *s = id.signature; *s; s++)
    {
        if(n + (*s == 'V' ? 2 : 1) > maxslots && strchr("sifDCV", *s))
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
    id.caller(id.handler, slots);
    joined.release();
    takeresult(res);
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

void callalias(ident &id, char **words, int *sizes, int count, owned &res)
{
    if(!enterlevel("alias", id.label)) return;
    for(int i = 1; i < count; i++)
    {
        ident &a = argalias(i);
        if(a.kind != kindalias) continue;
        pushaliastext(a, words[i], sizes[i]);
        words[i] = nullptr;
    }
    numargs = count - 1;
    bool oldoverride = overridemode;
    if(id.overridden()) overridemode = true;
    char *oldrunning = id.runningbody;
    id.runningbody = id.body;
    runstatements(id.body, res);
    leavelevel();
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

void assignstring(ident &id, char *&value)
{
    if(!beginoverride(id)) return;
    char *old = *id.stringstorage;
    if(!id.overridden() || old != id.savedvalue.s) freetext(old);
    // the word becomes the value: the variable owns a plain array
    *id.stringstorage = value;
    value = nullptr;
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

void execute(char **words, int *sizes, int count, owned &res)
{
    const char *first = words[0];
    if(count > 1 && words[1][0] == '=' && !words[1][1])
    {
        if(count > 2)
        {
            definealiastext(first, words[2], sizes[2]);
            words[2] = nullptr;
        }
        else
        {
            owned e;
            setempty(e);
            definealiastext(first, e.s, e.size);
        }
        return;
    }
    ident *id = findident(first);
    if(!id)
    {
        if(!isnumber(first)) consoleprint(lineerror, "unknown command: %s", first);
        res.s = words[0];
        res.size = sizes[0];
        words[0] = nullptr;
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
            else assignstring(*id, words[1]);
            break;
        case kindcommand:
        case kindbound: callcommand(*id, words, count, res); break;
        case kindalias: callalias(*id, words, sizes, count, res); break;
    }
}

void runstatements(const char *p, owned &res)
{
    res = owned();
    for(;;)
    {
        if(unwinding) return;
        char *words[maxwords];
        int sizes[maxwords];
        int count = 0;
        owned w;
        while(count < maxwords && readword(p, w))
        {
            words[count] = w.s;
            sizes[count] = w.size;
            count++;
            w = owned();
        }
        p += strcspn(p, ";\n");
        bool ended = !*p;
        if(!ended) p++;
        if(count && words[0][0] && !unwinding)
        {
            res.release();
            execute(words, sizes, count, res);
        }
        for(int i = 0; i < count; i++) freetext(words[i], sizes[i]);
        // what a runaway abandoned ends with its top-level statement
        if(scriptdepth == 1) unwinding = false;
        if(ended) return;
    }
}
}

// ---- entry points -------------------------------------------------------------

char *runscript(const char *text)
{
    owned res;
    runnested(text, res, "script", text);
    return res.s;
}

int runscriptint(const char *text)
{
    owned res;
    runnested(text, res, "script", text);
    int n = res.s ? parseint(res.s) : 0;
    res.release();
    return n;
}

char *runscriptsized(const char *text, int &size)
{
    owned res;
    runnested(text, res, "script", text);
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
    owned res;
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
    if(!unwinding) consoleprint(lineerror, "script text too long (%zu bytes)", length);
    abandonstatement();
    return false;
}

bool scriptloopstep()
{
    if(unwinding) return false;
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
    char buf[16];
    int size;
    char *copy = copytext(buf, formatscriptint(buf, n), size);
    handresult(copy, size);
}

char *joinwords(char **words, int count, bool withblanks)
{
    owned out;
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
