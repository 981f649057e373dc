#include <gtest/gtest.h>

#include "TestCurves.h"
#include "geometry/curves/base/DnGeCurveFactories.h"

namespace {

struct OffsetCall {
    const DnGeImpObject* owner = nullptr;
    DnGeImpCurve3d* base = nullptr;
    DnGeVector3d normal;
    double distance = 0.0;
    bool keepBase = false;
    int calls = 0;
};
OffsetCall gOffsetCall;

DnGeImpCurve3d* standInOffset(const DnGeImpObject* owner, DnGeImpCurve3d& base, const DnGeVector3d& normal,
                              double distance, bool keepBase)
{
    // The old call count is read before the assignment replaces the whole record, so the count
    // goes on.
    gOffsetCall = {owner, &base, normal, distance, keepBase, gOffsetCall.calls + 1};
    return &base;
}

bool standInLocalToGlobal(const DnGeImpCurve3d&, double local, int index, double& global)
{
    // Makes both inputs visible in the result: 0.5 with index 2 gives 20.5.
    global = local + 10.0 * index;
    return true;
}

} // namespace

TEST(CurveFactories, StandInReceivesTheArgumentsAndTheReplacedFunctionComesBack)
{
    const auto previous = DnGeCurveFactories::setMakeOffsetCurve(standInOffset);
    TestCircle circle(1.0, 0.0, 1.0);
    gOffsetCall = {};
    DnGeImpCurve3d* made = DnGeCurveFactories::makeOffsetCurve(&circle, circle, DnGeVector3d(0, 0, 1), 0.25, true);
    EXPECT_EQ(made, &circle);
    EXPECT_EQ(gOffsetCall.calls, 1);
    EXPECT_EQ(gOffsetCall.owner, &circle);
    EXPECT_EQ(gOffsetCall.normal.z, 1.0);
    EXPECT_EQ(gOffsetCall.distance, 0.25);
    EXPECT_TRUE(gOffsetCall.keepBase);
    EXPECT_EQ(DnGeCurveFactories::setMakeOffsetCurve(previous), standInOffset);
}

TEST(CurveFactories, QueriesAnswerThroughTheRegisteredFunctionOnly)
{
    TestCircle circle(1.0, 0.0, 1.0);
    const auto previous = DnGeCurveFactories::setCompositeLocalToGlobal(standInLocalToGlobal);
    double global = 0.0;
    EXPECT_TRUE(DnGeCurveFactories::compositeLocalToGlobal(circle, 0.5, 2, global));
    EXPECT_EQ(global, 20.5);
    DnGeCurveFactories::setCompositeLocalToGlobal(nullptr);
    // A value no successful call here would give; it must still be there after the query fails
    // with nothing registered.
    global = -1.0;
    EXPECT_FALSE(DnGeCurveFactories::compositeLocalToGlobal(circle, 0.5, 2, global));
    EXPECT_EQ(global, -1.0);
    DnGeCurveFactories::setCompositeLocalToGlobal(previous);
}
