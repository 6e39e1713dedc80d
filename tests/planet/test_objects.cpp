// The planet object system: identifiers from class names, the type tree and
// its depth-first lookup, singletons and their clash, creation by class name,
// the two ways a holder drops a reference, and the non-fatal assertions.
#include "planetfixture.h"
#include "engine/planet/factoriesinternal.h"

namespace
{
    std::string assertion(const char *component, int line)
    {
        return std::string("Assertion failure at ..\\engine\\planet\\EngineCore/") + component + ":" + std::to_string(line);
    }
    std::string hashtext(const char *name) { return std::to_string(CObjectType::hashname(name)); }
}

class planetobjects : public planetlogged
{
protected:
    void TearDown() override
    {
        // Types sit in static instance pointers and under the global roottype, so they would
        // outlast the test. They go before the base fixture does, because deleting a type still
        // writes to the log.
        releaseplanettypes();
        planetlogged::TearDown();
    }
};

TEST(planethash, identifiers)
{
    // These values fit hash * 8 + character, with capitals counted 32 below their code: abc gives
    // (97 * 8 + 98) * 8 + 99 = 7091, and ABC gives (33 * 8 + 34) * 8 + 35 = 2419. The byte 0xff
    // counts as a signed -1, hence 0xFFFFFFFF.
    const struct { const char *name; uint32_t id; } cases[] = {
        {"abc", 7091}, {"ABC", 2419}, {"", 0}, {"a", 97}, {"A", 33}, {"\xff", 0xFFFFFFFFu},
    };
    for(const auto &c : cases) EXPECT_EQ(CObjectType::hashname(c.name), c.id) << c.name;
    EXPECT_NE(CObjectType::hashname("CSimpleHeightMapFactory"), CObjectType::hashname("csimpleheightmapfactory"));
}

TEST_F(planetobjects, treeandlookup)
{
    registerfactorytypes();
    CObjectType *object = CPlanetaryObjectType::instanceptr, *factory = CPlanetaryFactoryType::instanceptr;
    ASSERT_TRUE(object && factory);
    EXPECT_EQ(object->parent.get(), &roottype);
    EXPECT_EQ(factory->parent.get(), object);
    std::vector<std::string> names;
    for(CObjectType *t : factory->children) names.push_back(t->name);
    // The comparison also fixes the order of the children. CMixedHeightMapFactory is not among
    // them because it hangs one level lower, under CSimpleHeightMapFactory.
    EXPECT_EQ(names, (std::vector<std::string>{"CSimpleHeightMapFactory", "CSimpleCraterFactory",
                                               "CSimpleColorMapFactory", "CGrassFactory"}));
    CObjectType *mixed = CMixedHeightMapFactoryType::instanceptr;
    EXPECT_EQ(mixed->parent.get(), CSimpleHeightMapFactoryType::instanceptr);
    // each type counts one reference per child type
    EXPECT_EQ(factory->count, 4);
    EXPECT_EQ(mixed->count, 0);

    for(const char *n : {"CPlanetaryObject", "CPlanetaryFactory", "CSimpleHeightMapFactory", "CMixedHeightMapFactory",
                         "CSimpleCraterFactory", "CSimpleColorMapFactory", "CGrassFactory"})
    {
        CObjectType *t = roottype.findtype(CObjectType::hashname(n));
        ASSERT_NE(t, nullptr) << n;
        EXPECT_EQ(t->name, n);
        EXPECT_EQ(severityof(std::string("Creating object type ") + n + " (TypeID=" + hashtext(n) + ")."), "DEBUG");
    }
    // The root answers to id 0 but stands for no class that can be made, so its createobject gives
    // null.
    EXPECT_EQ(roottype.findtype(0), &roottype);
    EXPECT_EQ(roottype.createobject(), nullptr);
    EXPECT_EQ(createobjectbyname("csimpleheightmapfactory"), nullptr);
    EXPECT_EQ(createobjectbyname("CObjectBase"), nullptr);

    // registering again makes nothing new
    size_t before = entries().size();
    registerfactorytypes();
    EXPECT_EQ(entries().size(), before);
}

TEST_F(planetobjects, holderskeepanddelete)
{
    registerfactorytypes();
    CObjectType *crater = CSimpleCraterFactoryType::instanceptr;
    CObjectBase *made = createobjectbyname("CSimpleCraterFactory");
    ASSERT_NE(dynamic_cast<CSimpleCraterFactory *>(made), nullptr);
    // A new object has no holder yet, but it already holds one reference to its type.
    EXPECT_EQ(made->count, 0);
    EXPECT_EQ(crater->count, 1);
    EXPECT_TRUE(logged("Creating object CSimpleCraterFactory (TypeID=" + hashtext("CSimpleCraterFactory") + ")."));
    {
        // The first holder takes the count from 0 to 1, so from here the object belongs to its
        // holders. When held leaves its block the count falls to 0, and made must not be used
        // after that.
        TRefHolder<CPlanetaryFactory> held(static_cast<CPlanetaryFactory *>(made));
        EXPECT_EQ(made->count, 1);
        {
            TRefHolder<CPlanetaryFactory> copy(held);
            EXPECT_EQ(made->count, 2);
        }
        EXPECT_EQ(made->count, 1);
        held.set(held.get()); // the same object: nothing changes
        EXPECT_EQ(made->count, 1);
    }
    // the last holder deleted it, and the object's end shows at SPAM
    EXPECT_EQ(crater->count, 0);
    EXPECT_EQ(severityof("Destroying object CSimpleCraterFactory (TypeID=" + hashtext("CSimpleCraterFactory") + ")."),
              "SPAM");

    // a holder of a type only counts
    {
        // Falling back to 0 through this holder leaves the type alive, unlike the object above.
        TRefHolder<CObjectType> typeholder(crater);
        EXPECT_EQ(crater->count, 1);
    }
    EXPECT_EQ(crater->count, 0);
    EXPECT_EQ(CSimpleCraterFactoryType::instanceptr, crater);
}

