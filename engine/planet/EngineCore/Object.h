// The planet object system: counted objects that each hold their run-time
// type, and the tree of type objects below the root "CObjectBase", each with
// an identifier hashed from its class name, so that a planet file can name
// the class of a factory and get one made.  Every type class is a singleton
// made on demand; deleting a type deletes every type below it.
#pragma once
#include <list>
#include <string>
#include "engine/planet/EngineCore/Reference.h"
#include "engine/planet/EngineCore/Singleton.h"

class CObjectBase : public CAutoRefCounter
{
public:
    TRefHolder<CObjectType> type;

    explicit CObjectBase(CObjectType *t) { type.set(t); }
    virtual ~CObjectBase() { type.set(nullptr); }
};

class CObjectType : public CManualRefCounter
{
public:
    uint32_t typeident;
    std::string name;
    TRefHolder<CObjectType> parent;
    std::list<CObjectType *> children;

    CObjectType(CObjectType *parent, const char *name);
    virtual ~CObjectType();
    CObjectType(const CObjectType &) = delete;
    CObjectType &operator=(const CObjectType &) = delete;

    // a new object of the type, or null; the root makes none
    virtual CObjectBase *createobject() { return nullptr; }

    static uint32_t hashname(const char *name);
    // this type or one below it, depth first, the older of two equal ones
    CObjectType *findtype(uint32_t id);

    struct rootmarker {};
    explicit CObjectType(rootmarker);
};

// the root of the type tree, for the whole run
extern CObjectType roottype;

// an object of the class of that name, or null when no type has the name
CObjectBase *createobjectbyname(const char *name);

// The type object of class T whose parent type is P's instance (the root when
// P is CObjectType itself).
template<class P> CObjectType *parenttypeinstance() { return TAutoSingleton<P>::instance(); }
template<> inline CObjectType *parenttypeinstance<CObjectType>() { return &roottype; }

template<class T, class P> class TObjectType : public CObjectType, public TAutoSingleton<T>
{
public:
    explicit TObjectType(const char *name) : CObjectType(parenttypeinstance<P>(), name) {}
};
