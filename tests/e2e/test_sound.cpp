// Sound and the voice-chat link in the running game: slot numbers, the
// limiter, the music error, a sample reaching the mixed output, and the link
// block filled in frame by frame.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include "harness.h"

using namespace e2e;

namespace
{
    int countlines(const runresult &r, const std::string &text)
    {
        int n = 0;
        for(const std::string &l : r.lines()) n += l == text;
        return n;
    }

    TEST(sound, slotslimiterandmusicerror)
    {
        runresult r = rungame("echo [slots:] (registersound tm/beep) (registersound tm/beep);"
                              "sound 999; sound 999; sound 999; sound 999; sound 999; sound 999;"
                              "maxsoundsatonce 0; sound 999; sound 999; sound 999;"
                              "music nosuch.ogg; quit");
        ASSERT_EQ(r.status, 0) << r.out;
        size_t at = r.out.find("slots: ");
        ASSERT_NE(at, std::string::npos) << r.out;
        int first = 0, second = 0;
        ASSERT_EQ(sscanf(r.out.c_str() + at, "slots: %d %d", &first, &second), 2);
        EXPECT_GT(first, 0); // data/sounds.cfg came first
        EXPECT_EQ(second, first + 1);
        // six in one frame: the sixth is dropped; without a limit none are
        EXPECT_EQ(countlines(r, "unregistered sound: 999"), 5 + 3) << r.out;
        EXPECT_TRUE(r.contains("could not play music: packages/nosuch.ogg")) << r.out;
        EXPECT_FALSE(r.contains("failed to load sample")) << r.out;
        EXPECT_FALSE(r.contains("sound init failed")) << r.out;
    }

    // The loudest sample of the mixed output the disk driver wrote.
    int loudest(const std::string &path)
    {
        std::string raw = readfile(path);
        int peak = 0;
        for(size_t i = 0; i + 1 < raw.size(); i += 2)
        {
            int v = (short)((unsigned char)raw[i] | (unsigned char)raw[i + 1] << 8);
            peak = std::max(peak, std::abs(v));
        }
        return peak;
    }

    TEST(sound, registeredsamplereachestheoutput)
    {
        std::string dir = freshdir("tmsound");
        const std::string script = "sound 7; sleep 600 [quit]"; // the explosion of data/sounds.cfg
        runresult loud = rungame(script, {}, "", { "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + dir + "/loud.raw" });
        ASSERT_EQ(loud.status, 0) << loud.out;
        runresult quiet = rungame("soundvol 0;" + script, {}, "",
                                  { "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + dir + "/quiet.raw" });
        ASSERT_EQ(quiet.status, 0) << quiet.out;
        ASSERT_TRUE(fileexists(dir + "/loud.raw"));
        ASSERT_TRUE(fileexists(dir + "/quiet.raw"));
        EXPECT_GT(loudest(dir + "/loud.raw"), 1000);
        EXPECT_EQ(loudest(dir + "/quiet.raw"), 0);
    }

    // The voice-chat program's block, made by the test as that program would:
    // the shared "/MumbleLink", or a file of the test's own that a game run by
    // runlinked finds under that name.
    struct linkblock
    {
        const char *name = "/MumbleLink";
        std::string file;
        unsigned char *bytes = nullptr;
        enum { size = 556 };

        bool create(bool shared)
        {
            int fd = -1;
            if(shared)
            {
                shm_unlink(name);
                fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
            }
            else
            {
                file = freshdir("tmlink") + "/MumbleLink";
                fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            }
            if(fd < 0) return false;
            bool ok = ftruncate(fd, size) == 0;
            void *p = ok ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
            close(fd);
            if(p == MAP_FAILED) return false;
            bytes = (unsigned char *)p;
            return true;
        }
        ~linkblock()
        {
            if(bytes) munmap(bytes, size);
            if(file.empty()) shm_unlink(name);
        }
        unsigned int u32(int at) const
        {
            return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | unsigned(bytes[at + 3]) << 24;
        }
        float f32(int at) const
        {
            unsigned int bits = u32(at);
            float f;
            memcpy(&f, &bits, sizeof(f));
            return f;
        }
        unsigned int nameunit(int i) const { return bytes[44 + 2 * i] | bytes[44 + 2 * i + 1] << 8; }
    };

    // The game in a mount namespace of its own whose fresh /dev/shm holds the
    // block's file under the block's name, where no game of a parallel test
    // finds it.
    const char *const bindlink = "mount -t tmpfs tmpfs /dev/shm && : > /dev/shm/MumbleLink && "
                                 "mount --bind \"$0\" /dev/shm/MumbleLink || exit 99; exec \"$@\"";
    bool canbindlink()
    {
        if(access("/usr/bin/unshare", X_OK) != 0) return false;
        linkblock probe;
        return probe.create(false) && run({ "/usr/bin/unshare", "-rm", "sh", "-c", bindlink, probe.file, "true" }).status == 0;
    }
    runresult runlinked(const linkblock &block, const std::string &script, const std::vector<std::string> &args)
    {
        std::vector<std::string> argv = { "/usr/bin/unshare", "-rm", "sh", "-c", bindlink, block.file };
        for(const std::string &a : gameargs(script, args)) argv.push_back(a);
        return run(argv, {}, gametimeoutms, sourcedir());
    }

    // Where the block has to be the shared one, games started by parallel
    // tests may find it too and write the same fields with ticks of their own,
    // so the view is looked for while the game runs and only what every game
    // writes alike is checked at the end.
    TEST(sound, voicechatlinkblock)
    {
        bool shared = !canbindlink();
        linkblock block;
        ASSERT_TRUE(block.create(shared));
        // the player stands at the origin with yaw 270 and pitch 0
        const float expected[9] = { 0, 0, 0, -1, 0, 0, 0, 1, 0 };
        auto holdsview = [&] {
            bool same = block.u32(4) != 0;
            for(int i = 0; i < 9; i++) same = same && fabsf(block.f32(8 + 4 * i) - expected[i]) < 1e-5f;
            return same;
        };

        // watch the tick while the game runs
        std::atomic<bool> running(true);
        std::atomic<unsigned int> firstseen(0), highestseen(0);
        std::atomic<bool> sawview(false);
        std::thread watcher([&] {
            while(running)
            {
                unsigned int t = block.u32(4);
                if(t && !firstseen) firstseen = t;
                if(t > highestseen) highestseen = t;
                if(holdsview()) sawview = true;
                usleep(5000);
            }
        });
        // a new map has no player start, so the player keeps a new player's heading; in
        // edit mode it floats where it was put, at rest after the second move
        const std::string script = "edittoggle; sleep 100 [moveme 0 0 0; moveme 0 0 0]; sleep 800 [quit]";
        runresult on = shared ? rungame(script, { emptyworld }) : runlinked(block, script, { emptyworld });
        running = false;
        watcher.join();
        ASSERT_EQ(on.status, 0) << on.out;
        // a block of its own holds the game's last view
        if(!shared) { EXPECT_TRUE(holdsview()) << "the player's position and heading at the end"; }

        EXPECT_EQ(block.u32(0), 1u);
        EXPECT_GT(highestseen.load(), firstseen.load()) << "the tick rose while the game ran";
        // a game of another test may have written its own view last
        EXPECT_TRUE(sawview.load()) << "the block held the player's position and heading";
        const char *name = "Tormaquelin";
        for(int i = 0; i < 256; i++)
            EXPECT_EQ(block.nameunit(i), i < 11 ? (unsigned char)name[i] : 0u) << "name unit " << i;
    }
}