TEST_F(planetobjects, assertionsgoon)
{
    // dropping an object whose count is already 0 wraps it and deletes nothing
    registerfactorytypes();
    CObjectBase *made = createobjectbyname("CSimpleColorMapFactory");
    TRefHolder<CObjectBase>::releaseauto(made);
    EXPECT_TRUE(logged(assertion("Reference", 140)));
    EXPECT_EQ(made->counted(), 0x7FFF);
    // The release left made alive, so the test clears the wrapped count and deletes the object by
    // hand.
    made->count = 0;
    delete made;

    TRefHolder<CObjectBase> empty;
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_TRUE(logged(assertion("Reference", 74)));

    CManualRefCounter full;
    full.count = 0x7FFF;
    // 0x7FFF is the largest count 15 bits hold, so one more reference carries into the next bit
    // and the counted part returns to 0. The failed assertion is logged and the addition still
    // happens.
    full.addref();
    EXPECT_TRUE(logged(assertion("Reference", 133)));
    EXPECT_EQ(full.count, 0x8000); // the 16th bit is no part of the count
    full.count = 0;
    EXPECT_EQ(severityof(assertion("Reference", 133)), "CRITICAL");
}

TEST_F(planetobjects, secondsingletonclashes)
{
    registerfactorytypes();
    CSimpleHeightMapFactoryType *older = CSimpleHeightMapFactoryType::instanceptr;
    // The constructor hooks the new type under its parent and takes over instanceptr. Nothing here
    // deletes it, as a type goes together with its parent.
    CSimpleHeightMapFactoryType *newer = new CSimpleHeightMapFactoryType;
    std::string id = hashtext("CSimpleHeightMapFactory");
    EXPECT_TRUE(logged(assertion("Singleton", 46)));
    EXPECT_EQ(severityof("Object type CSimpleHeightMapFactory (TypeID=" + id +
                         ") and object type CSimpleHeightMapFactory (ID=" + id + ") have conflicting type ID's"),
              "ERROR");
    EXPECT_EQ(CSimpleHeightMapFactoryType::instanceptr, newer);
    int named = 0;
    for(CObjectType *t : CPlanetaryFactoryType::instanceptr->children) named += t->name == "CSimpleHeightMapFactory";
    EXPECT_EQ(named, 2);
    // The lookup returns the type that was added first. Creation by name agrees with it, so after
    // a clash new objects carry the older type while instanceptr names the newer one.
    EXPECT_EQ(roottype.findtype(CObjectType::hashname("CSimpleHeightMapFactory")), older);
    CObjectBase *made = createobjectbyname("CSimpleHeightMapFactory");
    EXPECT_EQ(made->type.get(), older);
    delete made;
}

TEST_F(planetobjects, deletingtheobjecttypedeletesthetree)
{
    registerfactorytypes();
    // Deleting a type deletes its children in turn, so this one call reaches
    // CMixedHeightMapFactory three levels down, and each type clears its own instance pointer.
    delete CPlanetaryObjectType::instanceptr;
    EXPECT_EQ(CPlanetaryObjectType::instanceptr, nullptr);
    EXPECT_EQ(CPlanetaryFactoryType::instanceptr, nullptr);
    EXPECT_EQ(CSimpleHeightMapFactoryType::instanceptr, nullptr);
    EXPECT_EQ(CMixedHeightMapFactoryType::instanceptr, nullptr);
    EXPECT_EQ(CSimpleCraterFactoryType::instanceptr, nullptr);
    EXPECT_EQ(CSimpleColorMapFactoryType::instanceptr, nullptr);
    EXPECT_EQ(CGrassFactoryType::instanceptr, nullptr);
    EXPECT_TRUE(roottype.children.empty());
    EXPECT_EQ(roottype.count, 0);
    EXPECT_EQ(severityof("Destroying object type CMixedHeightMapFactory (TypeID=" +
                         hashtext("CMixedHeightMapFactory") + ")."),
              "DEBUG");
    // This assertion is logged when a type goes while something still counts on it. Deleted
    // children give back their references to the parent, so an orderly delete stays silent.
    EXPECT_FALSE(logged(assertion("Object", 101)));
    // a name finds nothing until the types are made again
    EXPECT_EQ(createobjectbyname("CGrassFactory"), nullptr);
    registerfactorytypes();
    CObjectBase *grass = createobjectbyname("CGrassFactory");
    ASSERT_NE(dynamic_cast<CGrassFactory *>(grass), nullptr);
    EXPECT_EQ(static_cast<CGrassFactory *>(grass)->texture.id, -1);
    delete grass;
}

TEST_F(planetobjects, typedestroyedwhileobjectslive)
{
    CObjectType *t = new CObjectType(&roottype, "CTestThing");
    // the object is left behind on purpose: its type is gone
    new CObjectBase(t);
    // One live object keeps the count at 1, yet the delete goes through: the assertion is logged
    // and the type still leaves the root's children.
    delete t;
    EXPECT_TRUE(logged(assertion("Object", 101)));
    EXPECT_TRUE(roottype.children.empty());
}
