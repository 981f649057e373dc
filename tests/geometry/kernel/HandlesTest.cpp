/*
 * Checks who deletes whom between geometry handles and their implementations. An owning handle
 * carries the mark 37 and a referring one -37, and the implementation keeps a pointer back to its
 * handle, which must follow every copy, move and deletion. CountedPlane counts destructor runs, so
 * a leaked or doubly deleted implementation shows up as a wrong count. Links come in as a second
 * kind of owner once an implementation has been released.
 */
#include <gtest/gtest.h>

#include <utility>

#include "geometry/kernel/DnGeEntity3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGePlane.h"

namespace {

// Counts its deaths so that tests see every implementation die exactly once.
class CountedPlane : public DnGeImpPlanarEnt {
public:
    explicit CountedPlane(int* deaths) : m_deaths(deaths) {}
    // Copies share the counter of their source, so a clone made inside a handle is counted as
    // well.
    CountedPlane(const CountedPlane& other) : DnGeImpPlanarEnt(other), m_deaths(other.m_deaths) {}
    ~CountedPlane() override { ++*m_deaths; }
    CountedPlane* copy() const override { return new CountedPlane(*this); }

private:
    // Borrowed from the test, and must outlive the object because the destructor writes through
    // it.
    int* m_deaths;
};

TEST(GeometryHandles, AMillionStackPlanesDestroyCleanly)
{
    double sum = 0.0;
    for (int i = 0; i < 1000000; ++i) {
        const DnGePlane plane(DnGePoint3d(i, 0, 0), DnGeVector3d(0, 0.5, 1 + i % 7));
        // The z component is between 1 and 7 before normalising, so each term is positive and so
        // is the sum.
        sum += plane.normal().z;
    }
    EXPECT_GT(sum, 0.0);
}

TEST(GeometryHandles, ReferringHandleLeavesItsImplementationAlive)
{
    int deaths = 0;
    auto* impl = new CountedPlane(&deaths);
    auto* handle = new DnGeEntity3d(impl); // refers, does not own
    EXPECT_EQ(handle->ownershipMark(), -37);
    EXPECT_EQ(impl->wrapper(false), handle);
    {
        // The new handle gets a clone and owns it. When the scope ends the clone dies, which is
        // the single death counted below, while the original and its referring handle stay intact.
        DnGeEntity3d other(std::move(*handle)); // a referring handle is copied, not moved
        EXPECT_NE(other.impl(), impl);
        EXPECT_EQ(other.ownershipMark(), 37);
    }
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(impl->wrapper(false), handle);
    // Deleting a referring handle clears the implementation's back pointer but leaves the
    // implementation to be deleted by the test.
    delete handle;
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(impl->wrapper(false), nullptr);
    delete impl;
    EXPECT_EQ(deaths, 2);
}

TEST(GeometryHandles, WrapperMadeOnDemandIsDeletedByItsEntity)
{
    int deaths = 0;
    auto* impl = new CountedPlane(&deaths);
    EXPECT_EQ(impl->wrapper(false), nullptr);
    // Passing false only looks for a handle; passing true makes one if none exists and returns the
    // same one afterwards.
    DnGeEntity3d* handle = impl->wrapper(true);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->ownershipMark(), -37);
    EXPECT_TRUE(impl->ownsWrapper());
    EXPECT_EQ(impl->wrapper(true), handle);
    EXPECT_EQ(impl->storedCode(), 25);
    delete impl; // deletes the handle too (ASan reports a leak or double free otherwise)
    EXPECT_EQ(deaths, 1);
}

TEST(GeometryHandles, ImplementationDeletedElsewhereDetachesItsOwningHandle)
{
    int deaths = 0;
    DnGeImpPlanarEnt base;
    auto* held = new CountedPlane(&deaths);
    // Exposes adopt, so that an owning handle can hold a CountedPlane.
    struct Plane : DnGePlanarEnt {
        void take(DnGeImpEntity3d* impl) { adopt(impl, 25); }
    } handle;
    handle.take(held);
    ASSERT_TRUE(base.addLink(held, "Curve_SampleData"));
    EXPECT_TRUE(base.removeLink(held, "Curve_SampleData")); // no hold: stays alive
    EXPECT_EQ(deaths, 0);
    ASSERT_TRUE(base.addLink(held, "Curve_SampleData"));
    // A link exists, so release hands the object to that link instead of deleting it.
    held->release();
    base.notifyModified();
    EXPECT_TRUE(base.removeLink(held, "Curve_SampleData")); // the hold goes: held dies
    EXPECT_EQ(deaths, 1);
    // The dying implementation clears its handle's pointer, which leaves the handle nothing to
    // delete a second time.
    EXPECT_EQ(handle.impl(), nullptr);
    EXPECT_EQ(handle.normal().length(), 0.0); // a detached handle answers zero values
}

TEST(GeometryHandles, CopyMoveAndAssignKeepOneOwnerPerImplementation)
{
    DnGePlane a(DnGePoint3d(1, 2, 3), DnGeVector3d(0, 0, 5));
    DnGePlane b(a);
    EXPECT_NE(a.impl(), b.impl());
    EXPECT_EQ(b.impl()->wrapper(false), &b);
    EXPECT_TRUE(b.impl()->isEqualTo(*a.impl(), gDnGeDefaultTol));
    DnGeImpEntity3d* impl = a.impl();
    // A move passes the same implementation on, redirects its back pointer to the new handle and
    // leaves the source empty. The copy assignment below clones instead.
    DnGePlane c(std::move(a));
    EXPECT_EQ(c.impl(), impl);
    EXPECT_EQ(impl->wrapper(false), &c);
    EXPECT_EQ(a.impl(), nullptr);
    b = c;
    EXPECT_NE(b.impl(), c.impl());
    // The plane lies at z = 3 with an upward normal, so the distance is 10 - 3 = 7.
    EXPECT_EQ(b.signedDistanceTo({0, 0, 10}), 7.0);
    c = std::move(b);
    EXPECT_EQ(c.impl()->wrapper(false), &c);
    EXPECT_EQ(c.ownershipMark(), 37);
    EXPECT_EQ(c.classDescriptor(), nullptr);
    c = c; // self-assignment keeps the implementation
    EXPECT_EQ(c.signedDistanceTo({0, 0, 10}), 7.0);
}

TEST(GeometryHandles, VariantTypeCodesFollowTheCreator)
{
    DnGeImpPlanarEnt creator, made;
    creator.setVariantTypeCode(made, 23, 22);
    EXPECT_EQ(made.storedCode(), 23);
    // The sign of the creator's stored code selects the variant: positive takes the first code,
    // 23, and negative takes the second one negated, -22.
    creator.setStoredCode(-24);
    creator.setVariantTypeCode(made, 23, 22);
    EXPECT_EQ(made.storedCode(), -22);
    EXPECT_TRUE(made.isKindOf(0, true));
    // Copies take the stored code but neither the handle nor the links.
    DnGePlane plane;
    DnGeImpPlanarEnt* impl = plane.planarImpl();
    DnGeImpPlanarEnt copy(*impl);
    EXPECT_EQ(copy.storedCode(), 25);
    EXPECT_EQ(copy.wrapper(false), nullptr);
}

} // namespace
