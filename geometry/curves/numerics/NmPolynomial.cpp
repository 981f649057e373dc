#include "geometry/curves/numerics/NmPolynomial.h"

#include "geometry/curves/numerics/NmConstants.h"
#include "geometry/curves/numerics/NmSafeguardedNewton.h"

#include <cmath>

namespace {

// Coefficients at or below this share of the largest one count as zero when the degree is
// settled; a relative measure, so scaling the polynomial does not change its roots.
constexpr double kTrimRelative = 1e-12;
// Closed-form quadratic: discriminant thresholds (in the monic form).
constexpr double kDiscriminantTolerance = 1e-12;
// Values below this end the accelerated search outright.
constexpr double kSearchValueTolerance = 1e-12 * 1e-12 * 1e-12;
constexpr double kSlopeFlipValueTolerance = 1e-12 * 1e-12;
// Relative distance within which two roots may be one (multiple) root; they are merged only
// when the polynomial between them is also at rounding level.
constexpr double kSameRootRelative = 1e-3;
constexpr double kNoiseFactor = 8.0;

bool allFinite(const NmVector& v, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(v[i]))
            return false;
    }
    return true;
}

// Two roots are one when they are close and the polynomial does not rise out of its rounding
// noise between them.
bool isSameRoot(const NmPolynomial& p, double a, double b)
{
    if (a == b)
        return true;
    const double scale = std::fmax(1.0, std::fmax(std::fabs(a), std::fabs(b)));
    if (std::fabs(a - b) > kSameRootRelative * scale)
        return false;
    double magnitude = 0.0;
    const double mid = p.evaluateSplit(0.5 * (a + b), magnitude);
    return std::fabs(mid) <= 16.0 * kNoiseFactor * kNmMachineEpsilon * magnitude;
}

bool containsRoot(const NmPolynomial& p, const NmVector& roots, int count, double r)
{
    for (int i = 0; i < count; ++i) {
        if (isSameRoot(p, roots[i], r))
            return true;
    }
    return false;
}

} // namespace

NmPolynomial::NmPolynomial(int degree) : degree_(degree < 0 ? -1 : degree)
{
    if (degree_ >= 0) {
        coefficients_.resize(degree_ + 1);
        // An allocation that failed leaves the empty polynomial rather than a short vector.
        if (coefficients_.size() != degree_ + 1)
            degree_ = -1;
    }
}

NmPolynomial::NmPolynomial(const NmPolynomial& other) : degree_(other.degree_), coefficients_(other.coefficients_)
{
    if (coefficients_.size() < degree_ + 1)
        degree_ = coefficients_.size() - 1;
}

NmPolynomial& NmPolynomial::operator=(const NmPolynomial& other)
{
    if (this == &other)
        return *this;
    degree_ = other.degree_;
    coefficients_ = other.coefficients_;
    if (coefficients_.size() < degree_ + 1)
        degree_ = coefficients_.size() - 1;
    return *this;
}

NmPolynomial::~NmPolynomial() = default;

double NmPolynomial::evaluate(double x) const
{
    if (degree_ < 0)
        return 0.0;
    double value = coefficients_[degree_];
    for (int i = degree_ - 1; i >= 0; --i)
        value = value * x + coefficients_[i];
    return value;
}

double NmPolynomial::evaluateSplit(double x) const
{
    double magnitude = 0.0;
    return evaluateSplit(x, magnitude);
}

double NmPolynomial::evaluateSplit(double x, double& magnitude) const
{
    magnitude = 0.0;
    if (degree_ < 0)
        return 0.0;
    double positive = 0.0;
    double negative = 0.0;
    double power = 1.0;
    for (int i = 0; i <= degree_; ++i) {
        const double term = coefficients_[i] * power;
        if (term > 0.0) {
            positive += term;
        } else {
            negative -= term;
        }
        power *= x;
    }
    magnitude = positive + negative;
    return positive - negative;
}

