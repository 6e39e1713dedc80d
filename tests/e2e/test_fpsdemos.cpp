// Demos on the dedicated server as an administrator peer drives them: the
// recording of a match, its listing, its download as a gzip demo file whose
// records are checked, the store of the five newest, and their clearing.
#include <gtest/gtest.h>
#include <zlib.h>
#include "fpsgamerun.h"

using namespace e2e;
using testpeer::enetpeer;
using testpeer::hex;

namespace
{
// Gives the text and its closing zero as hex, the form that send and waitbytes take: str("m1") is
// "6D 31 00".
std::string str(const std::string &t) { return hex(t + std::string(1, '\0')); }
std::string servertext(const std::string &t) { return "1F " + str(t); }

// Reads four bytes, lowest first, so 00 01 00 00 gives 256. There is no bounds check: the caller
// must know that s reaches at + 4.
int int32at(const std::string &s, size_t at)
{
    // The cast through unsigned char keeps a byte of 0x80 or more from being sign-extended over
    // the higher bytes.
    unsigned int u = 0;
    for(int i = 0; i < 4; i++) u |= (unsigned int)(unsigned char)s[at + i] << (8 * i);
    return (int)u;
}

// Both helpers work on what the peer has received since an index, so a test takes the size of
// received before it sends and an older reply cannot satisfy the wait.
struct fpsdemos : fpsserverrun
{
    // the text of the first server message since the index that starts with the prefix
    static std::string textfrom(const enetpeer &p, const std::string &prefix, size_t from)
    {
        for(size_t i = from; i < p.received.size(); i++)
        {
            const std::string &b = p.received[i].bytes;
            // The type byte 1F is part of the search, so the prefix matches only at the start of a
            // server text. Building the result from c_str ends it at the text's own zero, even
            // when more messages follow in the packet.
            for(size_t at = b.find("\x1F" + prefix); at != std::string::npos; at = b.find("\x1F" + prefix, at + 1))
                return std::string(b.c_str() + at + 1);
        }
        // Empty means not yet received; recordmatch polls on that and also returns it for its own
        // failures.
        return "";
    }
    // A records one match on the map and stops it; the recorded text
    std::string recordmatch(enetpeer &a, const std::string &map)
    {
        // The order matters: recording is enabled for the next match, the map vote starts that
        // match, and 4C stops it. The vote passes at once only while A is the sole voter.
        size_t seen = a.received.size();
        send(a, "4B 01");
        if(!waitbytes(a, servertext("demo recording is enabled for next match"), seen)) return "";
        send(a, "15 " + str(map) + " 00");
        if(!waitbytes(a, servertext("recording demo"), seen)) return "";
        settle({ &a });
        seen = a.received.size();
        send(a, "4C");
        if(!serveuntil(a, {}, [&] { return !textfrom(a, "demo \"", seen).empty(); })) return "";
        return textfrom(a, "demo \"", seen);
    }
};
}

