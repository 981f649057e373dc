#pragma once
// Test-only curves that give nothing but evaluation and an interval (plus the operations every
// curve class must provide), so that every other query runs through the curve base's generic
// bodies. Each counts its calls of evaluate.

#include <cmath>
#include <limits>
#include <vector>

#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/kernel/DnGeCurveEvalRecord.h"
#include "geometry/kernel/DnGeMatrix3d.h"

// Base of the generic test curves: a parameter interval, a frame (transformBy moves it) and
// the evaluation count. Subclasses give the point and derivatives in their own frame.
class GenericTestCurve : public DnGeImpCurve3d {
public:
    GenericTestCurve(double lower, double upper, double period) : m_interval(lower, upper), m_period(period) {}

    bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol&) const override { return &other == this; }
    void transformBy(const DnGeMatrix3d& matrix) override
    {
        m_frame.preMultiplyBy(matrix);
        notifyTransformed(matrix);
    }
    void getExtendedInterval(DnGeImpInterval& interval, bool, bool) const override { interval = m_interval; }
    void resetInterval() override {}
    void setInterval(const DnGeImpInterval& interval, bool notify) override
    {
        m_interval = interval;
        if (notify)
            notifyDomainChanged();
    }
    void reverseParam() override {}
    bool isPeriodic(double& period, bool) const override
    {
        period = m_period;
        return m_period != 0.0;
    }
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
        DnGeMatrix3d frame = m_frame;
        if (record.transform() != nullptr)
            frame.preMultiplyBy(*record.transform());
        DnGePoint3d p;
        DnGeVector3d d[3];
        local(record.parameter(), p, d);
        record.setPoint(p.transformBy(frame));
        for (int i = 1; i <= order && i <= 3; ++i)
            record.setDerivative(i, d[i - 1].transformBy(frame));
    }

    // The point and derivatives 1 to 3 at t in the curve's own frame.
    virtual void local(double t, DnGePoint3d& p, DnGeVector3d d[3]) const = 0;

    // The point at t as a plain function, for reference values.
    DnGePoint3d at(double t) const
    {
        DnGePoint3d p;
        DnGeVector3d d[3];
        local(t, p, d);
        return p.transformBy(m_frame);
    }

    mutable long evaluations = 0;

protected:
    DnGeImpInterval m_interval;
    double m_period;
    DnGeMatrix3d m_frame;
};

// center + (a cos t, b sin t, pitch t); periodic (2 pi) when the pitch is 0.
class TestEllipse : public GenericTestCurve {
public:
    TestEllipse(double a, double b, double lower = 0.0, double upper = 2.0 * M_PI, double pitch = 0.0,
                const DnGePoint3d& center = DnGePoint3d())
        : GenericTestCurve(lower, upper, pitch == 0.0 ? 2.0 * M_PI : 0.0),
          m_a(a),
          m_b(b),
          m_pitch(pitch),
          m_center(center)
    {
    }
    int type(bool) const override { return 997; }
    TestEllipse* copy(const DnGeImpObject*) const override { return new TestEllipse(*this); }
    TestEllipse* copy() const override { return new TestEllipse(*this); }
    void local(double t, DnGePoint3d& p, DnGeVector3d d[3]) const override
    {
        const double c = std::cos(t), s = std::sin(t);
        p.set(m_center.x + m_a * c, m_center.y + m_b * s, m_center.z + m_pitch * t);
        d[0].set(-m_a * s, m_b * c, m_pitch);
        d[1].set(-m_a * c, -m_b * s, 0.0);
        d[2].set(m_a * s, -m_b * c, 0.0);
    }

private:
    double m_a, m_b, m_pitch;
    DnGePoint3d m_center;
};

// p0 + t d over the interval, not periodic.
class TestLine : public GenericTestCurve {
public:
    TestLine(const DnGePoint3d& p0, const DnGeVector3d& d, double lower, double upper)
        : GenericTestCurve(lower, upper, 0.0), m_p0(p0), m_d(d)
    {
    }
    int type(bool) const override { return 996; }
    TestLine* copy(const DnGeImpObject*) const override { return new TestLine(*this); }
    TestLine* copy() const override { return new TestLine(*this); }
    void local(double t, DnGePoint3d& p, DnGeVector3d d[3]) const override
    {
        p = m_p0 + m_d * t;
        d[0] = m_d;
        d[1] = d[2] = DnGeVector3d::kZero;
    }

private:
    DnGePoint3d m_p0;
    DnGeVector3d m_d;
};

// A closed polygon through the vertices, parameter i at vertex i (the last edge returns to
// vertex 0 at parameter n); derivatives are the edge's (one-sided at the vertices).
class TestPolygon : public GenericTestCurve {
public:
    explicit TestPolygon(std::vector<DnGePoint3d> vertices)
        : GenericTestCurve(0.0, static_cast<double>(vertices.size()), 0.0), m_v(std::move(vertices))
    {
    }
    int type(bool) const override { return 995; }
    TestPolygon* copy(const DnGeImpObject*) const override { return new TestPolygon(*this); }
    TestPolygon* copy() const override { return new TestPolygon(*this); }
    void local(double t, DnGePoint3d& p, DnGeVector3d d[3]) const override
    {
        const int n = static_cast<int>(m_v.size());
        double f = std::floor(t);
        int i = static_cast<int>(f);
        if (i >= n)
            i = n - 1, f = n - 1;
        if (i < 0)
            i = 0, f = 0;
        const DnGePoint3d& a = m_v[i];
        const DnGePoint3d& b = m_v[(i + 1) % n];
        d[0] = b - a;
        p = a + d[0] * (t - f);
        d[1] = d[2] = DnGeVector3d::kZero;
    }

private:
    std::vector<DnGePoint3d> m_v;
};

// Answers NaN everywhere: a curve that is not a number.
class TestNanCurve : public GenericTestCurve {
public:
    TestNanCurve() : GenericTestCurve(0.0, 1.0, 0.0) {}
    int type(bool) const override { return 994; }
    TestNanCurve* copy(const DnGeImpObject*) const override { return new TestNanCurve(*this); }
    TestNanCurve* copy() const override { return new TestNanCurve(*this); }
    void local(double, DnGePoint3d& p, DnGeVector3d d[3]) const override
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        p.set(nan, nan, nan);
        for (int i = 0; i < 3; ++i)
            d[i].set(nan, nan, nan);
    }
};
