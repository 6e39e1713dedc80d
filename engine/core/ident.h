// Script identifiers: every setting and action is an ident in the one table
// keyed by name.  Units register their variables and commands from static
// initialisers with the registrars or the macros at the end of this file.
#pragma once
#include <climits>
#include <cstring>
#include <utility>
#include "util/containers.h"

enum identkind
{
    kindint = 0,     // integer variable bound to an int of the program
    kindfloat = 1,   // float variable
    kindstring = 2,  // string variable (the char* storage owns its text)
    kindcommand = 3, // command: handler called with arguments by signature
    kindbound = 4,   // command whose handler gets boundobject first
    kindalias = 5    // named script text
};

enum
{
    bitpersistent = 1 << 0,  // written by writecfg; refuses overriding
    bitoverrideonly = 1 << 1 // every assignment counts as an override
};

enum { notoverridden = INT_MAX };

// Handlers and change hooks are stored untyped.  A command handler goes back
// to its own type only in its caller, made at registration from the handler's
// parameters: the executor hands every caller the same array of slot pointers
// (bound object first, then one or two per signature letter).
typedef void (*identfn)();
typedef void (*commandcaller)(identfn handler, void **slots);

template<class R, class... A> struct typedcommand
{
    template<size_t... I> static void callwith(identfn handler, void **slots, std::index_sequence<I...>)
    {
        reinterpret_cast<R (*)(A...)>(handler)(static_cast<A>(slots[I])...);
    }
    static void call(identfn handler, void **slots)
    {
        callwith(handler, slots, std::index_sequence_for<A...>());
    }
};
// the executor has eight slots
template<class R, class... A> inline commandcaller callerfor(R (*)(A...))
{
    static_assert(sizeof...(A) <= 8, "a command takes at most eight slots");
    return typedcommand<R, A...>::call;
}

// One pushed alias body (push, alias arguments).
struct stackedvalue
{
    char *text; // owned
    int size;   // bytes known to be allocated for text
    stackedvalue *next;
};

// Storage of a variable's default or saved value.
union identvalue
{
    int i;
    float f;
    char *s;
};

struct ident
{
    int kind = kindalias;
    const char *label = nullptr;
    int rangemin = 0, rangemax = 0;
    int overridestate = notoverridden;
    union
    {
        identfn handler = nullptr;  // variables: change hook; commands: handler
        stackedvalue *valuestack;   // aliases: pushed bodies
    };
    union
    {
        const char *signature = nullptr; // commands
        char *body;                      // aliases: current body (owned)
        identvalue initialvalue;         // variables: registered default
    };
    union
    {
        void *boundobject = nullptr; // kindbound commands
        char *runningbody;           // aliases: body being executed or null
        identvalue savedvalue;       // variables: value before the first override
    };
    union
    {
        void *valueptr = nullptr;
        int *intstorage;
        float *floatstorage;
        char **stringstorage;
    };
    commandcaller caller = nullptr; // commands: calls handler with its own types
    int flagbits = 0;
    int bodysize = 0;        // aliases: bytes known to be allocated for body
    bool tableowned = false; // allocated by a registrar, freed by the table

    ident() {}
    // a command record, for classes derived from ident (cmd_...); a bound
    // command's handler takes the object as its first parameter
    template<class R, class... A>
    ident(int kind, const char *name, R (*handler)(A...), const char *signature, void *bound = nullptr)
        : kind(kind), label(name), overridestate(0), caller(callerfor(handler))
    {
        this->handler = reinterpret_cast<identfn>(handler);
        this->signature = signature;
        this->boundobject = bound;
    }
    // an integer variable record for classes that keep the value themselves
    // (var_...); the class stores the default into its value
    ident(const char *name, int minv, int def, int maxv, int *storage, identfn hook, int flags)
        : kind(kindint), label(name), rangemin(minv), rangemax(maxv)
    {
        handler = hook;
        initialvalue.i = def;
        intstorage = storage;
        flagbits = flags;
    }
    virtual ~ident() {}
    // called after a variable got a new value
    virtual void onchange()
    {
        if(handler) handler();
    }

