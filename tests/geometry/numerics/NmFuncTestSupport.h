// Callback contexts for the one-dimensional numerics tests: a function given as lambdas, with
// counts of the evaluations made through the plain callbacks.
#pragma once

#include "geometry/curves/numerics/NmFunc.h"

#include <functional>

struct CountedFunction {
    std::function<double(double)> f;
    std::function<double(double)> df;
    int values = 0;
    int slopes = 0;

    static double value(void* ctx, double x)
    {
        auto* self = static_cast<CountedFunction*>(ctx);
        ++self->values;
        return self->f(x);
    }
    static double slope(void* ctx, double x)
    {
        auto* self = static_cast<CountedFunction*>(ctx);
        ++self->slopes;
        return self->df(x);
    }

    NmFunc func(double lo, double hi) { return NmFunc(this, &value, lo, hi); }
    NmFuncC1 funcC1(double lo, double hi) { return NmFuncC1(this, &value, &slope, lo, hi); }
};