void NmPolynomial::evaluateWithDerivative(double x, double& value, double& slope) const
{
    slope = 0.0;
    if (degree_ < 0) {
        value = 0.0;
        return;
    }
    value = coefficients_[degree_];
    for (int i = degree_ - 1; i >= 0; --i) {
        slope = x * slope + value;
        value = x * value + coefficients_[i];
    }
}

NmPolynomial NmPolynomial::derivativePolynomial() const
{
    if (degree_ <= 0)
        return NmPolynomial(0);
    NmPolynomial d(degree_ - 1);
    if (d.degree_ != degree_ - 1)
        return d;
    for (int i = 0; i < degree_; ++i)
        d.coefficients_[i] = (i + 1) * coefficients_[i + 1];
    return d;
}

NmPolynomial NmPolynomial::deflate(double r, double& remainder) const
{
    if (degree_ <= 0) {
        remainder = degree_ < 0 ? 0.0 : coefficients_[0];
        return NmPolynomial(degree_ < 0 ? -1 : 0);
    }
    NmPolynomial q(degree_ - 1);
    if (q.degree_ != degree_ - 1) {
        remainder = evaluate(r);
        return q;
    }
    double carry = coefficients_[degree_];
    for (int i = degree_ - 1; i >= 0; --i) {
        q.coefficients_[i] = carry;
        carry = coefficients_[i] + r * carry;
    }
    remainder = carry;
    return q;
}

void NmPolynomial::trim(double tol)
{
    auxiliaries_.clear();
    int d = 0;
    for (int i = degree_; i > 0; --i) {
        if (std::fabs(coefficients_[i]) > tol) {
            d = i;
            break;
        }
    }
    if (degree_ >= 0)
        degree_ = d;
}

double NmPolynomial::rootBound() const
{
    if (degree_ <= 0)
        return 0.0;
    double largest = 0.0;
    for (int i = 0; i < degree_; ++i)
        largest = std::fmax(largest, std::fabs(coefficients_[i]));
    return largest / std::fabs(coefficients_[degree_]);
}

void NmPolynomial::findRealRoots(NmVector& roots) const
{
    roots.resize(0);
    if (degree_ <= 0 || !allFinite(coefficients_, degree_ + 1))
        return;

    // Scaled to a largest coefficient of 1, so the trim and every value threshold below are
    // relative and the roots do not depend on the scale of the coefficients.
    NmPolynomial p(*this);
    const double scale = p.coefficients_.maxAbs();
    if (!(scale > 0.0))
        return;
    for (int i = 0; i <= p.degree_; ++i)
        p.coefficients_[i] /= scale;

    NmPolynomial q(p);
    q.trim(kTrimRelative);
    if (q.degree_ <= 0)
        return;
    if (q.degree_ == 1) {
        roots.resize(1);
        roots[0] = -q[0] / q[1];
        return;
    }
    if (degree_ == 2) {
        const double b = q[1] * 0.5 / q[2];
        const double c = q[0] / q[2];
        const double disc = b * b - c;
        if (disc < -kDiscriminantTolerance)
            return;
        if (disc < kDiscriminantTolerance) {
            roots.resize(1);
            roots[0] = -b;
            return;
        }
        const double s = std::sqrt(disc);
        roots.resize(2);
        if (b > 0.0) {
            roots[0] = -s - b;
            roots[1] = -c / (s + b);
        } else {
            roots[0] = c / (s - b);
            roots[1] = s - b;
        }
        return;
    }

    // Searches from both Cauchy bounds with deflation. The accelerated search may stop past a
    // sign change, well off the root, or give up short of a multiple root, so where each
    // search ended is polished on the deflated polynomial before it divides it; what does not
    // polish is not a root and is not divided out. Each round deflates at least once, so the rounds are bounded by the
    // degree. A root reached from both ends is deflated once; a multiple root is found again next round.
    NmVector found(q.degree_);
    if (found.size() != q.degree_)
        return;
    int count = 0;
    for (int round = 0; round <= degree_ && q.degree_ > 0; ++round) {
        double lo = 0.0, hi = 0.0;
        q.rootsFromBounds(lo, hi);
        const bool fromLo = q.polishRoot(lo);
        const bool fromHi = q.degree_ > 1 && q.polishRoot(hi) && !(fromLo && isSameRoot(q, lo, hi));
        if (!fromLo && !fromHi)
            break;
        double remainder = 0.0;
        if (fromLo) {
            if (count < found.size())
                found[count++] = lo;
            q = q.deflate(lo, remainder);
        }
        if (fromHi && q.degree_ > 0) {
            if (count < found.size())
                found[count++] = hi;
            q = q.deflate(hi, remainder);
        }
    }

    // Polished on the undeflated polynomial; a root that fails the polish is dropped alone, and
    // a root found twice (a multiple root) is kept once.
    roots.resize(count);
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        double x = found[i];
        if (!p.polishRoot(x))
            continue;
        if (containsRoot(p, roots, kept, x))
            continue;
        roots[kept++] = x;
    }
    roots.resizeKeep(kept);
}

