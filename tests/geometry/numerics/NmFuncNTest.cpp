/*
 * Checks minimisation of a function of several variables inside a box, along one line and by
 * conjugate gradients. A two-variable bowl with known centre and weights serves as the function,
 * so each minimum can be worked out by hand. The line search updates the point, the direction and
 * fmin in place and returns a code that says how it ended, while the conjugate gradient answers
 * true or false. The variant with values only and the one with gradients are compared where they
 * treat the bounds differently.
 */
#include "geometry/curves/numerics/NmFuncN.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// f(x, y) = wx (x - cx)^2 + wy (y - cy)^2, with counts of the calls.
struct Bowl {
    double cx, cy, wx, wy;
    int values = 0;
    int gradients = 0;

    // Static because the minimiser takes plain function pointers. The bowl arrives through ctx,
    // which must point to a Bowl that can be written, since each call raises a counter.
    static double value(void* ctx, const NmVector& p)
    {
        auto* b = static_cast<Bowl*>(ctx);
        ++b->values;
        return b->wx * (p[0] - b->cx) * (p[0] - b->cx) + b->wy * (p[1] - b->cy) * (p[1] - b->cy);
    }
    static NmVector gradient(void* ctx, const NmVector& p)
    {
        auto* b = static_cast<Bowl*>(ctx);
        ++b->gradients;
        NmVector g(2);
        g[0] = 2 * b->wx * (p[0] - b->cx);
        g[1] = 2 * b->wy * (p[1] - b->cy);
        return g;
    }
};

NmVector v2(double x, double y)
{
    NmVector v(2);
    v[0] = x;
    v[1] = y;
    return v;
}

// Passes the address of the bowl on as the context, so the bowl must outlive the returned object.
NmFuncNC1 boxed(Bowl& b, double lo = -1.0, double hi = 1.0)
{
    return NmFuncNC1(&b, 2, &Bowl::value, &Bowl::gradient, v2(lo, lo), v2(hi, hi));
}

TEST(NmFuncNC1ConjugateGradient, FindsBoundedMinimaOfQuadraticBowls)
{
    struct Case {
        const char* name;
        Bowl bowl;
        NmVector start;
        double ex, ey;
    };
    // The two variables are independent, so the minimum in the box is the centre with each
    // coordinate clamped: (3, -2.5) gives (1, -1).
    const Case cases[] = {
        {"inside, anisotropic", {0.3, -0.2, 1.0, 10.0}, v2(0.9, 0.9), 0.3, -0.2},
        {"inside, from a corner", {-0.5, 0.25, 3.0, 1.0}, v2(-1.0, -1.0), -0.5, 0.25},
        // Minimum outside the box: the projection onto a face, and onto a corner.
        {"beyond a face", {2.0, 0.4, 1.0, 4.0}, v2(0.0, 0.0), 1.0, 0.4},
        {"beyond a corner", {3.0, -2.5, 1.0, 1.0}, v2(0.2, 0.1), 1.0, -1.0},
        // A start outside the box is clamped into it first.
        {"start outside", {0.1, 0.2, 1.0, 2.0}, v2(5.0, -7.0), 0.1, 0.2},
    };
    for (const Case& k : cases) {
        // The cases are const but the callbacks write counters, so each run works on a copy.
        Bowl bowl = k.bowl;
        const NmFuncNC1 f = boxed(bowl);
        NmVector x = k.start;
        double fmin = -1.0;
        EXPECT_TRUE(f.minimizeConjugateGradient(x, fmin, 1e-10)) << k.name;
        EXPECT_NEAR(x[0], k.ex, 1e-6) << k.name;
        EXPECT_NEAR(x[1], k.ey, 1e-6) << k.name;
        EXPECT_GE(x[0], -1.0);
        EXPECT_LE(x[0], 1.0);
        EXPECT_GE(x[1], -1.0);
        EXPECT_LE(x[1], 1.0);
        EXPECT_NEAR(fmin, Bowl::value(&bowl, x), 1e-12) << k.name;
    }
}

TEST(NmFuncNC1LineMinimize, ReachesTheBoxExactlyWhenTheValueKeepsFalling)
{
    Bowl bowl{3.0, 0.0, 1.0, 1.0};
    const NmFuncNC1 f = boxed(bowl);
    NmVector x = v2(0.0, 0.0);
    NmVector d = v2(1.0, 0.0);
    double fmin = 0.0;
    EXPECT_EQ(f.lineMinimize(x, d, fmin, 1e-9), kNmLineToLimit);
    // An exact comparison: the last step lands on the bound itself. The value falls from 9 at x =
    // 0 to (1 - 3)^2 = 4 there.
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(fmin, 4.0);
}

TEST(NmFuncNC1LineMinimize, FindsTheInteriorMinimumAlongTheLine)
{
    Bowl bowl{0.25, 0.5, 1.0, 1.0};
    const NmFuncNC1 f = boxed(bowl);
    NmVector x = v2(-0.75, 0.5);
    NmVector d = v2(1.0, 0.0);
    double fmin = 0.0;
    EXPECT_EQ(f.lineMinimize(x, d, fmin, 1e-10), kNmLineInterior);
    EXPECT_NEAR(x[0], 0.25, 1e-6);
    // The direction has no y part, so y must come through unchanged to the last bit.
    EXPECT_EQ(x[1], 0.5);
}

