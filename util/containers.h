// The program's own containers: a growable array, a chained hash table with a
// fixed number of buckets and the list of parties told of an event. None of
// them locks anything.
#pragma once
#include <new>
#include <type_traits>
#include <stdlib.h>
#include <string.h>
#include "util/bytebuffer.h"

// Elements are relocated by a plain byte copy when the storage grows, so an
// element type must not point into itself. Indexing is unchecked.
template<class T> struct dynarray
{
    T *data;
    int capacity;
    int length;

    dynarray() : data(nullptr), capacity(0), length(0) {}
    dynarray(const dynarray &o) : data(nullptr), capacity(0), length(0) { *this = o; }
    ~dynarray()
    {
        shrink(0);
        if(data) delete[] (unsigned char *)data;
    }

    dynarray &operator=(const dynarray &o)
    {
        if(&o == this) return *this;
        shrink(0);
        ensurecapacity(o.length);
        for(int i = 0; i < o.length; i++) append(o.data[i]);
        return *this;
    }

    T &operator[](int i) { return data[i]; }
    const T &operator[](int i) const { return data[i]; }
    T *begin() { return data; }
    T *end() { return data + length; }
    const T *begin() const { return data; }
    const T *end() const { return data + length; }
    bool empty() const { return length == 0; }
    T &last() { return data[length - 1]; }
    const T &last() const { return data[length - 1]; }

    // true when p points at one of the elements in use
    bool holds(const T *p) const { return data && p >= data && p < data + length; }

    // 8 at first, then doubling; the old bytes move as they are
    void ensurecapacity(int n)
    {
        int newcapacity;
        if(capacity == 0) newcapacity = n > 8 ? n : 8;
        else
        {
            if(capacity >= n) return;
            newcapacity = capacity;
            while(newcapacity < n) newcapacity *= 2;
        }
        T *newdata = (T *)new unsigned char[size_t(newcapacity) * sizeof(T)];
        if(capacity > 0)
        {
            memcpy((void *)newdata, (const void *)data, size_t(capacity) * sizeof(T));
            delete[] (unsigned char *)data;
        }
        data = newdata;
        capacity = newcapacity;
    }

    T &append(const T &x)
    {
        if(length == capacity && holds(&x))
        {
            T copy(x); // x lives in the storage that is about to move
            ensurecapacity(length + 1);
            new (&data[length]) T(copy);
            return data[length++];
        }
        if(length == capacity) ensurecapacity(length + 1);
        new (&data[length]) T(x);
        return data[length++];
    }

    T &appendnew()
    {
        if(length == capacity) ensurecapacity(length + 1);
        new (&data[length]) T();
        return data[length++];
    }

    void appendn(const T *p, int n)
    {
        if(n <= 0) return;
        int at = holds(p) ? int(p - data) : -1;
        ensurecapacity(length + n);
        if(at >= 0) p = data + at;
        memcpy((void *)&data[length], (const void *)p, size_t(n) * sizeof(T));
        length += n;
    }

    T &insertat(int i, const T &x)
    {
        int at = holds(&x) ? int(&x - data) : -1;
        int oldlength = length;
        appendnew();
        for(int j = oldlength; j > i; j--) data[j] = data[j - 1];
        if(at >= 0) data[i] = data[at >= i ? at + 1 : at];
        else data[i] = x;
        return data[i];
    }

    T *insertrange(int i, const T *p, int n)
    {
        if(n <= 0) return &data[i];
        int at = holds(p) ? int(p - data) : -1;
        int oldlength = length;
        ensurecapacity(length + n);
        for(int k = 0; k < n; k++) appendnew();
        for(int j = oldlength - 1; j >= i; j--) data[j + n] = data[j];
        for(int k = 0; k < n; k++)
        {
            // a source element from slot i on has moved up by n; nothing read is overwritten
            if(at >= 0) { int src = at + k; data[i + k] = data[src >= i ? src + n : src]; }
            else data[i + k] = p[k];
        }
        return &data[i];
    }

    // for byte arrays: write straight into the free space, then advance by what was written
    bytebuffer reservebuffer(int n)
    {
        static_assert(sizeof(T) == 1, "reservebuffer works on byte arrays");
        ensurecapacity(length + n);
        return bytebuffer((unsigned char *)&data[length], n);
    }
    void advance(int n) { length += n; }

    void removeall(const T &x)
    {
        if(holds(&x))
        {
            T copy(x); // the slot x names changes as we compact
            removeall(copy);
            return;
        }
        int kept = 0;
        for(int i = 0; i < length; i++)
        {
            if(data[i] == x) continue;
            if(kept != i) data[kept] = data[i];
            kept++;
        }
        shrink(kept);
    }

    // removes slot i, the rest keep their order
    void removeat(int i)
    {
        for(int j = i + 1; j < length; j++) data[j - 1] = data[j];
        shrink(length - 1);
    }

    T pop()
    {
        T x = data[length - 1];
        shrink(length - 1);
        return x;
    }

    int find(const T &x) const
    {
        for(int i = 0; i < length; i++) if(data[i] == x) return i;
        return -1;
    }

    void shrink(int n)
    {
        if(length <= n) return;
        // plain bytes need no walk, however long the array (unoptimised builds keep the loop)
        if constexpr(!std::is_trivially_destructible<T>::value)
            for(int i = length - 1; i >= n; i--) data[i].~T();
        length = n;
    }

    void sort(int (*compare)(const void *, const void *))
    {
        if(length > 1) qsort((void *)data, length, sizeof(T), compare);
    }

    // typed form: list.sortby<comparefn>() with int comparefn(const T &, const T &)
    template<int (*compare)(const T &, const T &)> void sortby()
    {
        sort([](const void *a, const void *b) { return compare(*(const T *)a, *(const T *)b); });
    }
};

