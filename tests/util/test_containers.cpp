/*
 * Checks dynarray for growth, element order and storage reuse, and hashmap for lookup, enumeration
 * order and the reuse of removed entries. Capacities, pointers and chunk links are compared
 * directly, so a change of the growth rule or the chunk size shows here even when the contents
 * stay right. The destruction tests share one static log that the tracked elements write to; each
 * such test points it at a local array and must clear it before that array dies.
 */
#include <gtest/gtest.h>
#include "util/containers.h"

namespace {

// ASSERT leaves this helper but not the calling test. The message is built after a[i++], so i - 1
// names the slot compared.
template<class T> void expectcontents(const dynarray<T> &a, std::initializer_list<T> want)
{
    ASSERT_EQ(a.length, (int)want.size());
    int i = 0;
    for(const T &x : want) EXPECT_EQ(a[i++], x) << "slot " << i - 1;
}

dynarray<int> countingup(int n)
{
    dynarray<int> a;
    for(int i = 0; i < n; i++) a.append(100 + i);
    return a;
}

TEST(dynarray, newarrayownsnothing)
{
    dynarray<int> a;
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.length, 0);
}

TEST(dynarray, growthrule)
{
    // An empty array takes the larger of 8 and need. Otherwise the capacity doubles until need
    // fits, so 8 needing 40 goes through 16 and 32 to 64, and a smaller need changes nothing: 16
    // needing 10 stays 16.
    struct growcase { int start, need, want; };
    const growcase cases[] = {
        {0, 1, 8}, {0, 8, 8}, {0, 20, 20}, {8, 9, 16}, {8, 40, 64}, {16, 10, 16}, {20, 21, 40},
    };
    for(const growcase &c : cases)
    {
        dynarray<int> a;
        if(c.start) a.ensurecapacity(c.start);
        ASSERT_EQ(a.capacity, c.start);
        a.ensurecapacity(c.need);
        EXPECT_EQ(a.capacity, c.want) << c.start << " needing " << c.need;
        EXPECT_EQ(a.length, 0);
    }
}

TEST(dynarray, appendgrowsto8thendoubles)
{
    dynarray<int> a;
    a.append(1);
    EXPECT_EQ(a.capacity, 8);
    for(int i = 1; i < 9; i++) a.append(i + 1);
    EXPECT_EQ(a.capacity, 16);
    EXPECT_EQ(a.length, 9);
    for(int i = 0; i < 9; i++) EXPECT_EQ(a[i], i + 1);

    dynarray<char> bytes;
    char twenty[20];
    memset(twenty, 'z', sizeof(twenty));
    bytes.appendn(twenty, 20);
    EXPECT_EQ(bytes.capacity, 20);
    EXPECT_EQ(bytes.length, 20);
}

TEST(dynarray, shrinkkeepsstorage)
{
    dynarray<int> a = countingup(5);
    int *storage = a.data;
    a.shrink(0);
    EXPECT_EQ(a.length, 0);
    a.append(7);
    EXPECT_EQ(a.data, storage);
    EXPECT_EQ(a.capacity, 8);
    expectcontents(a, {7});
}

TEST(dynarray, insertat)
{
    dynarray<int> a = countingup(3);
    a.insertat(a.length, 9);
    expectcontents(a, {100, 101, 102, 9});
    EXPECT_EQ(a.insertat(0, 5), 5);
    expectcontents(a, {5, 100, 101, 102, 9});
}

TEST(dynarray, insertrangeintotext)
{
    dynarray<char> text;
    text.appendn("heworld", 8);
    char *at = text.insertrange(2, "llo ", 4);
    EXPECT_EQ(at, &text[2]);
    EXPECT_STREQ(text.data, "hello world");
}

TEST(dynarray, removeallkeepsorder)
{
    dynarray<int> a;
    for(int x : {7, 1, 7, 7, 4}) a.append(x);
    a.removeall(7);
    expectcontents(a, {1, 4});
}

TEST(dynarray, reservebufferthenadvance)
{
    dynarray<char> a;
    a.appendn("abcdefgh", 8);
    ASSERT_EQ(a.capacity, 8);
    // Growth moves the array, so older pointers into it no longer hold. The buffer covers the
    // spare room behind length, and what is packed there belongs to the array only after advance.
    bytebuffer b = a.reservebuffer(5);
    EXPECT_EQ(a.capacity, 16);
    EXPECT_EQ(a.length, 8);
    EXPECT_EQ(b.data, (unsigned char *)&a[8]);
    EXPECT_EQ(b.pos, 0);
    EXPECT_EQ(b.limit, 5);
    EXPECT_EQ(b.flags, 0);
    packint(b, 1000); // three bytes
    a.advance(b.pos);
    ASSERT_EQ(a.length, 11);
    EXPECT_EQ((unsigned char)a[8], 0x80);
    EXPECT_EQ((unsigned char)a[9], 0xE8);
    EXPECT_EQ((unsigned char)a[10], 0x03);
}

