// The voice-chat link block and the shared memory it lives in.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <string>
#include "engine/core/ident.h"
#include "engine/sound/sound.h"
#include "engine/sound/sharedmemoryinternal.h"

namespace
{
    // Puts the number together from its lowest byte up, so the buffer needs no alignment. The last
    // byte is made unsigned first, because shifting 128 or more by 24 would overflow an int.
    unsigned int readu32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | unsigned(p[3]) << 24; }
    // Copies the bits with memcpy(), since reading them through a float pointer would break the
    // aliasing rules.
    float readfloat(const unsigned char *p)
    {
        unsigned int bits = readu32(p);
        float f;
        memcpy(&f, &bits, sizeof(f));
        return f;
    }

    struct vectorcase
    {
        const char *what;
        vec3 position;
        float yaw, pitch;
        float expected[9]; // position, front, top
    };

    TEST(mumble, fields)
    {
        // Lengths are divided by 8 and the axes change places: x stays, z becomes the second value
        // and y the third with its sign turned. So (800, 1600, 80) gives 100, 10, -200. Yaw 0
        // faces along the third axis and yaw 90 along the first; looking straight up tips the top
        // vector backwards to 0, 0, -1.
        const vectorcase cases[] = {
            { "yaw 0, pitch 0", vec3(800, 1600, 80), 0, 0, { 100, 10, -200, 0, 0, 1, 0, 1, 0 } },
            { "yaw 90", vec3(0, 0, 0), 90, 0, { 0, 0, 0, 1, 0, 0, 0, 1, 0 } },
            { "looking straight up", vec3(8, 16, 24), 0, 90, { 1, 3, -2, 0, 1, 0, 0, 0, -1 } },
        };
        for(const vectorcase &c : cases)
        {
            // Cleared for each case, so values from the case before cannot make a check pass.
            unsigned char block[mumblelinksize] = {};
            soundview player;
            player.position = c.position;
            player.yaw = c.yaw;
            player.pitch = c.pitch;
            writemumblefields(block, 7, player);
            EXPECT_EQ(readu32(block), 1u) << c.what;
            EXPECT_EQ(readu32(block + 4), 7u) << c.what;
            // The nine floats start at byte 8, after the two words checked above. The tolerance
            // allows for the rounding of sine and cosine at 90 degrees.
            for(int i = 0; i < 9; i++) EXPECT_NEAR(readfloat(block + 8 + 4 * i), c.expected[i], 1e-5f) << c.what << " float " << i;
        }
    }

    TEST(mumble, nameunits)
    {
        // guard bytes around the block catch any write outside it
        unsigned char buf[mumblelinksize + 32];
        // A filling other than zero also shows whether the unused name units are really written as
        // 0.
        memset(buf, 0xAA, sizeof(buf));
        // Leaves 16 guard bytes in front of the block and 16 behind it.
        unsigned char *block = buf + 16;
        writemumblename(block, "Tormaquelin");
        const char *name = "Tormaquelin";
        for(int i = 0; i < mumblenameunits; i++)
        {
            // Each unit is two bytes, low byte first. The name has 11 letters, so the units from
            // 11 on must be 0.
            unsigned int unit = block[mumblenameoffset + 2 * i] | block[mumblenameoffset + 2 * i + 1] << 8;
            EXPECT_EQ(unit, i < 11 ? (unsigned char)name[i] : 0u) << "unit " << i;
        }
        for(int i = 0; i < 16; i++) EXPECT_EQ(buf[i], 0xAA);
        for(int i = 16 + mumblelinksize; i < (int)sizeof(buf); i++) EXPECT_EQ(buf[i], 0xAA);
        // The name field ends exactly where the block ends, so one unit too many would land in the
        // guard bytes.
        EXPECT_EQ(mumblenameoffset + 2 * mumblenameunits, mumblelinksize);
    }

    // a shared-memory object of our own for one test, removed afterwards
    struct testobject
    {
        std::string name;
        // Creates the object with the given size; a negative size just makes the name, for tests
        // that need an object that does not exist. The process id in the name keeps test runs
        // going on side by side apart.
        explicit testobject(const char *tag, int size)
        {
            name = std::string("/tmtest_") + tag + "_" + std::to_string(getpid());
            // Removes a leftover of the same name, which would make O_EXCL fail.
            shm_unlink(name.c_str());
            if(size < 0) return;
            int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            EXPECT_GE(fd, 0);
            // The new bytes of the object read as zero, which the test with the link switched off
            // relies on.
            EXPECT_EQ(ftruncate(fd, size), 0);
            // The object lasts until it is unlinked, not until this descriptor is closed.
            close(fd);
        }
        ~testobject() { shm_unlink(name.c_str()); }
        // reads the object back through a mapping of its own
        std::string contents(int size) const
        {
            int fd = shm_open(name.c_str(), O_RDONLY, 0);
            if(fd < 0) return "";
            void *p = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
            // The mapping stays valid after its descriptor is closed.
            close(fd);
            if(p == MAP_FAILED) return "";
            // Built with a length, because the block contains zero bytes that would otherwise end
            // the string.
            std::string s((const char *)p, size);
            munmap(p, size);
            return s;
        }
    };

    TEST(sharedmemory, opensonlyexisting)
    {
        testobject missing("missing", -1);
        sharedview v;
        EXPECT_FALSE(opensharedview(missing.name.c_str(), mumblelinksize, v));
        EXPECT_FALSE(v.isopen());
        // and it was not made by trying
        EXPECT_LT(shm_open(missing.name.c_str(), O_RDONLY, 0), 0);

        // An object smaller than the requested size must be refused, as touching mapped pages
        // beyond its end would crash.
        testobject small("small", 100);
        EXPECT_FALSE(opensharedview(small.name.c_str(), mumblelinksize, v));
        EXPECT_EQ(v.handle, -1);

        testobject good("good", mumblelinksize);
        ASSERT_TRUE(opensharedview(good.name.c_str(), mumblelinksize, v));
        // Written through the view and read back through a second mapping, which shows that the
        // view is shared and not a private copy.
        memcpy(v.view, "seen", 4);
        EXPECT_EQ(good.contents(4), "seen");
        closesharedview(v);
        EXPECT_FALSE(v.isopen());
        EXPECT_EQ(v.handle, -1);
    }

    TEST(mumble, staysclosedwhileswitchedoff)
    {
        // The global is about to point into link's string, so the old name has to be put back
        // before link is destroyed.
        const char *saved = mumblelinkname;
        testobject link("off", mumblelinksize);
        mumblelinkname = link.name.c_str();
        // With false the value changes without the variable's action running, so the test opens
        // the link itself. With true, as in the next test, the change opens or closes it.
        setintvar("mumble", 0, false);
        openmumblelink();
        EXPECT_FALSE(mumblelinkopen());
        writemumblelink();
        EXPECT_EQ(link.contents(mumblelinksize), std::string(mumblelinksize, '\0'));
        setintvar("mumble", 1, false);
        mumblelinkname = saved;
    }

    TEST(mumble, switchingoffandon)
    {
        const char *saved = mumblelinkname;
        testobject link("link", mumblelinksize);
        mumblelinkname = link.name.c_str();
        setintvar("mumble", 1, false);
        openmumblelink();
        ASSERT_TRUE(mumblelinkopen());
        std::string s = link.contents(mumblelinksize);
        // The name is there right after opening, before any writemumblelink(). The length is given
        // because the literal contains zero bytes.
        EXPECT_EQ(s.substr(mumblenameoffset, 6), std::string("T\0o\0r\0", 6));

        writemumblelink();
        writemumblelink();
        // The tick after two writes, kept to compare with what follows.
        unsigned int tick = readu32((const unsigned char *)link.contents(8).data() + 4);

        setintvar("mumble", 0, true);
        EXPECT_FALSE(mumblelinkopen());
        writemumblelink(); // closed: nothing is written
        EXPECT_EQ(readu32((const unsigned char *)link.contents(8).data() + 4), tick);

        // blank the block as a restarted voice-chat program would
        sharedview v;
        ASSERT_TRUE(opensharedview(link.name.c_str(), mumblelinksize, v));
        memset(v.view, 0, mumblelinksize);
        closesharedview(v);

        setintvar("mumble", 1, true);
        EXPECT_TRUE(mumblelinkopen());
        s = link.contents(mumblelinksize);
        // Opening again writes the name again, which the blanked block needs.
        EXPECT_EQ(s.substr(mumblenameoffset, 6), std::string("T\0o\0r\0", 6));
        writemumblelink();
        // The tick goes on from its old value: closing does not reset it, and the write made while
        // closed did not count.
        EXPECT_EQ(readu32((const unsigned char *)link.contents(8).data() + 4), tick + 1);

        closemumblelink();
        mumblelinkname = saved;
    }
}