int NmPolynomial::rootsFromBounds(double& lo, double& hi) const
{
    if (degree_ <= 0)
        return 0;
    const double bound = rootBound() + 1.0;
    if (!std::isfinite(bound))
        return 0;
    lo = -bound;
    hi = bound;
    int code = rootFrom(lo) ? 1 : 0;
    if (degree_ == 1)
        return code;
    if (rootFrom(hi))
        code += 2;
    return code;
}

bool NmPolynomial::rootFrom(double& x) const
{
    double xp = x + 1.0;
    double s = 0.0;
    double pp = 0.0;
    double dp = 0.0;
    double nl = 4.0 * std::fabs(x);
    double phi = 1.0;
    enum { kPlain, kAccelerated, kCareful } mode = kPlain;

    for (int step = 0; step < kNmNewtonIterationLimit; ++step) {
        double p = 0.0, d = 0.0;
        evaluateWithDerivative(x, p, d);
        if (!std::isfinite(p) || !std::isfinite(d))
            return false;
        if (x == xp || p == pp || std::fabs(p) < kSearchValueTolerance)
            return true;

        double base = x;
        if (p * pp < 0.0) {
            if (mode == kCareful)
                return true;
            base = xp - s;
            x = base;
            p = pp;
            d = dp;
            mode = kCareful;
        } else if (d * dp < 0.0) {
            if (mode == kCareful)
                return std::fabs(p) < kSlopeFlipValueTolerance;
            base = xp - s;
            x = base;
            p = pp;
            d = dp;
            mode = kCareful;
        }
        if (d == 0.0)
            return false;
        pp = p;
        dp = d;
        const double n = -p / d;
        if (n == 0.0)
            return true;

        switch (mode) {
            case kPlain: {
                const double r = std::fabs(n / nl);
                if (1.0 - r == 0.0) {
                    phi = 1.0;
                    s = n;
                } else {
                    phi = 1.0 / (1.0 - r);
                    if (phi > 1.5) {
                        phi = 0.9 * phi;
                        s = n * phi;
                        mode = kAccelerated;
                    } else {
                        s = n;
                    }
                }
                break;
            }
            case kAccelerated:
                s = n * phi;
                break;
            case kCareful:
                s = n;
                break;
        }
        nl = n;
        xp = base;
        x = base + s;
    }
    return false;
}

bool NmPolynomial::polishRoot(double& x) const
{
    if (degree_ <= 0)
        return false;
    const NmPolynomial d = derivativePolynomial();
    return nmPolishSafeguarded(
        [&](double t) {
            NmNewtonSample s;
            double magnitude = 0.0;
            s.value = evaluateSplit(t, magnitude);
            s.slope = d.evaluate(t);
            s.noise = kNoiseFactor * kNmMachineEpsilon * magnitude;
            return s;
        },
        x);
}