TEST_F(fpsdemos, anadministratorrecordslistsgetsandclearsdemos)
{
    const std::string ip = "127.0.49.1";
    ASSERT_TRUE(start(ip, { "-c4", "-psecret" })) << server.text;
    enetpeer a;
    ASSERT_TRUE(join(a, "127.0.0.1"));
    send(a, "01 41 00 00");
    // This index also serves the wait for 34 00 02 below, the reply that gives client 0 privilege
    // 2.
    size_t seen = a.received.size();
    send(a, "4B 01");
    settle({ &a });
    // not yet an administrator: nothing changes
    EXPECT_EQ(countreceived(a, servertext("demo recording is enabled for next match"), seen), 0);
    send(a, "36 01 " + str("secret"));
    ASSERT_TRUE(waitbytes(a, "34 00 02", seen)) << server.text;

    std::string recorded = recordmatch(a, "m1");
    ASSERT_FALSE(recorded.empty()) << server.text;
    // Strips the 6 characters of demo " in front and the 10 of " recorded behind, leaving the
    // description that the listing must repeat exactly.
    std::string info = recorded.substr(6, recorded.size() - 6 - 10);
    EXPECT_EQ(recorded.substr(recorded.size() - 10), "\" recorded");
    size_t comma = info.find(": ffa/default, m1, ");
    ASSERT_NE(comma, std::string::npos) << info;
    // The separator searched for is 19 characters long with the map m1, so the rest is the size.
    std::string size = info.substr(comma + 19);
    EXPECT_EQ(size.substr(size.size() - 2), "kB") << info;
    EXPECT_NE(size.find('.'), std::string::npos) << info;
    // Five characters from the point on: the point itself, two decimals and kB.
    EXPECT_EQ(size.size() - size.find('.'), 5u) << info;

    seen = a.received.size();
    send(a, "46");
    ASSERT_TRUE(waitbytes(a, "47 01 " + str(info), seen)) << info;

    seen = a.received.size();
    send(a, "48 01");
    ASSERT_TRUE(serveuntil(a, {}, [&] { return countreceived(a, "49", seen, 2) > 0; }));
    const testpeer::packet *file = nullptr;
    // The pointer leads into a.received, so A must not be serviced again until the file's bytes
    // have been unpacked.
    for(size_t i = seen; i < a.received.size(); i++) if(a.received[i].channel == 2) file = &a.received[i];
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->reliable);
    ASSERT_EQ((unsigned char)file->bytes[0], 0x49);
    std::string demo = gzipbytes(file->bytes.substr(1), false);
    // 36 is the 24-byte header (16 of magic, 4 of version, 4 of protocol) plus the first record's
    // 12 bytes of time, channel and length.
    ASSERT_GT(demo.size(), 36u);
    EXPECT_EQ(hex(demo.substr(0, 24)), hex("TORMAQUELIN_DEMO") + " 01 00 00 00 00 01 00 00");
    EXPECT_EQ(int32at(demo, 24), 0);
    EXPECT_EQ(int32at(demo, 28), 1);
    int welcome = int32at(demo, 32);
    // The second record's 12 header bytes must lie inside the data before int32at reads them.
    ASSERT_LE(36u + welcome + 12, demo.size());
    EXPECT_EQ(hex(demo.substr(36, 14)), "00 FF 80 00 01 01 14 6D 31 00 00 01 1C 0A");
    size_t next = 36 + welcome;
    EXPECT_EQ(int32at(demo, next), 0);
    EXPECT_EQ(int32at(demo, next + 4), 1);
    EXPECT_EQ(int32at(demo, next + 8), 7);
    // The name A sent before the recording began, forwarded as a block of client 0 with 4 bytes:
    // the recording has it from the start.
    EXPECT_EQ(hex(demo.substr(next + 12, 7)), "55 00 04 01 41 00 00");

    // five more on another map: the first is dropped
    for(int i = 0; i < 5; i++) ASSERT_FALSE(recordmatch(a, "m2").empty()) << i << server.text;
    seen = a.received.size();
    send(a, "46");
    ASSERT_TRUE(waitbytes(a, "47 05", seen));
    std::string list;
    // Joins all packets since the request, so that the absence of m1 is checked over the whole
    // reply.
    for(size_t i = seen; i < a.received.size(); i++) list += a.received[i].bytes;
    EXPECT_EQ(list.find(", m1, "), std::string::npos);
    EXPECT_NE(list.find(", m2, "), std::string::npos);

    seen = a.received.size();
    send(a, "4D 00");
    ASSERT_TRUE(waitbytes(a, servertext("cleared all demos"), seen));
    // The listing is asked for again because the message alone does not prove the store is empty;
    // 47 00 is a count of zero.
    send(a, "46");
    EXPECT_TRUE(waitbytes(a, "47 00", seen));
}