TEST(NmFuncNC1LineMinimize, RisingDirectionLeavesThePointWhereItIs)
{
    Bowl bowl{0.0, 0.0, 1.0, 1.0};
    const NmFuncNC1 f = boxed(bowl);
    NmVector x = v2(0.5, 0.0);
    NmVector d = v2(1.0, 0.0);
    double fmin = 0.0;
    // The slope along d at x = 0.5 is 2 * 0.5 = 1, so the value rises at once. fmin is still
    // filled in, with the value at the unmoved point.
    EXPECT_EQ(f.lineMinimize(x, d, fmin, 1e-10), kNmLineNoDescent);
    EXPECT_EQ(x[0], 0.5);
    EXPECT_EQ(fmin, 0.25);
}

TEST(NmFuncLineMinimize, DirectionOutOfTheBoxAtABoundIsZeroedAndBlocked)
{
    for (bool slopes : {false, true}) {
        Bowl bowl{-3.0, -3.0, 1.0, 1.0};
        const NmFuncNC1 withSlopes = boxed(bowl);
        const NmFuncN valuesOnly(&bowl, 2, &Bowl::value, v2(-1, -1), v2(1, 1));
        // The cast gives both branches the same type, so the reference binds to one of the two
        // objects without a copy.
        const NmFuncN& f = slopes ? static_cast<const NmFuncN&>(withSlopes) : valuesOnly;
        NmVector x = v2(-1.0, -1.0);
        NmVector d = v2(-1.0, -2.0);
        double fmin = 0.0;
        EXPECT_EQ(f.lineMinimize(x, d, fmin, 1e-9), kNmLineBlocked) << slopes;
        // Both components point out of the box at a corner, so they are zeroed in the caller's
        // vector and no direction is left to search. fmin is 2^2 + 2^2 = 8 at the unmoved corner.
        EXPECT_EQ(d[0], 0.0);
        EXPECT_EQ(d[1], 0.0);
        EXPECT_EQ(fmin, 8.0);
        EXPECT_EQ(x[0], -1.0);
    }
    // The conjugate gradient at that corner is blocked at once and succeeds.
    Bowl bowl{-3.0, -3.0, 1.0, 1.0};
    NmVector x = v2(-1.0, -1.0);
    double fmin = 0.0;
    // Being blocked there is a success, since no step that stays in the box can lower the value.
    EXPECT_TRUE(boxed(bowl).minimizeConjugateGradient(x, fmin, 1e-9));
    EXPECT_EQ(fmin, 8.0);
}

TEST(NmFuncLineMinimize, ValueVersionMayStepJustBeyondABoundTheSlopeVersionNever)
{
    const double tol = 1e-4;
    Bowl bowl{5.0, 0.0, 1.0, 1.0};
    const NmFuncN valuesOnly(&bowl, 2, &Bowl::value, v2(-1, -1), v2(1, 1));
    NmVector x = v2(0.0, 0.0);
    NmVector d = v2(1.0, 0.0);
    double fmin = 0.0;
    EXPECT_EQ(valuesOnly.lineMinimize(x, d, fmin, tol), kNmLineToLimit);
    // Without slopes the search may pass the bound by 10 * tol, here up to x = 1.001. A caller
    // that needs a point inside the box has to clamp it.
    EXPECT_NEAR(x[0], 1.0 + 10 * tol, 1e-12);

    const NmFuncNC1 withSlopes = boxed(bowl);
    x = v2(0.0, 0.0);
    d = v2(1.0, 0.0);
    EXPECT_EQ(withSlopes.lineMinimize(x, d, fmin, tol), kNmLineToLimit);
    EXPECT_EQ(x[0], 1.0);
}

TEST(NmFuncNC1LineMinimize, StartOutsideTheBoxStepsFromTheClampedPoint)
{
    // x starts at 3 (beyond the upper bound 1) and is clamped to 1; the minimum along -x is
    // at 0.25, which must be reached from the clamped point, not from 3.
    Bowl bowl{0.25, 0.0, 1.0, 1.0};
    const NmFuncNC1 f = boxed(bowl);
    NmVector x = v2(3.0, 0.0);
    NmVector d = v2(-1.0, 0.0);
    double fmin = 0.0;
    EXPECT_EQ(f.lineMinimize(x, d, fmin, 1e-10), kNmLineInterior);
    EXPECT_NEAR(x[0], 0.25, 1e-6);
    EXPECT_NEAR(fmin, 0.0, 1e-12);
}

TEST(NmFuncN, UnusableToleranceOrShapesAreRefused)
{
    Bowl bowl{0.0, 0.0, 1.0, 1.0};
    const NmFuncNC1 f = boxed(bowl);
    NmVector x = v2(0.5, 0.5);
    NmVector d = v2(-1.0, 0.0);
    double fmin = 0.0;
    // NaN needs its own check because it fails every ordering comparison, and 1e-320 is positive
    // but too small to be a normal double.
    for (double tol : {0.0, -1.0, std::nan(""), 1e-320}) {
        EXPECT_EQ(f.lineMinimize(x, d, fmin, tol), kNmLineFailed) << tol;
        // The qualified name calls the base class version on the same object, so both line
        // searches are covered.
        EXPECT_EQ(f.NmFuncN::lineMinimize(x, d, fmin, tol), kNmLineFailed) << tol;
        EXPECT_FALSE(f.minimizeConjugateGradient(x, fmin, tol)) << tol;
    }
    // One component for a function of two variables: the sizes are checked before any element is
    // read.
    NmVector shortX(1, 0.0);
    EXPECT_EQ(f.lineMinimize(shortX, d, fmin, 1e-9), kNmLineFailed);
    const NmFuncNC1 empty;
    EXPECT_FALSE(empty.minimizeConjugateGradient(x, fmin, 1e-9));
    // The refused calls above must not have moved the point.
    EXPECT_EQ(x[0], 0.5);
}

} // namespace
