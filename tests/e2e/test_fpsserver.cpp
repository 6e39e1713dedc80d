// The shooter's dedicated server as peers meet it: its options, the welcome
// each peer gets, the notice when one leaves, and its answers on the
// information port. Scripted ENet peers connect from their own loopback
// sources; each test gives the server an address of its own.
#include <gtest/gtest.h>
#include "fpsserverrun.h"

using namespace e2e;
using testpeer::hex;

// The password goes in on the command line, and the test then looks for it in the two places it
// could show: the process's own command line and everything the server printed.
TEST_F(fpsserverrun, optionsaretakenandthepasswordneverseen)
{
    ASSERT_TRUE(start("127.0.41.1", { "-c4", "-ndesc", "-o1", "-psecret" })) << server.text;
    EXPECT_EQ(server.text.find("unknown command-line option"), std::string::npos) << server.text;
    std::string cmdline = server.cmdline();
    // Finding "-ndesc" shows that the command line was really read; without it, the missing
    // password below would prove nothing.
    EXPECT_NE(cmdline.find("-ndesc"), std::string::npos) << cmdline;
    EXPECT_EQ(cmdline.find("secret"), std::string::npos) << cmdline;
    // The reply repeats the request byte, then gives the number of clients, 0 here; the 04 is the
    // limit from "-c4", and the last five bytes are "desc" with its terminating zero.
    EXPECT_EQ(ask("127.0.41.1", "01"), std::vector<std::string>{ "01 00 05 80 00 01 00 00 04 00 00 64 65 73 63 00" });
    server.stop();
    EXPECT_EQ(server.text.find("secret"), std::string::npos) << server.text;
}

TEST_F(fpsserverrun, peersarewelcomedtoldwholeftandanswered)
{
    const std::string ip = "127.0.41.2";
    ASSERT_TRUE(start(ip, { "-c4", "-ndesc" })) << server.text;
    // With nobody connected the list after F6 is empty and no F5 reply follows.
    EXPECT_EQ(ask(ip, "00 01 FF"), std::vector<std::string>{ "00 01 FF FF 67 00 F6" });

    testpeer::enetpeer a, b;
    ASSERT_TRUE(a.open("127.0.0.1", ip));
    ASSERT_TRUE(testpeer::serviceuntil({ &a }, [&] { return firstmessage(a) != nullptr; })) << server.text;
    const testpeer::packet *wa = firstmessage(a);
    EXPECT_TRUE(wa->reliable);
    // The second byte is the client number: 0 for a, 1 for b below.
    EXPECT_EQ(hex(wa->bytes), "00 00 80 00 01 00 0E 01 64 64 00 00 06 00 00 00 00 01 28");

    ASSERT_TRUE(b.open("127.0.0.2", ip));
    ASSERT_TRUE(testpeer::serviceuntil({ &a, &b }, [&] { return firstmessage(b) != nullptr; })) << server.text;
    const testpeer::packet *wb = firstmessage(b);
    EXPECT_TRUE(wb->reliable);
    // The later peer also hears of those already there: after its own welcome, the block from 21
    // names client 0 and repeats the twelve state bytes a was given, and FF ends the list.
    EXPECT_EQ(hex(wb->bytes), "00 01 80 00 01 00 0E 01 64 64 00 00 06 00 00 00 00 01 28 "
                             "21 00 01 00 00 01 64 64 00 00 06 00 00 00 00 01 28 FF");

    EXPECT_EQ(ask(ip, "01"), std::vector<std::string>{ "01 02 05 80 00 01 00 00 04 00 00 64 65 73 63 00" });
    // One request brings three replies: the client numbers 0 and 1 after F6, then an F5 reply for
    // each. These end in 7F 00 00, the first three bytes of 127.0.0.x, so the peer's last address
    // byte is not given out.
    EXPECT_EQ(ask(ip, "00 01 FF"), (std::vector<std::string>{
                                       "00 01 FF FF 67 00 F6 00 01",
                                       "00 01 FF FF 67 00 F5 00 00 00 00 00 00 00 64 00 06 00 01 7F 00 00",
                                       "00 01 FF FF 67 00 F5 01 00 00 00 00 00 00 64 00 06 00 01 7F 00 00",
                                   }));
    // No client has number 5, so the reply ends in 01 where the ones above have 00.
    EXPECT_EQ(ask(ip, "00 01 05"), std::vector<std::string>{ "00 01 05 FF 67 01" });
    EXPECT_EQ(ask(ip, "00 02"), std::vector<std::string>{ "00 02 FF 67 01 00 00" });
    EXPECT_EQ(ask(ip, "00 07"), std::vector<std::string>{ "00 07 FF 67 01" });
    std::vector<std::string> uptime = ask(ip, "00 00");
    ASSERT_EQ(uptime.size(), 1u);
    // the seconds since the server started, one byte this early
    EXPECT_EQ(uptime[0].substr(0, 11), "00 00 FF 67");
    // Five bytes in hex with spaces between make 5 * 2 + 4 = 14 characters: the four checked above
    // and one for the seconds.
    EXPECT_EQ(uptime[0].size(), 14u) << uptime[0];

    // Counted before a leaves, so that b.received[seen] is the first packet b gets afterwards.
    size_t seen = b.received.size();
    a.leave();
    ASSERT_TRUE(testpeer::serviceuntil({ &a, &b }, [&] { return b.received.size() > seen; })) << server.text;
    EXPECT_EQ(b.received[seen].channel, 1);
    EXPECT_TRUE(b.received[seen].reliable);
    // The second byte is the number of the client that left, a's 0.
    EXPECT_EQ(hex(b.received[seen].bytes), "05 00");
    EXPECT_TRUE(server.waitfor("disconnected client (127.0.0.1)\n")) << server.text;
    EXPECT_EQ(ask(ip, "01"), std::vector<std::string>{ "01 01 05 80 00 01 00 00 04 00 00 64 65 73 63 00" });
}
