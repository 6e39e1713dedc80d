// Map transfer in cooperative editing on the dedicated server: the real game
// A uploads its map, the scripted peer B (127.0.0.2) is told and fetches it,
// A downloads it back, and a corrupt map that B uploads reaches A as a
// console error and an empty world while the game goes on.
#include <gtest/gtest.h>
#include <stdlib.h>
#include "fpsgamerun.h"

using namespace e2e;
using testpeer::enetpeer;
using testpeer::hex;

namespace
{
std::string str(const std::string &t) { return hex(t + std::string(1, '\0')); }
}

TEST_F(fpsgamerun, coopeditorsuploadanddownloadthemap)
{
    ASSERT_TRUE(start("127.0.49.2", { "-c4" })) << server.text;
    enetpeer b;
    ASSERT_TRUE(join(b, "127.0.0.2")) << server.text;
    send(b, "01 42 00 00 15 " + str("metl4") + " 01");
    ASSERT_TRUE(waitbytes(b, "14 " + str("metl4") + " 01", 0));
    launch("name A; sendmap; " + connectthen("127.0.49.2", joinedas(1),
                                             "sendmap; sleep 1500 [getmap; sleep 10000 [getmap; "
                                             "sleep 2500 [echo still here; quit]]]"));

    const std::string told = "1F " + str("[A uploaded map to server, \"/getmap\" to receive it]");
    ASSERT_TRUE(waitbytes(b, told, 0, {}, gametimeoutms)) << server.text;
    size_t seen = b.received.size();
    send(b, "2F");
    ASSERT_TRUE(waitbytes(b, "1F " + str("server sending map..."), seen));
    ASSERT_TRUE(serveuntil(b, {}, [&] { return countreceived(b, "30", seen, 2) > 0; }));
    std::string map;
    for(size_t i = seen; i < b.received.size(); i++)
        if(b.received[i].channel == 2 && (unsigned char)b.received[i].bytes[0] == 0x30) map = b.received[i].bytes.substr(1);
    std::string bytes = gzipbytes(map, false);
    ASSERT_GT(bytes.size(), 100u);
    EXPECT_EQ(bytes.substr(0, 4), "OCTA");

    // the same map cut in its octree: B uploads it for A's second download
    send(b, hex(gzipbytes(bytes.substr(0, bytes.size() / 2), true)), 2);
    ASSERT_TRUE(waitbytes(b, "1F " + str("[B uploaded map to server, \"/getmap\" to receive it]"), seen));
    finish({ &b });

    ASSERT_EQ(game.status, 0) << game.out;
    EXPECT_TRUE(game.inorder({ "\"sendmap\" only works in coopedit mode", "sending map...", "getting map...",
                               "received map", "getting map...", "received map", "still here" }))
        << game.out;
    // only the cut copy is refused (each download that gets it), with its problem
    int refused = 0, garbage = 0;
    for(const std::string &l : game.lines())
    {
        refused += l.compare(0, 18, "could not read map") == 0;
        garbage += l.compare(0, 40, "could not read map packages/base/getmap_") == 0 &&
                   l.find(".ogz: garbage in map (its octree ends early)") != std::string::npos;
    }
    EXPECT_GE(garbage, 1) << game.out;
    EXPECT_EQ(refused, garbage) << game.out;
    EXPECT_FALSE(game.contains("map is too large")) << game.out;
    // neither the upload's nor the downloads' files stay behind
    EXPECT_NE(system(("ls " + home + "/packages/base 2>/dev/null | grep -q map_").c_str()), 0);
}
