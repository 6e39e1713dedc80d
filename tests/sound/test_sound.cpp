// Slots, the sample cache, channels, map sounds and music against SDL_mixer
// on the dummy audio driver.
#include <gtest/gtest.h>
#include <SDL.h>
#include <SDL_mixer.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "engine/core/core.h"
#include "engine/shell/shell.h"
#include "engine/sound/sound.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "engine/shell/leastmodule.h"

namespace
{
    std::vector<std::string> lines;
    void capture(int category, const char *text) { lines.push_back(text); }
    // runscript() returns a string that the caller has to free; these tests look at the console
    // lines instead.
    void run(const char *script) { delete[] runscript(script); }
    // Counts lines equal to the whole text; each comparison adds 0 or 1.
    int count(const std::string &text)
    {
        int n = 0;
        for(const std::string &l : lines) n += l == text;
        return n;
    }

    // Opens the audio for each test and supplies two sound entities, one at the origin and one 10
    // units along x, both asking for map sound 0 within a radius of 100.
    struct soundtest : testing::Test
    {
        leastmodule::leastentities entities;
        mapentity sources[2];

        static void SetUpTestSuite()
        {
            // Must be set before SDL_Init(), which chooses the audio driver, so that no real sound
            // device is needed.
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            SDL_Init(SDL_INIT_AUDIO);
            addsearchdir(TM_SOURCE_DIR);
        }

        void SetUp() override
        {
            lines.clear();
            consolecapture = capture;
            // Set for each test because several tests change these two variables.
            setintvar("soundvol", 255, false);
            setintvar("maxsoundsatonce", 5, false);
            // Moves the clock on, so sounds started by the previous test do not count toward this
            // test's limit per frame.
            realclock += 1000;
            openaudio();
            ASSERT_FALSE(nosound);
            for(mapentity &e : sources)
            {
                e.entkind = entsound;
                e.entattrs[0] = 0;   // map sound 0
                e.entattrs[1] = 100; // radius
                // The list holds pointers to the fixture's own entities, so it must not be used
                // once the fixture is gone.
                entities.ents.append(&e);
            }
            sources[1].entpos = vec3(10, 0, 0);
            gameentities = &entities;
            soundcamera = soundview();
        }

        void TearDown() override
        {
            closeaudio();
            // Points to a member of this fixture, so it is cleared before the fixture is
            // destroyed.
            gameentities = nullptr;
            consolecapture = nullptr;
        }

        static int playing() { return Mix_Playing(-1); }
    };

    TEST_F(soundtest, registrationnumbersandsharedsamples)
    {
        // The command returns the slot number, counted from 0. The two beeps differ in volume and
        // get a slot each, but share one sample: three slots, two cache entries.
        EXPECT_EQ(runscriptint("registersound tm/beep 50"), 0);
        EXPECT_EQ(runscriptint("registersound tm/beep 100"), 1);
        EXPECT_EQ(runscriptint("registersound tm/hit 0"), 2);
        ASSERT_EQ(gamesounds.length, 3);
        EXPECT_EQ(gamesounds[0].sample, gamesounds[1].sample);
        EXPECT_NE(gamesounds[0].sample, gamesounds[2].sample);
        EXPECT_EQ(gamesounds[0].volume, 50);
        // Volume 0 at registration means the full 100.
        EXPECT_EQ(gamesounds[2].volume, 100);
        EXPECT_EQ(samplecache.entrycount, 2);
        EXPECT_EQ(findsoundslot("tm/beep", 100, gamesounds), 1);
        // In a search, volume 0 accepts any volume and gives the first slot of that name; another
        // volume must match exactly.
        EXPECT_EQ(findsoundslot("tm/beep", 0, gamesounds), 0);
        EXPECT_EQ(findsoundslot("tm/beep", 70, gamesounds), -1);
    }

    TEST_F(soundtest, mapsoundlimits)
    {
        // A limit of 0 becomes a single use, a negative one becomes 0, which means no limit, and a
        // positive one is kept. The file "x" need not exist, since registering does not load it.
        const struct { const char *script; int maxuses; } cases[] = {
            { "mapsound x 0 0", 1 },
            { "mapsound x 0 -1", 0 },
            { "mapsound x 0 3", 3 },
        };
        for(int i = 0; i < 3; i++)
        {
            EXPECT_EQ(runscriptint(cases[i].script), i);
            EXPECT_EQ(mapsounds[i].maxuses, cases[i].maxuses) << cases[i].script;
        }
    }

