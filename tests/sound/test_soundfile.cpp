// Our look at sound files before the libraries get them: the kinds the first
// bytes show, and every lie a WAV header can tell.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string>
#include "engine/sound/soundinternal.h"
#include "tests/fixtures/filebytes.h"

using namespace filebytes;

namespace
{
    // Builds the body of a "fmt " chunk. The extra zero bytes go after the fields wavformat
    // writes, and the align argument is passed through untouched, so a case can give a frame size
    // that contradicts its channels and bits.
    std::string format(unsigned tag, unsigned channels, unsigned rate, unsigned bits, int align = -1, size_t extra = 0)
    {
        return wavformat(tag, channels, rate, bits, align) + std::string(extra, '\0');
    }
    // 64 bytes exactly. The "data past the end" case claims 65, one more than there is, so a
    // change of this length has to change that number too.
    const std::string samples(64, '\x10');
    // A format the checks accept: two channels of 16 bits make a frame of 4 bytes, so the 64
    // sample bytes are 16 whole frames. The refused cases reuse it wherever the format is not the
    // lie.
    const std::string pcm = chunk("fmt ", format(1, 2, 22050, 16));

    // The size comes from the string and not from a search for a zero byte, because the headers
    // are full of zero bytes.
    bool ok(const std::string &file) { return wavcontainerok((const unsigned char *)file.data(), file.size()); }
    bool sample(const std::string &file) { return soundsampleok((const unsigned char *)file.data(), file.size()); }
    bool music(const std::string &file) { return soundmusicok((const unsigned char *)file.data(), file.size()); }
}

TEST(wavcontainer, truthfulfilespass)
{
    // The second and third files sit on the limits: one channel at rate 1000, and eight channels
    // at rate 192000. Each carries a single frame of data, 1 byte for 8-bit mono and 8 * 2 = 16
    // bytes for the other. Their neighbours just outside, 0 and 9 channels and rates 999 and
    // 192001, are among the refused files below.
    const std::string cases[] = {
        riffwave(pcm + chunk("data", samples)),
        riffwave(chunk("fmt ", format(1, 1, 1000, 8)) + chunk("data", std::string(1, 'x'))),
        riffwave(chunk("fmt ", format(1, 8, 192000, 16)) + chunk("data", std::string(16, 'x'))),
        riffwave(chunk("LIST", "INFOabcd") + chunk("fact", "1234") + pcm + chunk("JUNK", "ab") + chunk("data", samples)),
        riffwave(chunk("fmt ", format(1, 2, 44100, 16, -1, 2)) + chunk("data", samples)), // with the extension size
        riffwave(pcm + chunk("data", samples) + "trailing junk after the data"),
        riffwave(pcm + chunk("data", std::string(5, 'x'))), // a data chunk of odd size ends the walk
    };
    // A truthful WAV has to pass the container check and both uses built on a sound file, so a
    // rule tightened for one of them shows up here.
    for(const std::string &c : cases)
    {
        EXPECT_TRUE(ok(c));
        EXPECT_TRUE(sample(c));
        EXPECT_TRUE(music(c));
    }
}

