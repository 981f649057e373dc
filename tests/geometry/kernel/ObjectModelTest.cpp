/*
 * Checks the object model below the handles: type codes, the links between objects, the
 * notifications that travel along them and the external objects cached through them. TestEntity
 * stands in for real geometry and writes each notice and each destructor run into a Journal. Each
 * link joins a first and a second object, appears in the lists of both, and has a registered kind
 * that says which side hears of changes. A link can also hold its second object: release passes
 * ownership to a link if there is one, and the object dies when its last link goes. The later
 * tests change or delete objects while notices are being delivered.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "geometry/kernel/DnGeEntity3d.h"
#include "geometry/kernel/DnGeExternalGeom.h"
#include "geometry/kernel/DnGeImpEntity3d.h"
#include "geometry/kernel/DnGeImpExternalObject.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeMatrix3d.h"
#include "geometry/kernel/DnGePlane.h"

namespace {

// Records what it is told and how often it dies, so tests can see every notification.
struct Journal {
    int modified = 0;
    // Counts notices that a linked object is going away, whereas destroyed counts the entity's own
    // destructor runs.
    int deleted = 0;
    int transformed = 0;
    int domainChanged = 0;
    int destroyed = 0;
    int externalCreated = 0;
};

// A minimal concrete entity without geometry, whose handlers count calls. The journal is borrowed
// and must outlive the entity, so tests declare it first; entities that share one journal add up
// in the same counters.
class TestEntity : public DnGeImpEntity3d {
public:
    explicit TestEntity(Journal* journal, int code = 1) : m_journal(journal) { setStoredCode(code); }
    // The copy reports to the same journal, so its destruction is counted along with that of its
    // source.
    TestEntity(const TestEntity& other) : DnGeImpEntity3d(other), m_journal(other.m_journal) {}
    ~TestEntity() override
    {
        if (m_journal)
            ++m_journal->destroyed;
    }

    int type(bool useStored) const override
    {
        // The stored code may carry a minus sign, which is stripped here: -4 is reported as 4.
        // Without useStored the sign and value play no part.
        return useStored ? (storedCode() < 0 ? -storedCode() : storedCode()) : DnGeEntityId::kEntity3d;
    }
    TestEntity* copy(const DnGeImpObject* owner) const override { return new (owner) TestEntity(*this); }
    TestEntity* copy() const override { return new TestEntity(*this); }
    // With no geometry to compare, only the object itself counts as equal.
    bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol&) const override { return &other == this; }
    void transformBy(const DnGeMatrix3d& m) override
    {
        lastMatrix = m;
        // An entity has to announce its own transform; without this call linked objects would
        // never hear of it and a cached external object would survive the change.
        notifyTransformed(m);
    }
    bool isOn(const DnGePoint3d&, const DnGeTol&) const override { return false; }
    void* createExternalObject() const override
    {
        // Null tells the caller that there is nothing to make, which is the default state of a
        // test entity.
        if (!makesExternal)
            return nullptr;
        if (m_journal)
            ++m_journal->externalCreated;
        // Any stable address serves; with no library loaded, deleting it does nothing.
        return const_cast<int*>(&kFakeHandle);
    }

    void linkedObjectModified(DnGeLink*) override
    {
        if (m_journal)
            ++m_journal->modified;
    }
    void linkedObjectDeleted(DnGeLink*) override
    {
        if (m_journal)
            ++m_journal->deleted;
    }
    void linkedObjectTransformed(DnGeLink* link, const DnGeMatrix3d& m) override
    {
        if (m_journal)
            ++m_journal->transformed;
        // The base handler falls back to linkedObjectModified, so one transform raises both the
        // transformed and the modified counter.
        DnGeImpEntity3d::linkedObjectTransformed(link, m);
    }
    void linkedObjectDomainChanged(DnGeLink*) override
    {
        if (m_journal)
            ++m_journal->domainChanged;
    }

    bool makesExternal = false;
    DnGeMatrix3d lastMatrix;
    // Only the address is used, as a recognisable handle; the value is not read.
    static const int kFakeHandle;

private:
    Journal* m_journal;
};
const int TestEntity::kFakeHandle = 0;

// Counts the links on which the object is either first or second. nextLink is asked through the
// object because one link sits in two lists and the object decides which one to follow.
int linkCount(const DnGeImpObject& obj)
{
    int n = 0;
    for (DnGeLink* l = obj.firstLink(); l != nullptr; l = obj.nextLink(l))
        ++n;
    return n;
}

TEST(GeometryObjectModel, IsKindOfFollowsTheCodeTable)
{
    Journal j;
    // The two entities differ in the sign of the stored code, which decides how they answer to
    // codes 0 and 1 when useStored is true.
    TestEntity entity3d(&j, 5);
    TestEntity entity2d(&j, -4);
    DnGeImpPlanarEnt plane;
    // The 15 is the kind of geometry behind the handle, not the object's own type, which stays 77.
    DnGeImpExternalObject external(nullptr, 15);
    struct Case {
        const DnGeImpObject* object;
        int code;
        bool useStored;
        bool expected;
    };
    // All four objects answer to 67, but the external object does not answer to 1. The plane
    // answers to 25 only with useStored, because its plain type is 24. With useStored, the entity
    // stored as -4 answers to 0 and not to 1; without it, the same entity answers to 1.
    const Case cases[] = {
        {&entity3d, 67, false, true},  {&entity2d, 67, false, true}, {&plane, 67, false, true},
        {&external, 67, false, true},  {&entity3d, 1, false, true},  {&entity2d, 1, false, true},
        {&plane, 1, false, true},      {&external, 1, false, false}, {&entity3d, 0, true, false},
        {&entity2d, 0, true, true},    {&plane, 0, true, false},     {&entity2d, 1, true, false},
        {&plane, 28, false, true},     {&plane, 24, false, true},    {&plane, 25, true, true},
        {&plane, 25, false, false},    {&external, 77, false, true}, {&external, 77, true, true},
        {&entity3d, 28, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " stored " << c.useStored);
        EXPECT_EQ(c.object->isKindOf(c.code, c.useStored), c.expected);
    }
    EXPECT_EQ(plane.type(false), 24);
    EXPECT_EQ(plane.type(true), 25);
    EXPECT_EQ(external.type(true), 77);
}

TEST(GeometryLinks, UnknownKindSelfLinkAndNullAreRefused)
{
    Journal j;
    TestEntity a(&j), b(&j);
    EXPECT_FALSE(a.addLink(&b, "NoSuchKind"));
    EXPECT_FALSE(a.addLink(&b, nullptr));
    EXPECT_FALSE(a.addLink(&a, "Curve_SampleData"));
    EXPECT_FALSE(a.addLink(nullptr, "Curve_SampleData"));
    // A refused link must leave no trace in either list, as a half-inserted one would later be
    // walked by notifications.
    EXPECT_EQ(a.firstLink(), nullptr);
    EXPECT_EQ(b.firstLink(), nullptr);
    EXPECT_EQ(DnGeLinkKindRegistry::find("NoSuchKind"), nullptr);
    const DnGeLinkKind* kind = DnGeLinkKindRegistry::find("Entity_ExternalObj");
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->firstType, 1);
    EXPECT_EQ(kind->secondType, 77);
    EXPECT_TRUE(kind->notifyFirst && kind->notifySecond);
}

TEST(GeometryLinks, RegistryHoldsTheThirteenKinds)
{
    struct Row {
        const char* name;
        int first, second;
        bool notifyFirst, notifySecond;
    };
    // Each row gives the name, the type codes of the first and second object, and who is notified.
    // Every kind notifies its first object; the three sampled or cached curve kinds and the
    // external object kind notify the second as well.
    const Row rows[] = {
        {"PointOnCurve3d_Curve3d", 7, 15, true, false},     {"PointOnSurface_Surface", 8, 28, true, false},
        {"ExactOffsetCurve_Curve", 15, 15, true, false},    {"ExactOffsetSurface_Surface", 51, 28, true, false},
        {"CompositeCurve_Curve3d", 47, 15, true, false},    {"CurveCurveInt3d_Curve3d", 60, 15, true, false},
        {"Curve_SamplePoints", 15, 41, true, true},         {"Curve_IntervalBoundBlock", 15, 75, true, true},
        {"Curve_SampleData", 15, 72, true, true},           {"CompositeCurve_InvalidArc", 47, 17, true, false},
        {"Entity_ExternalObj", 1, 77, true, true},          {"CurveSurfaceInt_Entity3d", 78, 1, true, false},
        {"SurfaceSurfaceInt_Surface", 79, 28, true, false},
    };
    for (const Row& r : rows) {
        const DnGeLinkKind* kind = DnGeLinkKindRegistry::find(r.name);
        ASSERT_NE(kind, nullptr) << r.name;
        EXPECT_STREQ(kind->name(), r.name);
        EXPECT_EQ(kind->firstType, r.first);
        EXPECT_EQ(kind->secondType, r.second);
        EXPECT_EQ(kind->notifyFirst != 0, r.notifyFirst);
        EXPECT_EQ(kind->notifySecond != 0, r.notifySecond);
    }
}

TEST(GeometryLinks, NotificationsReachOnlyTheSideTheKindNames)
{
    // "ExactOffsetCurve_Curve" tells the first object of changes of the second, never the reverse.
    Journal ja, jb;
    // Separate journals keep the two sides apart, so a notice sent the wrong way shows up in jb.
    TestEntity offset(&ja), base(&jb);
    ASSERT_TRUE(offset.addLink(&base, "ExactOffsetCurve_Curve"));
    base.notifyModified();
    base.notifyDomainChanged();
    base.transformBy(DnGeMatrix3d::translation({1, 0, 0}));
    EXPECT_EQ(ja.modified, 2); // the transform falls back to the modified handler
    EXPECT_EQ(ja.domainChanged, 1);
    EXPECT_EQ(ja.transformed, 1);
    offset.notifyModified();
    // This only sends the notice and does not unlink: the offset link still delivers when base is
    // modified again below.
    offset.notifyDeleted();
    EXPECT_EQ(jb.modified, 0);
    EXPECT_EQ(jb.deleted, 0);
    // A kind with notifySecond only in that direction ("Curve_SampleData" tells both).
    TestEntity cache(&jb);
    ASSERT_TRUE(base.addLink(&cache, "Curve_SampleData"));
    base.notifyModified();
    EXPECT_EQ(jb.modified, 1);
    // Both dependents of base hear this change: the cache raises jb.modified from 0 to 1 and the
    // offset raises ja.modified from 2 to 3.
    EXPECT_EQ(ja.modified, 3);
    EXPECT_TRUE(base.removeLink(&cache, "Curve_SampleData"));
}

TEST(GeometryLinks, RemoveLinkOnlyRemovesLinksWhereThisIsFirst)
{
    Journal j;
    TestEntity a(&j), b(&j);
    ASSERT_TRUE(b.addLink(&a, "ExactOffsetCurve_Curve")); // b first, a second
    EXPECT_FALSE(a.removeLink(&b, "ExactOffsetCurve_Curve"));
    // The kind must match as well as the direction, so this call finds nothing and the link stays.
    EXPECT_FALSE(b.removeLink(&a, "Curve_SampleData"));
    EXPECT_EQ(linkCount(a), 1);
    EXPECT_TRUE(b.removeLink(&a, "ExactOffsetCurve_Curve"));
    // One link is threaded through both lists, so a single removal has to empty both.
    EXPECT_EQ(a.firstLink(), nullptr);
    EXPECT_EQ(b.firstLink(), nullptr);
}

TEST(GeometryLinks, ListsVisitNewestFirstAndFindByName)
{
    Journal j;
    TestEntity hub(&j), c1(&j), c2(&j), c3(&j);
    ASSERT_TRUE(hub.addLink(&c1, "Curve_SampleData"));
    ASSERT_TRUE(hub.addLink(&c2, "Curve_IntervalBoundBlock"));
    ASSERT_TRUE(hub.addLink(&c3, "Curve_SampleData"));
    // c3 was linked last and is met first. The next search steps over c2, whose link is of another
    // kind, and reaches c1.
    DnGeLink* first = hub.findLink("Curve_SampleData");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->secondObject(), &c3);
    DnGeLink* next = hub.findNextLink(first, "Curve_SampleData");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->secondObject(), &c1);
    EXPECT_EQ(hub.findNextLink(next, "Curve_SampleData"), nullptr);
    EXPECT_EQ(linkCount(hub), 3);
    EXPECT_EQ(linkCount(c2), 1);
    EXPECT_TRUE(hub.removeLink(&c2, "Curve_IntervalBoundBlock"));
    EXPECT_EQ(linkCount(hub), 2);
    EXPECT_EQ(c2.firstLink(), nullptr);
}

TEST(GeometryLinks, ReleasedObjectsLiveAsLongAsTheirLinks)
{
    Journal owner, dependent;
    // Both are made with new, since release and the links delete the objects they take over; a
    // stack object must never be released.
    auto* base = new TestEntity(&owner);
    auto* cache = new TestEntity(&dependent);
    ASSERT_TRUE(base->addLink(cache, "Curve_SampleData"));
    EXPECT_FALSE(cache->release()); // the link now holds it
    ASSERT_NE(base->findLink("Curve_SampleData"), nullptr);
    EXPECT_TRUE(base->findLink("Curve_SampleData")->holdsSecond());
    EXPECT_EQ(dependent.destroyed, 0);
    delete base; // the only holding link goes: the cache dies with it
    EXPECT_EQ(owner.destroyed, 1);
    EXPECT_EQ(dependent.destroyed, 1);
    // An unlinked object is deleted at once by release.
    auto* lone = new TestEntity(&dependent);
    // True means the object was deleted on the spot, false that a link took it over or that the
    // argument was null.
    EXPECT_TRUE(lone->release());
    EXPECT_EQ(dependent.destroyed, 2);
    EXPECT_FALSE(DnGeImpObject::release(nullptr));
}

TEST(GeometryLinks, RemovingTheHoldingLinkDeletesTheHeldObject)
{
    Journal j;
    TestEntity base(&j);
    auto* cache = new TestEntity(&j);
    ASSERT_TRUE(base.addLink(cache, "Curve_SampleData"));
    cache->release();
    EXPECT_TRUE(base.removeLink(cache, "Curve_SampleData"));
    // Only the cache has died at this point; base uses the same journal but lives until the test
    // ends.
    EXPECT_EQ(j.destroyed, 1);
    EXPECT_EQ(base.firstLink(), nullptr);
}

TEST(GeometryLinks, HoldMovesToAnotherLinkWhenOneGoes)
{
    Journal j;
    TestEntity curveA(&j), curveB(&j);
    auto* shared = new TestEntity(&j);
    ASSERT_TRUE(curveA.addLink(shared, "Curve_SampleData"));
    ASSERT_TRUE(curveB.addLink(shared, "Curve_SampleData"));
    shared->release(); // held by the newest link (to curveB)
    EXPECT_TRUE(curveB.removeLink(shared, "Curve_SampleData"));
    // The hold must pass on before the old link disappears. Otherwise shared would die here while
    // curveA still pointed to it, or be left without an owner.
    EXPECT_EQ(j.destroyed, 0); // the link to curveA took the hold over
    EXPECT_TRUE(curveA.findLink("Curve_SampleData")->holdsSecond());
    EXPECT_TRUE(curveA.removeLink(shared, "Curve_SampleData"));
    EXPECT_EQ(j.destroyed, 1);
}

// Deletes itself when told of a change, the way caches drop stale data.
class SelfDeletingCache : public TestEntity {
public:
    using TestEntity::TestEntity;
    // Works only for objects made with new. Nothing may touch the object after this statement, and
    // the notifier must not use the link it was just delivering through.
    void linkedObjectModified(DnGeLink*) override { delete this; }
};

// Removes another link of the notifier while a notification is being delivered.
class LinkRemover : public TestEntity {
public:
    // Both pointers are borrowed and identify the link to be removed; the remover owns neither
    // object.
    LinkRemover(Journal* j, DnGeImpObject* notifier, DnGeImpObject* victim)
        : TestEntity(j), m_notifier(notifier), m_victim(victim)
    {
    }
    void linkedObjectModified(DnGeLink*) override
    {
        // Null is enough here because the TestEntity handler ignores its argument and only counts.
        TestEntity::linkedObjectModified(nullptr);
        m_notifier->removeLink(m_victim, "Curve_SampleData");
    }

private:
    DnGeImpObject* m_notifier;
    DnGeImpObject* m_victim;
};

TEST(GeometryLinks, HandlersMayDeleteThemselvesAndRemoveLinksDuringDelivery)
{
    Journal j, victimJournal;
    TestEntity base(&j);
    auto* cache1 = new SelfDeletingCache(&j);
    auto* victim = new TestEntity(&victimJournal);
    auto* remover = new LinkRemover(&j, &base, victim);
    auto* cache2 = new SelfDeletingCache(&j);
    // Linking order fixes delivery order, newest first: cache2, remover, victim, cache1. The
    // remover must come after the victim in this list, or the victim would be told before it is
    // removed. After release each object lives only through its link.
    for (DnGeImpObject* o : std::vector<DnGeImpObject*>{cache1, victim, remover, cache2}) {
        ASSERT_TRUE(base.addLink(o, "Curve_SampleData"));
        o->release();
    }
    // Newest first: cache2 deletes itself, the remover takes the victim out before its turn,
    // then cache1 deletes itself.
    base.notifyModified();
    // The victim was still linked when delivery began, so the notifier must not run from a list of
    // targets gathered beforehand without checking them again.
    EXPECT_EQ(victimJournal.modified, 0);
    EXPECT_EQ(victimJournal.destroyed, 1);
    // These are the two caches. The remover shares the journal but survives, and the victim
    // reports to its own.
    EXPECT_EQ(j.destroyed, 2);
    EXPECT_EQ(linkCount(base), 1); // the remover is left
    base.notifyModified();
    EXPECT_EQ(linkCount(base), 1);
}

// A dependent that deletes the object which is notifying it.
class NotifierKiller : public TestEntity {
public:
    using TestEntity::TestEntity;
    // Deleting the first object also drops the link that holds this killer, so the handler's own
    // object is gone when delete returns and no member may be used afterwards.
    void linkedObjectModified(DnGeLink* link) override { delete link->firstObject(); }
};

TEST(GeometryLinks, AHandlerMayDeleteTheNotifyingObject)
{
    Journal j;
    auto* base = new TestEntity(&j);
    auto* killer = new NotifierKiller(&j);
    auto* other = new TestEntity(&j);
    ASSERT_TRUE(base->addLink(other, "Curve_SampleData"));
    other->release();
    ASSERT_TRUE(base->addLink(killer, "Curve_SampleData"));
    killer->release();
    base->notifyModified(); // killer runs first (newest) and deletes base with both caches
    // Counts base, other and killer. The modified counter stays 0 because killer overrides the
    // counting handler and other dies before its turn, so delivery has to stop once the notifier
    // is gone.
    EXPECT_EQ(j.destroyed, 3);
    EXPECT_EQ(j.modified, 0);
}

TEST(GeometryLinks, ChainsOfHeldObjectsDieWithTheirRoot)
{
    Journal j;
    auto* root = new TestEntity(&j);
    DnGeImpObject* previous = root;
    constexpr int kDepth = 200;
    for (int i = 0; i < kDepth; ++i) {
        auto* next = new TestEntity(&j);
        ASSERT_TRUE(previous->addLink(next, "Curve_SampleData"));
        // From here the object is kept alive only by the link from its predecessor, which forms a
        // chain in which each member holds the next.
        next->release();
        previous = next;
    }
    delete root;
    // The root plus 200 held objects gives 201; a smaller number would mean that the cascade
    // stopped part of the way.
    EXPECT_EQ(j.destroyed, kDepth + 1);
}

TEST(GeometryLinks, ExternalObjectLifeCycle)
{
    Journal j;
    auto* entity = new TestEntity(&j);
    EXPECT_EQ(entity->externalObject(), nullptr); // nothing to make
    // The earlier null result is not remembered, so the next request asks the entity again and
    // succeeds.
    entity->makesExternal = true;
    void* handle = entity->externalObject();
    EXPECT_EQ(handle, &TestEntity::kFakeHandle);
    EXPECT_EQ(j.externalCreated, 1);
    // The external object is stored as the second object of a holding link, which serves both as
    // the cache entry and as its owner.
    DnGeLink* link = entity->findLink("Entity_ExternalObj");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->holdsSecond());
    EXPECT_EQ(link->secondObject()->type(true), 77);
    // Found again, not made again.
    EXPECT_EQ(entity->externalObject(), handle);
    EXPECT_EQ(j.externalCreated, 1);
    // Any change drops the stale external object and its link.
    entity->notifyModified();
    EXPECT_EQ(entity->findLink("Entity_ExternalObj"), nullptr);
    EXPECT_EQ(entity->externalObject(), handle);
    EXPECT_EQ(j.externalCreated, 2);
    // Moving the entity counts as a change too, so the cached object must go just as it does after
    // notifyModified.
    entity->translateBy({1, 2, 3});
    EXPECT_EQ(entity->findLink("Entity_ExternalObj"), nullptr);
    EXPECT_EQ(entity->externalObject(), handle);
    entity->notifyDomainChanged();
    EXPECT_EQ(entity->findLink("Entity_ExternalObj"), nullptr);
    // Makes the external object once more, so that the deletion below has one to take along.
    entity->externalObject();
    // Deleting the entity deletes its external object (ASan reports a leak otherwise).
    delete entity;
    EXPECT_EQ(j.destroyed, 1);
}

TEST(GeometryLinks, ExternalObjectCopiesShareOneHandle)
{
    DnGeImpExternalObject original(const_cast<int*>(&TestEntity::kFakeHandle), 28);
    DnGeImpExternalObject* copy = original.copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &original);
    EXPECT_EQ(copy->handle(), original.handle());
    EXPECT_EQ(copy->kind(), 28);
    // Deleting one copy must leave the shared handle with the remaining object.
    delete copy;
    EXPECT_EQ(original.handle(), &TestEntity::kFakeHandle);
}

TEST(GeometryExternalLibrary, LookupsNeedAnAbsolutePathToALibrary)
{
    EXPECT_EQ(externalGeomLibraryPath(), "");
    EXPECT_EQ(getExternalGeomProc(kDnGeCreateExternalSurfaceSymbol), nullptr);
    EXPECT_FALSE(setExternalGeomLibraryPath("libm.so.6")); // bare names are never searched for
    EXPECT_EQ(externalGeomLibraryPath(), "");
    EXPECT_EQ(getExternalGeomProc("cos"), nullptr);
    // The setter only judges the form of the path. A library that does not exist is noticed later,
    // when each symbol lookup returns null.
    EXPECT_TRUE(setExternalGeomLibraryPath("/nonexistent/dir/libgeom.so"));
    EXPECT_EQ(getExternalGeomProc("cos"), nullptr);
    EXPECT_EQ(getExternalGeomProc(nullptr), nullptr);
    Journal j;
    TestEntity entity(&j);
    // Without a loaded library there is no creation function to call, so the result is null and
    // not an error.
    EXPECT_EQ(createExternalSurface(entity), nullptr);
    deleteExternalCurve(nullptr);
    deleteExternalSurface(const_cast<int*>(&TestEntity::kFakeHandle)); // missing entry: nothing happens
    // The path outlasts the call that sets it, so this replaces the nonexistent one before other
    // tests run.
    EXPECT_TRUE(setExternalGeomLibraryPath(""));
}

} // namespace

#include <thread>

namespace {

// Two threads link the same pair in opposite directions. If each call locked its first object and
// then its second, each thread could hold one lock and wait forever for the other. A failure would
// therefore show as a hang, not as a failed expectation.
TEST(GeometryLinks, LinkingOnePairBothWaysFromTwoThreadsDoesNotDeadlock)
{
    Journal j;
    TestEntity a(&j), b(&j);
    auto work = [](DnGeImpObject* first, DnGeImpObject* second) {
        for (int i = 0; i < 20000; ++i) {
            first->addLink(second, "ExactOffsetCurve_Curve");
            // removeLink only takes links on which the caller is first, so each thread removes its
            // own link and not the one made by the other thread.
            first->removeLink(second, "ExactOffsetCurve_Curve");
        }
    };
    std::thread t1(work, &a, &b);
    std::thread t2(work, &b, &a);
    // Both joins must come before the lists are read and before a and b leave scope.
    t1.join();
    t2.join();
    EXPECT_EQ(a.firstLink(), nullptr);
    EXPECT_EQ(b.firstLink(), nullptr);
}

} // namespace