// The source element lives in the storage that the operation moves or frees.
TEST(dynarray, selfreferencesurvivesgrowth)
{
    dynarray<long long> a;
    for(int i = 0; i < 8; i++) a.append(1000 + i);
    ASSERT_EQ(a.length, a.capacity);
    // Growth frees the storage that a[0] refers to, so the value must be saved or copied before
    // that.
    a.append(a[0]);
    EXPECT_EQ(a[8], 1000);

    dynarray<long long> b;
    for(int i = 0; i < 8; i++) b.append(i);
    b.insertat(0, b[2]); // full: grows, then shifts the source up
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[3], 2);
    EXPECT_EQ(b.length, 9);
    b.insertat(5, b[1]); // source below the insertion point
    EXPECT_EQ(b[5], 0);

    dynarray<char> t;
    t.appendn("abcdefgh", 8);
    // The source is bcd. Opening the gap leaves b at 1 but moves c and d to 5 and 6, so one
    // straight copy from the old address would be wrong.
    t.insertrange(2, t.data + 1, 3); // source straddles the insertion point
    t.append(0);
    EXPECT_STREQ(t.data, "abbcdcdefgh");

    dynarray<char> u;
    u.appendn("abcdefgh", 8);
    u.appendn(u.data, 8);
    u.append(0);
    EXPECT_STREQ(u.data, "abcdefghabcdefgh");
}

TEST(dynarray, removeallofitsownelement)
{
    dynarray<int> a;
    for(int x : {1, 2, 1, 3, 1}) a.append(x);
    // The kept 2 moves into slot 0, which the argument refers to. Comparing with that slot from
    // then on would look for 2 and keep the later 1s.
    a.removeall(a[0]);
    expectcontents(a, {2, 3});
}

TEST(dynarray, copyassignment)
{
    dynarray<int> a = countingup(3), b = countingup(10);
    b = a;
    expectcontents(b, {100, 101, 102});
    EXPECT_NE(b.data, a.data);
    dynarray<int> &same = a;
    a = same;
    expectcontents(a, {100, 101, 102});
}

// elements destroyed from the last to the first
struct tracked
{
    int id;
    static dynarray<int> *log;
    tracked(int id = 0) : id(id) {}
    // Id 0 is not logged, which keeps default-made elements and unused hashmap entries out of the
    // order.
    ~tracked() { if(log && id) log->append(id); }
};
dynarray<int> *tracked::log = nullptr;

TEST(dynarray, shrinkanddestructordestroylastfirst)
{
    dynarray<int> order;
    tracked::log = &order;
    {
        dynarray<tracked> a;
        // appendnew makes the element in place; a temporary carrying an id would be logged when it
        // dies.
        for(int i = 1; i <= 4; i++) a.appendnew().id = i;
        a.shrink(2);
        expectcontents(order, {4, 3});
    }
    expectcontents(order, {4, 3, 2, 1});
    tracked::log = nullptr;
}

int byvalue(const int &a, const int &b) { return a - b; }

TEST(dynarray, sortby)
{
    dynarray<int> a;
    for(int x : {5, -2, 9, 0}) a.append(x);
    a.sortby<byvalue>();
    expectcontents(a, {-2, 0, 5, 9});
}

TEST(stringhash, bytesabove127aresigned)
{
    // 5381 * 33 = 0x0002B5A5; the byte 0xE9 enters as -23 = 0xFFFFFFE9
    EXPECT_EQ(stringhash("\xE9"), 0x0002B5A5u ^ 0xFFFFFFE9u);
    EXPECT_EQ(stringhash("\xE9"), 0xFFFD4A4Cu);
    EXPECT_EQ(stringhash(""), 5381u);
    EXPECT_EQ(stringhash("a"), 177573u ^ 'a');
    hashmap<const char *, int> t;
    EXPECT_EQ(t.bucketof("\xE9"), 0x24C); // taken unsigned it would be 0x14C
}

TEST(hashmap, lookuptwiceinsertsonce)
{
    hashmap<const char *, int> t;
    char key1[] = "name", key2[] = "name";
    int *first = t.lookup(key1, true);
    int *second = t.lookup(key2, true);
    EXPECT_EQ(first, second);
    EXPECT_EQ(t.entrycount, 1);
    EXPECT_EQ(t.lookup("other"), nullptr);
    EXPECT_EQ(t.entrycount, 1);
}

TEST(hashmap, storewithnullonlyfinds)
{
    hashmap<const char *, int> t;
    EXPECT_EQ(t.store("missing", nullptr), nullptr);
    EXPECT_EQ(t.entrycount, 0);
    EXPECT_EQ(t.chunks, nullptr);

    int seven = 7;
    int *v = t.store("here", &seven);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(t.store("here", nullptr), v);
    EXPECT_EQ(*v, 7);
    EXPECT_EQ(t.entrycount, 1);
}