// Hash and equality of the key kinds the program uses. Another key type brings
// its own hashkey/keysequal overloads beside its definition.
inline unsigned int stringhash(const char *s)
{
    unsigned int h = 5381;
    // signed bytes on purpose: the saved configuration lists entries in this order
    for(const signed char *p = (const signed char *)s; *p; p++) h = (h * 33) ^ (unsigned int)(int)*p;
    return h;
}

// the same rule over raw bytes, taken unsigned, for byte-range keys
inline unsigned int byteshash(const unsigned char *p, int n)
{
    unsigned int h = 5381;
    for(int i = 0; i < n; i++) h = (h * 33) ^ p[i];
    return h;
}

inline unsigned int hashkey(const char *s) { return stringhash(s); }
inline bool keysequal(const char *a, const char *b) { return strcmp(a, b) == 0; }
inline unsigned int hashkey(int n) { return (unsigned int)n; }
inline bool keysequal(int a, int b) { return a == b; }
inline unsigned int hashkey(unsigned int n) { return n; }
inline bool keysequal(unsigned int a, unsigned int b) { return a == b; }

// Chained table with a fixed power-of-two bucket count and no rehashing, so a
// value pointer stays valid until its entry is removed or the table cleared.
// String keys are stored as pointers: the text must outlive its entry.
template<class K, class T> struct hashmap
{
    struct entry
    {
        T value;
        K key;
        entry *next;
    };
    enum { chunkentries = 64 };
    struct chunk
    {
        entry entries[chunkentries];
        chunk *next;
    };

    int bucketcount;
    int entrycount;
    entry **buckets;
    entry *enumcursor;
    chunk *chunks;
    entry *freeentries;

    explicit hashmap(int bucketcount = 1024)
        : bucketcount(bucketcount), entrycount(0), enumcursor(nullptr), chunks(nullptr), freeentries(nullptr)
    {
        buckets = new entry *[bucketcount];
        for(int i = 0; i < bucketcount; i++) buckets[i] = nullptr;
    }
    hashmap(const hashmap &) = delete;
    hashmap &operator=(const hashmap &) = delete;
    ~hashmap()
    {
        delete[] buckets;
        releasechunks();
    }

    static unsigned int stringhash(const char *s) { return ::stringhash(s); }

    int bucketof(const K &key) const { return int(hashkey(key) & (unsigned int)(bucketcount - 1)); }

    T *lookup(const K &key, bool insert = false)
    {
        int b = bucketof(key);
        for(entry *e = buckets[b]; e; e = e->next) if(keysequal(e->key, key)) return &e->value;
        if(!insert) return nullptr;
        if(!freeentries) addchunk();
        entry *e = freeentries;
        freeentries = e->next;
        e->key = key;
        e->next = buckets[b];
        buckets[b] = e;
        entrycount++;
        return &e->value;
    }

    // null value: a plain find that never inserts
    T *store(const K &key, const T *value)
    {
        if(!value) return lookup(key, false);
        T *v = lookup(key, true);
        *v = *value;
        return v;
    }

    void remove(const K &key)
    {
        for(entry **link = &buckets[bucketof(key)]; *link; link = &(*link)->next)
        {
            entry *e = *link;
            if(!keysequal(e->key, key)) continue;
            *link = e->next;
            e->value.~T();
            new (&e->value) T();
            e->next = freeentries;
            freeentries = e;
            entrycount--;
            return;
        }
    }

    void clear()
    {
        if(!entrycount) return;
        for(int i = 0; i < bucketcount; i++) buckets[i] = nullptr;
        entrycount = 0;
        freeentries = nullptr;
        releasechunks();
    }

    // Enumeration keeps its place in enumcursor: never nest two walks of one
    // table, and never remove entries during a walk (collect the keys first).
    int enumbegin()
    {
        for(int b = 0; b < bucketcount; b++)
        {
            enumcursor = buckets[b];
            if(enumcursor) return b;
        }
        enumcursor = nullptr;
        return bucketcount;
    }
    int enumadvance(int b)
    {
        enumcursor = enumcursor->next;
        while(!enumcursor && ++b < bucketcount) enumcursor = buckets[b];
        return b;
    }

    // f(const K &key, T &value) for every entry: buckets in order, newest first within one
    template<class F> void enumerate(F f)
    {
        for(int b = enumbegin(); b < bucketcount; b = enumadvance(b)) f((const K &)enumcursor->key, enumcursor->value);
    }

private:
    void addchunk()
    {
        chunk *c = new chunk(); // value-initialised: plain record values start zeroed
        c->next = chunks;
        chunks = c;
        for(int k = 0; k < chunkentries - 1; k++) c->entries[k].next = &c->entries[k + 1];
        c->entries[chunkentries - 1].next = freeentries;
        freeentries = &c->entries[0];
    }

    void releasechunks()
    {
        // deleting a chunk destroys its entries from the last to the first
        while(chunks)
        {
            chunk *c = chunks;
            chunks = c->next;
            delete c;
        }
    }
};

// Walks a table with break and continue available:
//   enumeratehashmap(table, name, value, { ... });
#define enumeratehashmap(ht, k, v, ...) \
    for(int enumbucket_ = (ht).enumbegin(); enumbucket_ < (ht).bucketcount; enumbucket_ = (ht).enumadvance(enumbucket_)) \
    { \
        const auto &k = (ht).enumcursor->key; \
        auto &v = (ht).enumcursor->value; \
        (void)k; (void)v; \
        __VA_ARGS__; \
    }

// The parties told of one event, in the order they registered.  They register
// from static initialisers in other objects, so the list has no constructor:
// it is all zero before any of them runs.
template<class F, int N = 4> struct eventlist
{
    F *parties[N];
    int count;

    void add(F *party)
    {
        if(count == N) abort();
        parties[count++] = party;
    }
    template<class... A> void tell(A... args) const
    {
        for(int i = 0; i < count; i++) parties[i](args...);
    }
};