TEST(wavcontainer, liesarerefused)
{
    // A case departs from an accepted file in one respect, so a failure points at one rule. Some
    // are stricter than the format itself: the odd LIST chunk is followed by a zero byte and
    // refused all the same, and JUNK is refused before the format although it passes between
    // format and data above. The short format keeps 14 of its 16 bytes, which cuts off the bits
    // per sample. The "not WAVE" header gives its length, 12, because the literal contains zero
    // bytes.
    const struct { const char *what; std::string file; } cases[] = {
        { "no channels", riffwave(chunk("fmt ", format(1, 0, 22050, 16)) + chunk("data", samples)) },
        { "nine channels", riffwave(chunk("fmt ", format(1, 9, 22050, 16)) + chunk("data", samples)) },
        { "rate 0", riffwave(chunk("fmt ", format(1, 1, 0, 16)) + chunk("data", samples)) },
        { "rate 999", riffwave(chunk("fmt ", format(1, 1, 999, 16)) + chunk("data", samples)) },
        { "rate 192001", riffwave(chunk("fmt ", format(1, 1, 192001, 16)) + chunk("data", samples)) },
        { "24 bits", riffwave(chunk("fmt ", format(1, 1, 22050, 24)) + chunk("data", samples)) },
        { "4-bit ADPCM", riffwave(chunk("fmt ", format(2, 1, 22050, 4)) + chunk("data", samples)) },
        { "16-bit ADPCM", riffwave(chunk("fmt ", format(0x11, 1, 22050, 16)) + chunk("data", samples)) },
        { "frame size lies", riffwave(chunk("fmt ", format(1, 2, 22050, 16, 1)) + chunk("data", samples)) },
        { "short format", riffwave(chunk("fmt ", format(1, 1, 22050, 16).substr(0, 14)) + chunk("data", samples)) },
        { "no format", riffwave(chunk("data", samples)) },
        { "data before format", riffwave(chunk("data", samples) + pcm) },
        { "two formats", riffwave(pcm + pcm + chunk("data", samples)) },
        { "no data", riffwave(pcm) },
        { "empty data", riffwave(pcm + chunk("data", "")) },
        { "huge data", riffwave(pcm + chunk("data", samples, 0xFFFFFFFF)) },
        { "data past the end", riffwave(pcm + chunk("data", samples, 65)) },
        { "chunk past the end", riffwave(chunk("LIST", "abcd", 0x7FFFFFF0) + pcm + chunk("data", samples)) },
        { "odd chunk before the data", riffwave(chunk("LIST", "abc") + std::string(1, '\0') + pcm + chunk("data", samples)) },
        { "other chunk before the format", riffwave(chunk("JUNK", "abcd") + pcm + chunk("data", samples)) },
        { "nameless chunk before the format", riffwave(chunk(std::string(4, '\0'), "abcd") + pcm + chunk("data", samples)) },
        { "cut in a chunk header", riffwave(pcm + "dat") },
        { "not WAVE", std::string("RIFF\x10\0\0\0AVI ", 12) + pcm + chunk("data", samples) },
        { "nothing after the header", riffwave("") },
    };
    for(const auto &c : cases)
    {
        // The case's name goes into the message, since the file itself is binary and would tell
        // the reader nothing.
        EXPECT_FALSE(ok(c.file)) << c.what;
        EXPECT_FALSE(sample(c.file)) << c.what;
        EXPECT_FALSE(music(c.file)) << c.what;
    }
}

TEST(soundfilekinds, firstbytesdecide)
{
    // The smallest strings that can hold the tags: 1080 + 4 = 1084 here and 44 + 4 = 48 for the
    // other. One byte less and the tag would no longer fit.
    std::string mod(1084, '\0');
    mod.replace(1080, 4, "M.K.");
    std::string s3m(48, '\0');
    s3m.replace(44, 4, "SCRM");
    // WAV and Ogg may serve as samples and as music, the other known kinds as music alone, and an
    // unknown kind as neither. The WAV entry is a complete file, because a bare "RIFF" counts as
    // unknown.
    const struct { std::string bytes; soundfilekind kind; bool sample, music; } cases[] = {
        { riffwave(pcm + chunk("data", samples)), soundwav, true, true },
        { "OggS\0\x02", soundogg, true, true },
        { "fLaC\0\0\0\x22", soundflac, false, true },
        { "MThd\0\0\0\x06", soundmidi, false, true },
        { "ID3\x03\0", soundmp3, false, true },
        { "\xFF\xFB\x90\x64", soundmp3, false, true },
        { "Extended Module: x", soundmod, false, true },
        { "IMPMname", soundmod, false, true },
        { s3m, soundmod, false, true },
        { mod, soundmod, false, true },
        { "FORM\0\0\0\x10" "AIFF", soundunknown, false, false },
        { "Creative Voice File\x1a", soundunknown, false, false },
        { "RIFF", soundunknown, false, false },
        { "", soundunknown, false, false },
        { "plain text", soundunknown, false, false },
    };
    for(const auto &c : cases)
    {
        // data() of an empty string is still a valid pointer, so the empty case tests a size of 0
        // and not a null pointer.
        const unsigned char *p = (const unsigned char *)c.bytes.data();
        // Eight bytes are enough to recognise a case and keep the 1084-byte module out of the
        // message.
        EXPECT_EQ(detectsoundfile(p, c.bytes.size()), c.kind) << c.bytes.substr(0, 8);
        EXPECT_EQ(soundsampleok(p, c.bytes.size()), c.sample) << c.bytes.substr(0, 8);
        EXPECT_EQ(soundmusicok(p, c.bytes.size()), c.music) << c.bytes.substr(0, 8);
    }
}
