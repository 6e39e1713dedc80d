// One instance per class: the plain singleton records the instance while it
// lives, the automatic one also makes it on first use.
#pragma once
#include "engine/planet/EngineCore/Reference.h"

template<class T> class TSingleton
{
public:
    static T *instanceptr;

    TSingleton() { PLANETASSERT(instanceptr == nullptr, "Singleton", 46); }
    ~TSingleton()
    {
        PLANETASSERT(instanceptr != nullptr, "Singleton", 55);
        instanceptr = nullptr;
    }
    TSingleton(const TSingleton &) = delete;
    TSingleton &operator=(const TSingleton &) = delete;

protected:
    // T's own constructor makes the new object the instance: only there is
    // it a T already
    void becomeinstance(T *self) { instanceptr = self; }
};

template<class T> T *TSingleton<T>::instanceptr = nullptr;

template<class T> class TAutoSingleton : public TSingleton<T>
{
public:
    static T *instance()
    {
        if(!TSingleton<T>::instanceptr)
        {
            new T();
            PLANETASSERT(TSingleton<T>::instanceptr != nullptr, "Singleton", 63);
        }
        return TSingleton<T>::instanceptr;
    }
};