TEST(hashmap, bucketorderthennewestfirst)
{
    hashmap<int, int> t;
    // 5, 1029 and 2053 share bucket 5
    for(int k : {5, 1029, 900, 2053, 3}) *t.lookup(k, true) = k;
    dynarray<int> seen;
    // Buckets run upwards and the chain in each starts with the newest key, so 2053 comes before
    // 1029 and 5.
    t.enumerate([&](const int &k, int &v) { seen.append(k); EXPECT_EQ(v, k); });
    expectcontents(seen, {3, 2053, 1029, 5, 900});

    dynarray<int> early;
    // The break after 5 must end the whole walk, not just bucket 5, or 900 would follow.
    enumeratehashmap(t, k, v, {
        if(k == 1029) continue;
        early.append(k);
        if(k == 5) break;
    });
    expectcontents(early, {3, 2053, 5});
}

TEST(hashmap, removedentryisreusedfirst)
{
    hashmap<int, int> t;
    int *a = t.lookup(1, true);
    t.lookup(2, true);
    hashmap<int, int>::chunk *firstchunk = t.chunks;
    // The freed entry goes to the front of the free list, so the next new key gets its address.
    t.remove(1);
    t.remove(77); // absent: nothing
    EXPECT_EQ(t.entrycount, 1);
    EXPECT_EQ(t.lookup(1), nullptr);
    EXPECT_EQ(t.lookup(3, true), a);
    EXPECT_EQ(t.chunks, firstchunk);

    // the 65th live entry needs a second chunk
    for(int k = 4; k < 67; k++) t.lookup(k, true);
    // Keys 2 and 3, then the 63 keys from 4 to 66; a chunk holds 64 entries.
    EXPECT_EQ(t.entrycount, 65);
    ASSERT_NE(t.chunks, firstchunk);
    EXPECT_EQ(t.chunks->next, firstchunk);
}

struct marked
{
    int mark;
    marked() : mark(42) {}
};

TEST(hashmap, removeresetsthevalue)
{
    hashmap<int, marked> t;
    t.lookup(1, true)->mark = 5;
    t.remove(1);
    EXPECT_EQ(t.lookup(2, true)->mark, 42);
}

TEST(hashmap, clearonemptytabledoesnothing)
{
    hashmap<int, int> t;
    t.lookup(1, true);
    t.remove(1);
    ASSERT_EQ(t.entrycount, 0);
    hashmap<int, int>::chunk *c = t.chunks;
    hashmap<int, int>::entry *freehead = t.freeentries;
    // With no live entries clear frees nothing, so the chunk and its free list stay in place for
    // the next lookups.
    t.clear();
    EXPECT_EQ(t.chunks, c);
    EXPECT_EQ(t.freeentries, freehead);
}

TEST(hashmap, clearreleaseseverychunkvalue)
{
    dynarray<int> destroyed;
    tracked::log = &destroyed;
    {
        hashmap<int, tracked> t;
        // Ids start at 1 so that each is logged. Key 64 alone lands in the second chunk, the
        // newest, which is why 65 comes first and then 64 down to 1.
        for(int k = 0; k < 65; k++) t.lookup(k, true)->id = k + 1;
        t.clear();
        EXPECT_EQ(t.entrycount, 0);
        EXPECT_EQ(t.chunks, nullptr);
        EXPECT_EQ(t.freeentries, nullptr);
        EXPECT_EQ(t.lookup(3), nullptr);
        // newest chunk first, each from its last entry down
        ASSERT_EQ(destroyed.length, 65);
        EXPECT_EQ(destroyed[0], 65);
        EXPECT_EQ(destroyed[1], 64);
        EXPECT_EQ(destroyed[64], 1);
        t.lookup(9, true)->id = 500;
    }
    EXPECT_EQ(destroyed.last(), 500);
    tracked::log = nullptr;
}

// a key kind of another subsystem brings its own hash and equality
struct triplekey
{
    int a, b, c;
};
// The xor ignores order, so {1, 2, 3} and {3, 2, 1} both give 0 and keysequal has to tell them
// apart. Keys equal by keysequal must hash alike. hashmap finds both functions through the
// namespace of triplekey.
unsigned int hashkey(const triplekey &k) { return (unsigned int)(k.a ^ k.b ^ k.c); }
bool keysequal(const triplekey &x, const triplekey &y) { return x.a == y.a && x.b == y.b && x.c == y.c; }

TEST(hashmap, ownkeykind)
{
    hashmap<triplekey, int> t;
    *t.lookup(triplekey{1, 2, 3}, true) = 6;
    *t.lookup(triplekey{3, 2, 1}, true) = 7; // same bucket, other key
    EXPECT_EQ(t.bucketof(triplekey{1, 2, 3}), 0);
    EXPECT_EQ(*t.lookup(triplekey{1, 2, 3}), 6);
    EXPECT_EQ(*t.lookup(triplekey{3, 2, 1}), 7);
    EXPECT_EQ(t.entrycount, 2);
}

} // namespace