    TEST_F(soundtest, limiterdropsthesixthsoundofaframe)
    {
        // The number is not registered, so each start that passes the limiter leaves one message
        // to count.
        run("sound 99; sound 99; sound 99; sound 99; sound 99; sound 99");
        EXPECT_EQ(count("unregistered sound: 99"), 5);

        lines.clear();
        // A new clock value begins a new frame with a fresh count, so the 6 messages below come
        // from the limit of 0, which means no limit.
        realclock++;
        setintvar("maxsoundsatonce", 0, false);
        run("sound 99; sound 99; sound 99; sound 99; sound 99; sound 99");
        EXPECT_EQ(count("unregistered sound: 99"), 6);
    }

    TEST_F(soundtest, registeredsampleplays)
    {
        addsoundslot("tm/explosion", 0, 0, gamesounds);
        startsound(0, nullptr, nullptr);
        EXPECT_EQ(playing(), 1);
        EXPECT_TRUE(lines.empty());
        EXPECT_NE(gamesounds[0].sample->chunk, nullptr);
        // without a position there is nothing to re-mix
        for(const soundchannel &c : soundchannels) EXPECT_FALSE(c.inuse);
    }

    TEST_F(soundtest, nothingplayswithsoundvolzero)
    {
        addsoundslot("tm/explosion", 0, 0, gamesounds);
        setintvar("soundvol", 0, false);
        startsound(0, nullptr, nullptr);
        EXPECT_EQ(playing(), 0);
        // With the volume at 0 the sound is dropped before its sample is loaded.
        EXPECT_EQ(gamesounds[0].sample->chunk, nullptr);
    }

    TEST_F(soundtest, channelsfollowtheirslotwhenthelistgrows)
    {
        addsoundslot("tm/explosion", 0, 0, gamesounds);
        vec3 at(30, 0, 0);
        startsound(0, &at, nullptr);
        int channel = -1;
        // The index in soundchannels is also the mixer's channel number, which is how Mix_Volume()
        // can use it below.
        for(int i = 0; i < soundchannels.length; i++) if(soundchannels[i].inuse) channel = i;
        ASSERT_GE(channel, 0);
        EXPECT_EQ(soundchannels[channel].position, at);
        // enough slots to move the list's storage while the channel plays
        for(int i = 0; i < 100; i++) addsoundslot("tm/beep", i + 1, 0, gamesounds);
        // Had the channel kept a pointer to its slot, it could now lead into storage the list has
        // given up.
        EXPECT_EQ(soundchannels[channel].slot(), &gamesounds[0]);
        updatechannels();
        EXPECT_TRUE(soundchannels[channel].inuse);
        // A volume of -1 asks for the current value without changing it. The listener is at the
        // origin, so the distance is 30.
        EXPECT_EQ(Mix_Volume(channel, -1), distancevolume(255, 100, 30));
    }

    TEST_F(soundtest, missingsampleisreportedeachtime)
    {
        // Registering a file that does not exist succeeds; the failure shows when the sound is
        // started.
        addsoundslot("nosuch/sample", 0, 0, gamesounds);
        addsoundslot("../../outside", 0, 0, gamesounds);
        startsound(0, nullptr, nullptr);
        realclock++;
        startsound(0, nullptr, nullptr);
        // A failed load is not remembered, so each start tries again and reports again.
        EXPECT_EQ(count("failed to load sample: packages/sounds/nosuch/sample.ogg"), 2);
        startsound(1, nullptr, nullptr);
        EXPECT_EQ(count("failed to load sample: packages/sounds/../../outside.ogg"), 1);
        EXPECT_EQ(playing(), 0);
    }

    TEST_F(soundtest, playnamedsoundregistersonce)
    {
        playnamedsound("tm/beep", nullptr, 0);
        // The first call registered volume 0 as 100, so this one finds that slot. The 60 below
        // matches none and makes a second slot.
        playnamedsound("tm/beep", nullptr, 100);
        ASSERT_EQ(gamesounds.length, 1);
        EXPECT_EQ(gamesounds[0].volume, 100);
        playnamedsound("tm/beep", nullptr, 60);
        EXPECT_EQ(gamesounds.length, 2);
        EXPECT_EQ(playing(), 3);
    }

