// The one shooter client of a test run, made as the engine makes it: its
// identifiers stay in the table for every test of the binary.
#pragma once
#include <stdio.h>
#include <string>
#include <vector>
#include "tests/core/scriptfixture.h"
#include "engine/shell/gamemodule.h"
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/protocol.h"

inline fps::fpsclient &client()
{
    static fps::fpsclient *c = nullptr;
    if(!c)
    {
        igame *module = *gamemodules->lookup("fps");
        delete module->createserver();
        c = static_cast<fps::fpsclient *>(module->createclient());
        c->setup();
    }
    return *c;
}

// A test of that client with a recording engine of the test's own in its
// place; reset brings the client back between the steps of a test.
template<class E> struct recordedclienttest : scripttest
{
    E rec;
    fps::engineservices *saved = nullptr;

    void SetUp() override
    {
        scripttest::SetUp();
        saved = client().engine;
        client().engine = &rec;
        reset();
    }
    void TearDown() override
    {
        reset();
        client().engine = saved;
        scripttest::TearDown();
    }
    virtual void reset() = 0;
};

// the client without the other players of an earlier step
inline void dropremoteplayers(fps::fpsclient &c)
{
    for(int i = 0; i < c.remoteplayers.length; i++) c.removeremoteplayer(i, false);
    c.remoteplayers.shrink(0);
}

// What the recording engines write down: a position as text, and the calls
// in order with a count of those that start alike.
inline std::string vectext(const vec3 &p)
{
    char b[96];
    snprintf(b, sizeof(b), "(%g %g %g)", p.x, p.y, p.z);
    return b;
}

struct recordedcalls
{
    std::vector<std::string> calls;
    void note(const std::string &s) { calls.push_back(s); }
    int count(const std::string &prefix) const
    {
        int n = 0;
        for(const std::string &c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
};

// bytes of a fixture: ints in the wire's encoding, texts with their end
struct wire
{
    unsigned char buf[70000];
    bytebuffer p{ buf, (int)sizeof(buf) };
    wire &i(std::initializer_list<int> v)
    {
        for(int x : v) packint(p, x);
        return *this;
    }
    wire &s(const char *t)
    {
        packstring(t, p);
        return *this;
    }
    wire &forward(int sender, const wire &inner)
    {
        fps::packforward(p, sender, inner.buf, inner.p.length());
        return *this;
    }
};
