// Sound files that lie about themselves, as a map package could bring them:
// each is refused with a console line and the game runs on, whether the
// console or the map's own script asks for it.
#include <gtest/gtest.h>
#include <stdint.h>
#include <sys/stat.h>
#include <string>
#include <vector>
#include "harness.h"
#include "tests/fixtures/filebytes.h"

using namespace e2e;
using namespace filebytes;

namespace
{
    // a 16-bit PCM WAV of a short tone, with the header fields a case may spoil
    struct wavfile
    {
        unsigned channels = 1, rate = 22050, bits = 16;
        bool format = true;    // write the "fmt " chunk
        int64_t datasize = -1; // the real size of the samples
        std::string bytes() const
        {
            std::string samples = squarewave(2000);
            return riffwave((format ? chunk("fmt ", wavformat(1, channels, rate, bits)) : "") + chunk("data", samples, datasize));
        }
    };

    struct badsound
    {
        const char *name;
        wavfile wav;
    };

    std::vector<badsound> badsounds()
    {
        std::vector<badsound> list(4);
        list[0].name = "nochannels";
        list[0].wav.channels = 0;
        list[1].name = "norate";
        list[1].wav.rate = 0;
        list[2].name = "noformat";
        list[2].wav.format = false;
        list[3].name = "hugedata";
        list[3].wav.datasize = 0xFFFFFFFF;
        return list;
    }

    // a home with the bad files as samples and as music, and one good sample
    std::string soundhome()
    {
        std::string home = freshdir("tmbadsound");
        mkdir((home + "/packages").c_str(), 0755);
        mkdir((home + "/packages/sounds").c_str(), 0755);
        mkdir((home + "/packages/sounds/bad").c_str(), 0755);
        for(const badsound &b : badsounds()) EXPECT_TRUE(writefile(home + "/packages/sounds/bad/" + b.name + ".wav", b.wav.bytes()));
        EXPECT_TRUE(writefile(home + "/packages/sounds/bad/good.wav", wavfile().bytes()));
        return home;
    }

    // registers, plays and plays as music every bad file, then the good one
    std::string badsoundscript()
    {
        std::string s;
        for(const badsound &b : badsounds())
            s += std::string("bs = (registersound bad/") + b.name + "); sound $bs; music sounds/bad/" + b.name + ".wav; ";
        return s + "bs = (registersound bad/good); sound $bs; ";
    }

    void expectrefused(const runresult &r)
    {
        for(const badsound &b : badsounds())
        {
            EXPECT_TRUE(r.hasline(std::string("failed to load sample: packages/sounds/bad/") + b.name + ".ogg")) << b.name << "\n" << r.out;
            EXPECT_TRUE(r.hasline(std::string("could not play music: packages/sounds/bad/") + b.name + ".wav")) << b.name << "\n" << r.out;
        }
        EXPECT_FALSE(r.contains("failed to load sample: packages/sounds/bad/good")) << r.out;
        EXPECT_TRUE(r.hasline("still running")) << r.out;
    }
}

TEST(soundfiles, liesinwavheadersarerefusedfromtheconsole)
{
    std::string home = soundhome();
    // sound files that tell the truth still play, as music too
    runresult r = rungame(badsoundscript() + "music sounds/bad/good.wav; music sounds/tm/rumble.ogg;"
                          "sleep 300 [echo still running; quit]", { emptyworld }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    expectrefused(r);
    EXPECT_FALSE(r.contains("could not play music: packages/sounds/bad/good.wav")) << r.out;
    EXPECT_FALSE(r.contains("could not play music: packages/sounds/tm/rumble.ogg")) << r.out;
}

TEST(soundfiles, liesinwavheadersarerefusedfromamapscript)
{
    std::string home = soundhome();
    runresult made = rungame("savemap badsounds; quit", { emptyworld }, home);
    ASSERT_EQ(made.status, 0) << made.out;
    ASSERT_TRUE(writefile(home + "/packages/base/badsounds.cfg", badsoundscript() + "\n"));
    runresult r = rungame("sleep 300 [echo still running; quit]", { "-lbadsounds" }, home);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.contains("read map packages/base/badsounds.ogz")) << r.out;
    expectrefused(r);
}