    bool isvariable() const { return kind <= kindstring; }
    bool overridden() const { return overridestate != notoverridden; }
    bool readonly() const { return rangemax < rangemin; }
};

// Owned texts of the script language are plain new[] char arrays, so delete[]
// is always right for them; releasing them through freetext instead recycles
// them by size, which keeps the executor free of allocations once warm.  size
// is a number of bytes known to be allocated (at least strlen + 1).
//
// The free buffers by size class: class c holds buffers of at least 1 << c
// bytes, chained through their first bytes.  Plain data, so it works from
// static initialisers before anything was constructed.  The executor takes
// and gives back a few texts per statement, so the common ways are inline.
enum { mintextclass = 4, maxtextclass = 20, maxpooledbytes = 4 << 20 };
struct textpool
{
    char *heads[maxtextclass + 1];
    long cachedbytes;
};
extern textpool freetexts;
char *newheaptext(int need, int &size); // newtext when the pool has none

inline char *newtext(int need, int &size)
{
    int c = need > 1 ? 32 - __builtin_clz(unsigned(need - 1)) : 0;
    if(c < mintextclass) c = mintextclass;
    char *p = c <= maxtextclass ? freetexts.heads[c] : nullptr;
    if(!p) return newheaptext(need, size);
    memcpy(&freetexts.heads[c], p, sizeof(char *));
    freetexts.cachedbytes -= 1L << c;
    size = 1 << c;
    return p;
}
inline char *copytext(const char *text, int len, int &size)
{
    char *p = newtext(len + 1, size);
    memcpy(p, text, len);
    p[len] = '\0';
    return p;
}
inline char *copytext(const char *text, int &size)
{
    return copytext(text, (int)strlen(text), size);
}
inline void freetext(char *text, int size)
{
    if(!text) return;
    // the largest class whose size the buffer surely has
    int c = size > 0 ? 31 - __builtin_clz(unsigned(size)) : 0;
    if(c < mintextclass || c > maxtextclass || freetexts.cachedbytes + (1L << c) > maxpooledbytes)
    {
        delete[] text;
        return;
    }
    memcpy(text, &freetexts.heads[c], sizeof(char *));
    freetexts.heads[c] = text;
    freetexts.cachedbytes += 1L << c;
}
inline void freetext(char *text)
{
    if(text) freetext(text, (int)strlen(text) + 1);
}

// Global state of the script language.
extern bool overridemode; // assignments are overrides (map scripts)
extern bool persistmode;  // new aliases are persistent
extern int numargs;       // argument count of the latest alias call
extern int identsreplaced; // counts registrations that replaced a record
extern int identchanges;   // counts every entry made or replaced, and the table's clearing

// Registration (safe from static initialisers: the table is made on first use).
// Names must stay valid for the whole run (string literals).  Registering a name
// again replaces the entry's record in place: it keeps its place in the table.
int registerintvar(const char *name, int minv, int def, int maxv, int *storage, identfn hook, int flags);
float registerfloatvar(const char *name, float def, float *storage, identfn hook, int flags);
char *registerstringvar(const char *name, const char *def, char **storage, identfn hook, int flags);
bool registercommand(const char *name, identfn handler, commandcaller caller, const char *signature);
template<class R, class... A> inline bool registercommand(const char *name, R (*handler)(A...), const char *signature)
{
    return registercommand(name, reinterpret_cast<identfn>(handler), callerfor(handler), signature);
}
// The table keeps a pointer to the record itself (no copy), so it must live for
// the whole run: a static object or a member of one that never goes away.
void registerident(const char *name, ident *record);

// Lookups by name; a missing name behaves like a wrong kind.
ident *findident(const char *name);
bool identknown(const char *name);
const char *aliasvalue(const char *name);
int getintvar(const char *name);
int getintvarmin(const char *name);
int getintvarmax(const char *name);
void setintvar(const char *name, int value, bool notify);
void setfloatvar(const char *name, float value, bool notify);
void setstringvar(const char *name, const char *text, bool notify);
void notifyvar(const char *name);

