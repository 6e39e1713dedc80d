// Our look at sound files before the libraries get them: the kinds the first
// bytes show, and every lie a WAV header can tell.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string>
#include "engine/sound/soundinternal.h"

namespace
{
    void put16(std::string &s, unsigned v)
    {
        s += char(v & 255);
        s += char(v >> 8 & 255);
    }
    void put32(std::string &s, uint32_t v)
    {
        put16(s, v & 0xFFFF);
        put16(s, v >> 16);
    }
    std::string chunk(const std::string &id, const std::string &body, int64_t size = -1)
    {
        std::string c = id;
        put32(c, size < 0 ? uint32_t(body.size()) : uint32_t(size));
        return c + body;
    }
    std::string format(unsigned tag, unsigned channels, unsigned rate, unsigned bits, int align = -1, size_t extra = 0)
    {
        std::string f;
        put16(f, tag);
        put16(f, channels);
        put32(f, rate);
        put32(f, rate * channels * bits / 8);
        put16(f, align < 0 ? channels * bits / 8 : unsigned(align));
        put16(f, bits);
        return f + std::string(extra, '\0');
    }
    std::string riff(const std::string &chunks) { return "RIFF" + std::string("\x00\x00\x00\x00", 4) + "WAVE" + chunks; }
    const std::string samples(64, '\x10');
    const std::string pcm = chunk("fmt ", format(1, 2, 22050, 16));

    bool ok(const std::string &file) { return wavcontainerok((const unsigned char *)file.data(), file.size()); }
    bool sample(const std::string &file) { return soundsampleok((const unsigned char *)file.data(), file.size()); }
    bool music(const std::string &file) { return soundmusicok((const unsigned char *)file.data(), file.size()); }
}

TEST(wavcontainer, truthfulfilespass)
{
    const std::string cases[] = {
        riff(pcm + chunk("data", samples)),
        riff(chunk("fmt ", format(1, 1, 1000, 8)) + chunk("data", std::string(1, 'x'))),
        riff(chunk("fmt ", format(1, 8, 192000, 16)) + chunk("data", std::string(16, 'x'))),
        riff(chunk("LIST", "INFOabcd") + chunk("fact", "1234") + pcm + chunk("JUNK", "ab") + chunk("data", samples)),
        riff(chunk("fmt ", format(1, 2, 44100, 16, -1, 2)) + chunk("data", samples)), // with the extension size
        riff(pcm + chunk("data", samples) + "trailing junk after the data"),
        riff(pcm + chunk("data", std::string(5, 'x'))), // a data chunk of odd size ends the walk
    };
    for(const std::string &c : cases)
    {
        EXPECT_TRUE(ok(c));
        EXPECT_TRUE(sample(c));
        EXPECT_TRUE(music(c));
    }
}

TEST(wavcontainer, liesarerefused)
{
    const struct { const char *what; std::string file; } cases[] = {
        { "no channels", riff(chunk("fmt ", format(1, 0, 22050, 16)) + chunk("data", samples)) },
        { "nine channels", riff(chunk("fmt ", format(1, 9, 22050, 16)) + chunk("data", samples)) },
        { "rate 0", riff(chunk("fmt ", format(1, 1, 0, 16)) + chunk("data", samples)) },
        { "rate 999", riff(chunk("fmt ", format(1, 1, 999, 16)) + chunk("data", samples)) },
        { "rate 192001", riff(chunk("fmt ", format(1, 1, 192001, 16)) + chunk("data", samples)) },
        { "24 bits", riff(chunk("fmt ", format(1, 1, 22050, 24)) + chunk("data", samples)) },
        { "4-bit ADPCM", riff(chunk("fmt ", format(2, 1, 22050, 4)) + chunk("data", samples)) },
        { "16-bit ADPCM", riff(chunk("fmt ", format(0x11, 1, 22050, 16)) + chunk("data", samples)) },
        { "frame size lies", riff(chunk("fmt ", format(1, 2, 22050, 16, 1)) + chunk("data", samples)) },
        { "short format", riff(chunk("fmt ", format(1, 1, 22050, 16).substr(0, 14)) + chunk("data", samples)) },
        { "no format", riff(chunk("data", samples)) },
        { "data before format", riff(chunk("data", samples) + pcm) },
        { "two formats", riff(pcm + pcm + chunk("data", samples)) },
        { "no data", riff(pcm) },
        { "empty data", riff(pcm + chunk("data", "")) },
        { "huge data", riff(pcm + chunk("data", samples, 0xFFFFFFFF)) },
        { "data past the end", riff(pcm + chunk("data", samples, 65)) },
        { "chunk past the end", riff(chunk("LIST", "abcd", 0x7FFFFFF0) + pcm + chunk("data", samples)) },
        { "odd chunk before the data", riff(chunk("LIST", "abc") + std::string(1, '\0') + pcm + chunk("data", samples)) },
        { "other chunk before the format", riff(chunk("JUNK", "abcd") + pcm + chunk("data", samples)) },
        { "nameless chunk before the format", riff(chunk(std::string(4, '\0'), "abcd") + pcm + chunk("data", samples)) },
        { "cut in a chunk header", riff(pcm + "dat") },
        { "not WAVE", std::string("RIFF\x10\0\0\0AVI ", 12) + pcm + chunk("data", samples) },
        { "nothing after the header", riff("") },
    };
    for(const auto &c : cases)
    {
        EXPECT_FALSE(ok(c.file)) << c.what;
        EXPECT_FALSE(sample(c.file)) << c.what;
        EXPECT_FALSE(music(c.file)) << c.what;
    }
}

TEST(soundfilekinds, firstbytesdecide)
{
    std::string mod(1084, '\0');
    mod.replace(1080, 4, "M.K.");
    std::string s3m(48, '\0');
    s3m.replace(44, 4, "SCRM");
    const struct { std::string bytes; soundfilekind kind; bool sample, music; } cases[] = {
        { riff(pcm + chunk("data", samples)), soundwav, true, true },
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
        const unsigned char *p = (const unsigned char *)c.bytes.data();
        EXPECT_EQ(detectsoundfile(p, c.bytes.size()), c.kind) << c.bytes.substr(0, 8);
        EXPECT_EQ(soundsampleok(p, c.bytes.size()), c.sample) << c.bytes.substr(0, 8);
        EXPECT_EQ(soundmusicok(p, c.bytes.size()), c.music) << c.bytes.substr(0, 8);
    }
}
