// Counted references of the planet object system: a 16-bit counter of which
// only the low 15 bits count, the polymorphic counter whose objects a holder
// deletes at zero, and the holder itself.  A type object is counted the same
// way but never deleted through a holder.  Checks here are the renderer's
// non-fatal assertions: a failure is logged at CRITICAL and work goes on.
#pragma once
#include <stdint.h>
#include "engine/planet/planet.h"

// "Assertion failure at ..\engine\planet\EngineCore/<component>:<line>"
void planetassertfailed(const char *component, int line);
#define PLANETASSERT(cond, component, line) ((cond) ? (void)0 : planetassertfailed(component, line))

class CManualRefCounter
{
public:
    uint16_t count;

    CManualRefCounter() : count(0) {}
    ~CManualRefCounter() { PLANETASSERT(count == 0, "Reference", 128); }
    int counted() const { return count & 0x7FFF; }
    void addref()
    {
        PLANETASSERT(counted() != 0x7FFF, "Reference", 133);
        count++;
    }
    void release()
    {
        PLANETASSERT(counted() != 0, "Reference", 140);
        count--;
    }
};

class CAutoRefCounter : public CManualRefCounter
{
public:
    virtual ~CAutoRefCounter() {}
};

class CObjectType;
// a type's own counting, with its traces (Object.cpp)
void typeaddref(CObjectType *type);
void typerelease(CObjectType *type);

template<class T> class TRefHolder
{
    T *held;

    // the two ways of dropping: a type only counts down, an object goes at zero
    static void take(CObjectType *t) { typeaddref(t); }
    static void take(CAutoRefCounter *o) { o->addref(); }
    static void drop(CObjectType *t) { release(t); }
    static void drop(CAutoRefCounter *o) { releaseauto(o); }

public:
    TRefHolder() : held(nullptr) {}
    explicit TRefHolder(T *p) : held(nullptr) { set(p); }
    TRefHolder(const TRefHolder &o) : held(nullptr) { set(o.held); }
    TRefHolder &operator=(const TRefHolder &o)
    {
        set(o.held);
        return *this;
    }
    ~TRefHolder() { set(nullptr); }

    void set(T *p)
    {
        if(p == held) return;
        if(held) drop(held);
        held = p;
        if(held) take(held);
    }
    T *get() const
    {
        PLANETASSERT(held != nullptr, "Reference", 74);
        return held;
    }
    T *operator->() const { return get(); }
    bool empty() const { return held == nullptr; }

    static void release(CObjectType *t) { typerelease(t); }
    static void releaseauto(CAutoRefCounter *o)
    {
        o->release();
        if(o->counted() == 0) delete o;
    }
};