    TEST_F(soundtest, mapsoundsrespecttheirlimitandradius)
    {
        run("mapsound tm/rumble 0 0");
        // Both entities are in range, but the limit of 0 allows one use, which goes to the first.
        startmapsounds(soundview());
        EXPECT_EQ(sources[0].entsounding, 1);
        EXPECT_EQ(sources[1].entsounding, 0); // one channel at a time
        EXPECT_EQ(mapsounds[0].uses, 1);
        startmapsounds();
        EXPECT_EQ(playing(), 1);

        // Removes the map sound slots as well as stopping the channels, so the sound has to be
        // registered again below.
        resetmapsounds();
        EXPECT_EQ(sources[0].entsounding, 0);
        EXPECT_EQ(playing(), 0);
        EXPECT_EQ(mapsounds.length, 0);
        EXPECT_EQ(soundchannels.length, 0);

        run("mapsound tm/rumble 0 -1");
        soundview faraway;
        faraway.position = vec3(500, 0, 0);
        startmapsounds(faraway);
        EXPECT_EQ(playing(), 0);
        soundview near;
        // 105 from the first entity, beyond its radius of 100, and 95 from the second.
        near.position = vec3(105, 0, 0); // in range of the second only
        startmapsounds(near);
        EXPECT_EQ(sources[0].entsounding, 0);
        EXPECT_EQ(sources[1].entsounding, 1);
        // 5 from both: the second goes on playing and the first joins it, so two channels are in
        // use.
        near.position = vec3(5, 0, 0);
        startmapsounds(near);
        EXPECT_EQ(playing(), 2);
        EXPECT_EQ(mapsounds[0].uses, 2);
    }

    TEST_F(soundtest, resetsoundkeepsslotsandreleasesentities)
    {
        run("registersound tm/beep; mapsound tm/rumble 0 0");
        startmapsounds();
        ASSERT_EQ(sources[0].entsounding, 1);
        // Slots stay registered while channels, uses and loaded samples are dropped. With a limit
        // of one, a use left standing would keep the map sound from starting again below.
        resetsound();
        EXPECT_FALSE(nosound);
        EXPECT_EQ(sources[0].entsounding, 0);
        EXPECT_EQ(mapsounds[0].uses, 0);
        EXPECT_EQ(soundchannels.length, 0);
        EXPECT_EQ(gamesounds.length, 1);
        EXPECT_EQ(mapsounds.length, 1);
        EXPECT_EQ(mapsounds[0].sample->chunk, nullptr);
        startmapsounds();
        EXPECT_EQ(sources[0].entsounding, 1);
    }

    TEST_F(soundtest, music)
    {
        run("music nosuch.ogg");
        EXPECT_EQ(count("could not play music: packages/nosuch.ogg"), 1);
        run("music ../outside.ogg");
        EXPECT_EQ(count("could not play music: packages/../outside.ogg"), 1);

        // a short sample played as music, once, then its script runs once
        lines.clear();
        run("music sounds/tm/noammo.wav [echo musicdone]");
        // The script must wait for the end of the music and not run when it starts.
        EXPECT_TRUE(lines.empty());
        EXPECT_TRUE(Mix_PlayingMusic());
        // Waits 5 seconds at most, 500 times 10 ms. The script is run by updatechannels(), so the
        // loop has to keep calling it.
        for(int i = 0; i < 500 && count("\f1musicdone") == 0; i++)
        {
            SDL_Delay(10);
            updatechannels();
        }
        EXPECT_EQ(count("\f1musicdone"), 1);
        // A second update shows that the script was dropped after its one run.
        updatechannels();
        EXPECT_EQ(count("\f1musicdone"), 1);

        // an empty name stops the music and stores no script
        run("music sounds/tm/explosion.ogg");
        EXPECT_TRUE(Mix_PlayingMusic());
        run("music \"\" [echo never]");
        EXPECT_FALSE(Mix_PlayingMusic());
        updatechannels();
        EXPECT_EQ(count("\f1never"), 0);
    }
}

namespace
{
    TEST_F(soundtest, everyshippedsoundloads)
    {
        ASSERT_TRUE(runscriptfile("data/sounds.cfg"));
        // Has to be changed along with data/sounds.cfg when sounds are added or removed.
        EXPECT_EQ(gamesounds.length, 66);
        // No limit, because the sounds are started within one frame and would otherwise be dropped
        // after the fifth.
        setintvar("maxsoundsatonce", 0, false);
        // 1 and not 0, since at 0 the samples would not be loaded.
        setintvar("soundvol", 1, false); // quiet, and nothing waits for them
        for(int i = 0; i < gamesounds.length; i++) startsound(i, nullptr, nullptr);
        for(const char *name : { "free/splash1", "free/splash2", "brom/jump", "brom/land", "free/rumble" })
            playnamedsound(name, nullptr, 0);
        // A sample that fails to load prints a line, so any line captured here is a failure and
        // names its cause.
        for(const std::string &l : lines) ADD_FAILURE() << l;
        for(const soundslot &slot : gamesounds) EXPECT_NE(slot.sample->chunk, nullptr) << slot.sample->name;
    }
}
