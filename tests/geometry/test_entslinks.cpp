// Entity octree links: which cubes list an entity, and the link modes.
#include "tests/world/maptestmodule.h"
#include "engine/geometry/geometry.h"

using maptest::mapfixture;

namespace
{
    // One cube whose lists hold the searched entity: its origin, its edge length, and how often
    // the index occurs there, so a double link shows as a count of 2.
    struct listing
    {
        ivec3 origin;
        int size, count;
    };

    // Walks the tree depth first: c is an array of eight siblings of edge s inside the parent at
    // o, and a child array is entered with half that edge. Both lists of a cube add to one count.
    void findlistings(cube *c, const ivec3 &o, int s, int index, dynarray<listing> &out)
    {
        for(int i = 0; i < 8; i++)
        {
            ivec3 co = childorigin(o, i, s);
            if(c[i].extinfo && c[i].extinfo->entlists)
            {
                cubeentlists &l = *c[i].extinfo->entlists;
                int n = 0;
                for(int j = 0; j < l.otherents.length; j++) n += l.otherents[j] == index;
                for(int j = 0; j < l.mapmodelents.length; j++) n += l.mapmodelents[j] == index;
                if(n) out.append({co, s, n});
                // Checked for each list met, even one without the index: the origin and size
                // stored in it must match the cube the walk reached.
                EXPECT_EQ(l.listorigin.x, co.x);
                EXPECT_EQ(l.listsize, s);
            }
            if(c[i].subcubes) findlistings(c[i].subcubes, co, s / 2, index, out);
        }
    }

    dynarray<listing> listings(int index)
    {
        dynarray<listing> out;
        // The root is itself an array of eight cubes, so the walk starts at half the world's edge.
        findlistings(octroot, ivec3(0, 0, 0), worldspan / 2, index, out);
        return out;
    }

    struct entlinks : mapfixture
    {
        void SetUp() override
        {
            mapfixture::SetUp();
            // a tree fine enough below 512 that the leaf size decides
            findcubeat(0, 0, 0, 32);
            findcubeat(128, 64, 64, 32);
            octaentsize = 128;
            entselradius = 2;
        }
    };
}

TEST_F(entlinks, listedonceinthecubeoftheleafsize)
{
    struct
    {
        vec3 pos;
        // With a selection radius of 2, x = 100 spans 98 to 102 and fits the cube 0 to 128; x =
        // 127 spans 125 to 129, crosses 128, and needs the 256 cube.
        int size;
    } cases[] = {{vec3(100, 100, 100), 128}, {vec3(127, 100, 100), 256}};
    for(auto &c : cases)
    {
        // Starting from an empty map puts the new entity at index 0, which the calls below rely
        // on.
        clearmap();
        addentity(entlight, c.pos);
        relinkentity(0);
        dynarray<listing> found = listings(0);
        ASSERT_EQ(found.length, 1) << c.pos.x;
        EXPECT_EQ(found[0].size, c.size);
        EXPECT_EQ(found[0].origin.x, 0);
        EXPECT_EQ(found[0].count, 1);
        EXPECT_EQ(mapentities()[0]->entlinked, 1);
        unlinkentity(0);
        EXPECT_EQ(listings(0).length, 0);
        EXPECT_EQ(mapentities()[0]->entlinked, 0);
    }
}

TEST_F(entlinks, guardedmodesandremovingwhatisnotlisted)
{
    addentity(entlight, vec3(100, 100, 100));
    addentity(entlight, vec3(300, 100, 100));
    setentlink(1, 0);
    setentlink(1, 0); // already linked: nothing
    // A second link that got through would raise this count to 2.
    EXPECT_EQ(listings(0)[0].count, 1);
    setentlink(0, 1); // not linked: nothing
    unlinkentity(1);  // unconditional, but nothing is listed
    EXPECT_EQ(listings(0).length, 1);
    linkallents();
    // Entity 1 gets its first link here, while entity 0, linked before, must not be listed twice.
    EXPECT_EQ(listings(1).length, 1);
    EXPECT_EQ(listings(0)[0].count, 1);
    setentlink(1, 99); // outside the vector
}

TEST_F(entlinks, boxoutsidetheworldreachestheborder)
{
    addentity(entlight, vec3(-50, 2000, 100));
    relinkentity(0);
    dynarray<listing> found = listings(0);
    ASSERT_EQ(found.length, 1);
    // Neither coordinate is inside the world, so each axis ends at the nearest border cube: x =
    // -50 at origin 0, y = 2000 at origin 512.
    EXPECT_EQ(found[0].origin.x, 0);
    EXPECT_EQ(found[0].origin.y, 512);
}

// a map file may place an entity at any finite position
TEST_F(entlinks, farpositionsmakeboundedboxes)
{
    const vec3 far[] = {vec3(-6e32f, 100, 100), vec3(3e12f, 3e12f, 3e12f), vec3(100, 2147483000.0f, -2147483000.0f)};
    for(const vec3 &p : far)
    {
        mapentity &e = addentity(entlight, p);
        ivec3 bmin, bsize;
        ASSERT_TRUE(entlinkbox(e, bmin, bsize));
        for(int k = 0; k < 3; k++)
        {
            // Converting a float such as -6e32 to int is undefined, so the position has to be
            // limited before it becomes a cube coordinate.
            EXPECT_LE(abs(bmin[k]), (1 << 22) + 64) << k;
            EXPECT_GT(bsize[k], 0) << k;
        }
        relinkentity(mapentities().length - 1);
    }
}

TEST_F(entlinks, leafsizezerostillends)
{
    octaentsize = 0;
    addentity(entlight, vec3(100, 100, 100));
    relinkentity(0);
    // Only a lower bound, since the test is about the linking coming to an end, not about how many
    // cubes list the entity.
    EXPECT_GE(listings(0).length, 1);
    // the box straddles a 4-cell boundary, so one size up
    EXPECT_EQ(entleafsize(ivec3(98, 98, 98), ivec3(4, 4, 4)), 8);
    octaentsize = 128;
}

TEST_F(entlinks, freedtreesdropthelistsoftheirentities)
{
    addentity(entlight, vec3(100, 100, 100));
    relinkentity(0);
    // a new map frees the old tree with its lists, then the vector is empty
    makeemptymap();
    EXPECT_EQ(mapentities().length, 0);
    // The search takes a bare index, so a list left over in the new tree would still be found
    // although the entity is gone.
    EXPECT_EQ(listings(0).length, 0);
}