namespace
{
// a demo file's bytes: the header, then records of (time, channel, bytes)
struct demorecord
{
    int time, channel;
    std::string bytes;
    int length = -1; // the length field when it does not tell the truth
};
// The inverse of int32at: 256 becomes 00 01 00 00.
std::string le32text(int v)
{
    std::string s(4, '\0');
    for(int i = 0; i < 4; i++) s[i] = (char)((unsigned int)v >> (8 * i));
    return s;
}
// The defaults build the same header the server's download is checked for above. A record's length
// of 0 or more replaces the true size, which lets a case claim more bytes than follow.
std::string demofile(const std::vector<demorecord> &records, const std::string &magic = "TORMAQUELIN_DEMO",
                     int version = 1, int protocol = 256)
{
    std::string out = magic + le32text(version) + le32text(protocol);
    for(const demorecord &r : records)
        out += le32text(r.time) + le32text(r.channel) + le32text(r.length >= 0 ? r.length : (int)r.bytes.size()) + r.bytes;
    return out;
}
bool writegzip(const std::string &path, const std::string &bytes)
{
    gzFile f = gzopen(path.c_str(), "wb9");
    if(!f) return false;
    bool ok = bytes.empty() || gzwrite(f, bytes.data(), (unsigned)bytes.size()) == (int)bytes.size();
    // gzclose writes out what is still buffered, so its result counts too; it stands first so that
    // the file is closed even after a failed write.
    return gzclose(f) == Z_OK && ok;
}
}

TEST(fpsdemoplayback, localplaybackrefusesbadfilesandendstruncatedones)
{
    // The literal is split because \x1F would otherwise take the f of from as another hex digit.
    const std::string said = "\x1F" "from the demo" + std::string(1, '\0');
    const std::vector<demorecord> good = { { 0, 1, said }, { 300, 1, said } };
    // The truncated case keeps the header, the first record's 12 bytes and 5 of its 15 message
    // bytes, so that text is not among its expected lines. The huge length case claims 2^31 - 1
    // bytes where 15 follow.
    const struct
    {
        const char *name;
        bool write;
        std::string file;
        // Expected output in order; a single line marks a file that is refused before playback.
        std::vector<std::string> lines;
    } cases[] = {
        { "missing", false, "", { "could not read demo \"x.dmo\"" } },
        { "bad magic", true, demofile(good, "TORMAQUELIN_DEMX"), { "\"x.dmo\" is not a demo file" } },
        { "short header", true, demofile({}).substr(0, 20), { "\"x.dmo\" is not a demo file" } },
        { "version 2", true, demofile(good, "TORMAQUELIN_DEMO", 2),
          { "demo \"x.dmo\" requires an newer version of Tormaquelin" } },
        { "protocol 255", true, demofile(good, "TORMAQUELIN_DEMO", 1, 255),
          { "demo \"x.dmo\" requires an older version of Tormaquelin" } },
        { "good", true, demofile(good),
          { "playing demo \"x.dmo\"", "from the demo", "from the demo", "demo playback finished", "still here" } },
        { "truncated", true, demofile(good).substr(0, 24 + 12 + 5),
          { "playing demo \"x.dmo\"", "demo playback finished", "still here" } },
        { "huge length", true, demofile({ { 0, 1, said }, { 0, 1, said, 0x7FFFFFFF } }),
          { "playing demo \"x.dmo\"", "from the demo", "demo playback finished", "still here" } },
        { "bad channel", true, demofile({ { 0, 3, said } }),
          { "playing demo \"x.dmo\"", "demo playback finished", "still here" } },
        // a record made by a death, then a block whose own sender leaves in it
        { "sender leaves its block", true,
          demofile({ { 0, 1, said }, { 100, 1, testpeer::fromhex("10 45 55 45 45 05 45 2E") }, { 300, 1, said } }),
          { "playing demo \"x.dmo\"", "from the demo",
            "skipped a record of demo \"x.dmo\" at 100 ms: message 5 in the block of client 69", "from the demo",
            "demo playback finished", "still here" } },
    };
    for(const auto &c : cases)
    {
        std::string home = freshdir("tmdemo");
        if(c.write)
        {
            ASSERT_TRUE(writegzip(home + "/x.dmo", c.file)) << c.name;
        }
        // The last record is at 300 ms, so the delayed echo comes after playback and shows that
        // the game outlived it.
        runresult r = rungame("mode -3; map x; sleep 1200 [echo still here; quit]", {}, home);
        EXPECT_EQ(r.status, 0) << c.name << r.out;
        EXPECT_TRUE(r.inorder(c.lines)) << c.name << r.out;
        if(c.lines.size() == 1)
        {
            // inorder only proves that the refusal was printed; this proves that playback did not
            // start as well.
            EXPECT_FALSE(r.contains("playing demo")) << c.name << r.out;
        }
    }
}