// The table itself: 1024 buckets keyed by name, each value a pointer to the
// registered record.  Made on first use, so it exists before any static
// registration runs.
hashmap<const char *, ident *> &identtable();

// Every identifier in table order (bucket 0..1023, each chain newest first),
// the order of the saved configuration.  The body must not register or remove.
void enumerateidents(void (*fn)(ident &id, void *context), void *context);
template<class F> inline void forallidents(F f)
{
    enumerateidents([](ident &id, void *context) { (*static_cast<F *>(context))(id); }, &f);
}
int identcount();

// Aliases.
void definealias(const char *name, char *body); // takes ownership of body
ident *findoraddalias(const char *name);
void pushalias(const char *name, const char *value);
void popalias(const char *name);
// The same on records, with texts whose allocated size is known (the executor).
void definealiastext(const char *name, char *body, int bodysize);
// definealiastext with the name's record already looked up (null: none)
void definealiasin(ident *id, const char *name, char *body, int bodysize);
void pushaliastext(ident &alias, char *text, int size); // hands text over
void popaliastext(ident &alias);
// the body to write a text of need bytes into: the body itself when it may be
// rewritten, else a new one in its place (a loop's counter)
char *aliasbuffer(ident &alias, int need);

// Override handling (used by the executor's assignments).
bool beginoverride(ident &id); // false: refused, error printed
void revertoverrides();
void freeidents();

// Fatal exit of the application: prints the message, runs the clean-up once
// and ends the program with status 1; a fatal error inside the clean-up only
// prints, a third one exits at once.
void fatalerror(const char *fmt, ...);
extern int fatalcount; // times fatalerror was entered
// What must be undone before the program ends (the shell sets it); null for nothing.
extern void (*fatalcleanup)(const char *message);

// Convenience registration from static initialisers.  At namespace scope:
//   INTVAR(maxfoo, 0, 10, 100, bitpersistent);      int maxfoo, range 0..100
//   INTVARF(maxbar, 1, 4, 8, 0);                    same, hook var_maxbar()
//   void var_maxbar() { ... }                       ...defined by the unit
//   FLOATVAR(foospeed, 1.5f, 0);  FLOATVARF(...);   float
//   STRINGVAR(fooname, "bob", 0); STRINGVARF(...);  char *
//   void foo(const char *a, int *n) { ... }
//   SCRIPTCOMMAND(foo, "si");                       script name = function name
//   SCRIPTCOMMANDN("foo+", foo, "si");              any script name
#define INTVAR(name, minv, def, maxv, flags) \
    int name = registerintvar(#name, minv, def, maxv, &name, nullptr, flags)
#define INTVARF(name, minv, def, maxv, flags) \
    void var_##name(); \
    int name = registerintvar(#name, minv, def, maxv, &name, var_##name, flags)
#define FLOATVAR(name, def, flags) \
    float name = registerfloatvar(#name, def, &name, nullptr, flags)
#define FLOATVARF(name, def, flags) \
    void var_##name(); \
    float name = registerfloatvar(#name, def, &name, var_##name, flags)
#define STRINGVAR(name, def, flags) \
    char *name = registerstringvar(#name, def, &name, nullptr, flags)
#define STRINGVARF(name, def, flags) \
    void var_##name(); \
    char *name = registerstringvar(#name, def, &name, var_##name, flags)
#define IDENTJOIN2(a, b) a##b
#define IDENTJOIN(a, b) IDENTJOIN2(a, b)
#define SCRIPTCOMMANDN(scriptname, fn, signature) \
    static bool IDENTJOIN(scriptcmd_registered_, __LINE__) = registercommand(scriptname, fn, signature)
#define SCRIPTCOMMAND(fn, signature) SCRIPTCOMMANDN(#fn, fn, signature)
