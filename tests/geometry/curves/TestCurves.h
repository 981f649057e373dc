/*
 * Supplies two curves with exact formulas, a circle or helix and a straight line, against which
 * tests can measure sampled or searched results. The base calls evaluate() with a record that
 * brings the parameter and takes back the point and the derivatives up to the requested order,
 * three at most. transformBy() moves the curve first and then notifies the base, which is how
 * linked data gets to follow. Operations the tests don't depend on are stubs that do nothing,
 * return false or hand back null.
 */
#pragma once
// Test-only curves that implement nothing but the operations every curve class must provide,
// so that everything else runs through the curve base's generic bodies. Each counts its
// evaluations.

#include <cmath>
#include <new>

#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/kernel/DnGeCurveEvalRecord.h"
#include "geometry/kernel/DnGeMatrix3d.h"

// C(t) = center + r (cos t, sin t, 0) + pitch * t * z, over [lower, upper].
class TestCircle : public DnGeImpCurve3d {
public:
    // The curve starts around the origin; any other centre or orientation comes from m_frame
    // through transformBy().
    TestCircle(double radius, double lower, double upper, double pitch = 0.0)
        : m_radius(radius), m_pitch(pitch), m_interval(lower, upper)
    {
    }

    int type(bool) const override { return 999; }
    // The caller owns the copy. It takes over the evaluation count of its source as well, so a
    // test that counts on a copy has to reset it or subtract.
    TestCircle* copy(const DnGeImpObject*) const override { return new TestCircle(*this); }
    TestCircle* copy() const override { return new TestCircle(*this); }
    // Equality is identity here: a copy is not equal to its source, whatever the tolerance.
    bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol&) const override { return &other == this; }
    void transformBy(const DnGeMatrix3d& matrix) override
    {
        // Multiplying from the left applies the new matrix after the earlier ones. The frame is
        // updated before the notification, so that anything reacting to it meets the curve in its
        // new place.
        m_frame.preMultiplyBy(matrix);
        notifyTransformed(matrix);
    }
    void getExtendedInterval(DnGeImpInterval& interval, bool, bool) const override { interval = m_interval; }
    void resetInterval() override {}
    void setInterval(const DnGeImpInterval& interval, bool notify) override
    {
        // The interval is stored before the notification goes out, for the same reason as in
        // transformBy().
        m_interval = interval;
        if (notify)
            notifyDomainChanged();
    }
    void reverseParam() override {}
    bool isPeriodic(double& period, bool) const override
    {
        // The period is written even for a helix, where the answer is false because z keeps
        // growing; callers have to go by the return value.
        period = 2.0 * M_PI;
        return m_pitch == 0.0;
    }
    bool isDegenerate(DnGeImpEntity3d*& entity, const DnGeTol&) const override
    {
        entity = nullptr;
        return false;
    }
    bool isDegenerate(int&, const DnGeTol&) const override { return false; }
    // Both halves come back null, so a caller that deletes them needs no extra test.
    void getSplitCurves(double, DnGeImpCurve3d*& a, DnGeImpCurve3d*& b) const override { a = b = nullptr; }

    // The reference position for tests. It does not pass through evaluate() and so leaves the
    // evaluation count alone.
    DnGePoint3d at(double t) const
    {
        DnGePoint3d p(m_radius * std::cos(t), m_radius * std::sin(t), m_pitch * t);
        return p.transformBy(m_frame);
    }

    void evaluate(int order, DnGeCurveEvalRecord& record) const override
    {
        ++evaluations;
        const double t = record.parameter();
        // Works on a copy, so that a transform in the record acts after the curve's own frame for
        // this one evaluation and the curve itself stays unchanged.
        DnGeMatrix3d frame = m_frame;
        if (record.transform() != nullptr)
            frame.preMultiplyBy(*record.transform());
        DnGePoint3d p(m_radius * std::cos(t), m_radius * std::sin(t), m_pitch * t);
        record.setPoint(p.transformBy(frame));
        // The orders build on one another: asking for 2 fills 1 and 2. The pitch appears in the
        // first derivative only, since z is linear in t.
        if (order >= 1) {
            DnGeVector3d d1(-m_radius * std::sin(t), m_radius * std::cos(t), m_pitch);
            record.setDerivative(1, d1.transformBy(frame));
        }
        if (order >= 2) {
            DnGeVector3d d2(-m_radius * std::cos(t), -m_radius * std::sin(t), 0.0);
            record.setDerivative(2, d2.transformBy(frame));
        }
        if (order >= 3) {
            DnGeVector3d d3(m_radius * std::sin(t), -m_radius * std::cos(t), 0.0);
            record.setDerivative(3, d3.transformBy(frame));
        }
    }

    // Mutable because evaluate() is const and still has to count.
    mutable int evaluations = 0;

private:
    double m_radius;
    double m_pitch;
    DnGeImpInterval m_interval;
    DnGeMatrix3d m_frame;
};

// C(t) = p0 + t * d with the given derivatives (for a stationary point: d = 0).
class TestStraight : public DnGeImpCurve3d {
public:
    // The direction is not normalised, so its length is the speed of the curve: with d = (3, 4, 0)
    // one unit of parameter covers a distance of 5.
    TestStraight(const DnGePoint3d& p0, const DnGeVector3d& d, double lower, double upper)
        : m_p0(p0), m_d(d), m_interval(lower, upper)
    {
    }

    int type(bool) const override { return 998; }
    TestStraight* copy(const DnGeImpObject*) const override { return new TestStraight(*this); }
    TestStraight* copy() const override { return new TestStraight(*this); }
    bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol&) const override { return &other == this; }
    void transformBy(const DnGeMatrix3d& matrix) override
    {
        // There is no frame here; the start point and the direction are themselves transformed,
        // and the notification follows once both are up to date.
        m_p0.transformBy(matrix);
        m_d.transformBy(matrix);
        notifyTransformed(matrix);
    }
    void getExtendedInterval(DnGeImpInterval& interval, bool, bool) const override { interval = m_interval; }
    void resetInterval() override {}
    void setInterval(const DnGeImpInterval& interval, bool) override { m_interval = interval; }
    void reverseParam() override {}
    bool isPeriodic(double&, bool) const override { return false; }
    bool isDegenerate(DnGeImpEntity3d*& entity, const DnGeTol&) const override
    {
        entity = nullptr;
        return false;
    }
    bool isDegenerate(int&, const DnGeTol&) const override { return false; }
    void getSplitCurves(double, DnGeImpCurve3d*& a, DnGeImpCurve3d*& b) const override { a = b = nullptr; }
    void evaluate(int order, DnGeCurveEvalRecord& record) const override
    {
        ++evaluations;
        record.setPoint(m_p0 + m_d * record.parameter());
        // The first derivative is the same along the whole line and the higher ones vanish, so a
        // chord between two of its points has no sagitta.
        if (order >= 1)
            record.setDerivative(1, m_d);
        if (order >= 2)
            record.setDerivative(2, DnGeVector3d::kZero);
        if (order >= 3)
            record.setDerivative(3, DnGeVector3d::kZero);
    }

    mutable int evaluations = 0;

private:
    DnGePoint3d m_p0;
    DnGeVector3d m_d;
    DnGeImpInterval m_interval;
};
