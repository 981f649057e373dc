/*
 * Feeds the generic curve queries input on which a solver could loop forever or return nonsense:
 * NaN points, empty intervals, a period of zero, infinite parameters, a curve shrunk to a point
 * and a curve of NaN values. Each table row builds its own curves, runs several queries and
 * returns true only if all of them gave their agreed nothing-found or fallback answer. A guard
 * runs the rows one after another on a worker thread with a time limit, so a hang becomes a
 * reported failure.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "GenericTestCurves.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A curve that calls itself periodic with period 0 (a collapsed closed curve).
class ZeroPeriodEllipse : public TestEllipse {
public:
    ZeroPeriodEllipse() : TestEllipse(1.0, 1.0) {}
    // Any code that reduces a parameter by this period would divide by zero or step without
    // moving.
    bool isPeriodic(double& period, bool) const override
    {
        period = 0.0;
        return true;
    }
};

// A curve that stays at one point over [0, 1] and says that it degenerates.
class PointCurve : public TestLine {
public:
    PointCurve() : TestLine(DnGePoint3d(1, 2, 3), DnGeVector3d(0, 0, 0), 0.0, 1.0) {}
    // The answer is the same for every tolerance.
    bool isDegenerate(int& code, const DnGeTol&) const override
    {
        code = 5;
        return true;
    }
};

// Runs the query on a worker and fails the test when it has not finished within a second. A
// query that hangs cannot be stopped, so the process ends at once rather than hang the run.
void expectWithinOneSecond(const std::string& name, const std::function<bool()>& query)
{
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> result = done->get_future();
    // The detached worker holds its own copies of the query and of the promise pointer, so neither
    // depends on this call's stack frame. An exception thrown by the query would leave the worker
    // and terminate the process.
    std::thread([done, query] { done->set_value(query()); }).detach();
    if (result.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
        ADD_FAILURE() << name << " did not finish within one second";
        // The message is repeated here because std::_Exit ends the process before the test summary
        // is printed.
        std::fprintf(stderr, "%s did not finish within one second\n", name.c_str());
        std::_Exit(1);
    }
    // A wrong answer is recorded without stopping the test, so the remaining rows still run.
    EXPECT_TRUE(result.get()) << name << " did not answer its nothing-found form";
}

// A closest-point query that finds nothing still fills its record, with NaN as the parameter.
bool isNanRecord(const DnGeImpPointOnCurve3d& poc) { return std::isnan(poc.parameter()); }

} // namespace

TEST(GenericDegenerateInput, EveryQueryFindsNothingWithinOneSecond)
{
    // Only x is NaN, so a single bad coordinate must be enough to refuse the point.
    const DnGePoint3d nanPoint(kNan, 0.0, 0.0);
    const DnGeTol tol = gDnGeDefaultTol;
    struct Row {
        const char* name;
        std::function<bool()> query;
    };
    const Row rows[] = {
        {"closest point to a NaN point",
         [&] {
             TestEllipse c(2.0, 1.0);
             DnGeImpPointOnCurve3d poc;
             c.getClosestPointTo(nanPoint, poc, tol);
             return isNanRecord(poc) && std::isnan(c.distanceTo(nanPoint, tol));
         }},
        {"on, inside and projected for a NaN point",
         [&] {
             TestEllipse c(2.0, 1.0);
             bool ccw = false;
             DnGeImpPointOnCurve3d poc;
             c.getProjClosestPointTo(nanPoint, DnGeVector3d(0, 0, 1), poc, tol);
             DnGeImpPointOnCurve3d guess(&c, 1.0);
             // Each query has its own way to say no: isOn and getNormalPoint answer false,
             // isInside answers 2, and the projection and paramOf give NaN.
             return !c.isOn(nanPoint, tol) && c.isInside(nanPoint, ccw, tol) == 2 && isNanRecord(poc) &&
                    !c.getNormalPoint(nanPoint, guess, tol) && std::isnan(c.paramOf(nanPoint, tol));
         }},
        {"zero-length interval",
         [&] {
             // With both bounds at 1 the curve is the single point (2, 3, 3).
             TestLine c(DnGePoint3d(1, 2, 3), DnGeVector3d(1, 1, 0), 1.0, 1.0);
             DnGeImpPointOnCurve3d poc;
             c.getClosestPointTo(DnGePoint3d(5, 5, 5), poc, tol);
             bool ccw = false;
             DnGeImpBoundBlock3d block;
             c.boundBlock(block, 3, DnGeImpInterval(1.0, 1.0), true);
             DnGeImpPointOnCurve3d other;
             TestEllipse d(1.0, 1.0, 2.0, 2.0);
             DnGeImpPointOnCurve3d onC, onD;
             c.getClosestPointTo(d, onC, onD, tol);
             // The only parameter available is the answer, so even walking a length of 3 from 1
             // stays at 1, and the curve pair reports 1 and 2, the one parameter of each curve.
             // The block must still hold the point.
             return poc.parameter() == 1.0 && c.length(1.0, 1.0, 1e-12) == 0.0 &&
                    c.paramAtLength(1.0, 3.0, true, 1e-12) == 1.0 && c.isInside(DnGePoint3d(), ccw, tol) != 0 &&
                    !c.hasPositiveOrientation() && block.isOn(c.at(1.0), tol) && onC.parameter() == 1.0 &&
                    onD.parameter() == 2.0;
         }},
        {"zero period",
         [&] {
             ZeroPeriodEllipse c;
             TestEllipse other(1.0, 1.0, 0.0, 2.0 * M_PI, 0.0, DnGePoint3d(5, 0, 0));
             DnGeImpPointOnCurve3d a, b;
             c.getClosestPointTo(other, a, b, tol);
             // The length asked for is far beyond the circumference of 2 pi. The result must stay
             // finite and within one turn instead of wrapping round by the zero period.
             const double t = c.paramAtLength(0.0, 1e9, true, 1e-12);
             return std::isfinite(t) && t >= 0.0 && t <= 2.0 * M_PI && std::isfinite(a.parameter());
         }},
        {"infinite parameter",
         [&] {
             TestEllipse c(2.0, 1.0);
             DnGeArray<DnGeVector3d> d;
             // These two results go unchecked; the calls only have to return, since infinity has
             // no neighbouring double to step to on its far side.
             c.evalPointBefore(kInf, 1, d);
             c.evalPointAfter(-kInf, 1, d);
             TestEllipse unbounded(2.0, 1.0);
             unbounded.setInterval(DnGeImpInterval(), false);
             // Infinity appears in two forms: the curve above has no bounds at all, while this one
             // has an upper bound whose value is infinite.
             TestEllipse endless(2.0, 1.0, 0.0, kInf);
             DnGeImpPointOnCurve3d poc;
             endless.getClosestPointTo(DnGePoint3d(1, 1, 0), poc, tol);
             DnGeImpPointOnCurve3d guess(&c, kInf);
             // A length that cannot be walked returns the starting parameter, 0 for an infinite
             // length and infinity for an infinite start, while the length up to infinity is NaN.
             return std::isnan(c.length(0.0, kInf, 1e-12)) && c.paramAtLength(0.0, kInf, true, 1e-12) == 0.0 &&
                    c.paramAtLength(kInf, 1.0, true, 1e-12) == kInf && !c.isOn(kNan, tol) && isNanRecord(poc) &&
                    !unbounded.isOn(kInf, tol) && !unbounded.isOn(-kInf, tol) &&
                    !c.getNormalPoint(DnGePoint3d(1, 1, 0), guess, tol);
         }},
        {"curve that degenerates to a point",
         [&] {
             PointCurve c;
             DnGeImpPointOnCurve3d guess(&c, 0.5);
             c.getNormalPoint(DnGePoint3d(4, 4, 4), guess, tol);
             // Sampling a point to the depth limit would cost millions of evaluations.
             const bool fewEvaluations = c.evaluations < 10000;
             // The evaluation count was taken before this call, so the limit applies to
             // getNormalPoint alone.
             DnGeImpPointOnCurve3d poc;
             c.getClosestPointTo(DnGePoint3d(4, 4, 4), poc, tol);
             bool ccw = false;
             // There is no length to walk, so paramAtLength gives back its start of 0.2, and the
             // closest point is the curve's one point whatever its parameter.
             return fewEvaluations && guess.parameter() >= 0.0 && guess.parameter() <= 1.0 &&
                    poc.point().isEqualTo(DnGePoint3d(1, 2, 3)) && c.length(0.0, 1.0, 1e-12) == 0.0 &&
                    c.paramAtLength(0.2, 1.0, true, 1e-12) == 0.2 && c.isInside(DnGePoint3d(), ccw, tol) != 0;
         }},
        {"curve that is not a number",
         [&] {
             TestNanCurve c;
             DnGeImpPointOnCurve3d poc;
             c.getClosestPointTo(DnGePoint3d(1, 1, 1), poc, tol);
             bool ccw = false;
             TestEllipse other(1.0, 1.0);
             DnGeImpPointOnCurve3d a, b;
             c.getClosestPointTo(other, a, b, tol);
             DnGeImpPointOnCurve3d guess(&c, 0.5);
             double area = 0.0;
             // Unlike the other answers, paramAtLength must stay finite here. The conditions run
             // from left to right, so the final limit counts the evaluations of every query in
             // this row.
             return isNanRecord(poc) && c.isInside(DnGePoint3d(), ccw, tol) == 2 && !c.hasPositiveOrientation() &&
                    !c.getNormalPoint(DnGePoint3d(1, 1, 1), guess, tol) && !c.area(0.0, 1.0, area, tol) &&
                    !c.isClosed() && std::isfinite(c.paramAtLength(0.5, 1.0, true, 1e-12)) && c.evaluations < 100000;
         }},
    };
    for (const Row& row : rows)
        expectWithinOneSecond(row.name, row.query);
}
