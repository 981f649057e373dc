/*
 * Turns seven stored shares into one percentage for step i of n. setPercent fills p0 to p6; the
 * five interpolating getters count p0 and p1 in full and let p2 to p6 grow with the step. They
 * differ in how many of those five shares take step i as already done, using i + 1 instead of i.
 * Values are neither checked nor clamped.
 */
#include "scanrecords/status/FileImportingProgressInfo.h"

#include <utility>

namespace Velmora::Oravex::ImportExport {

namespace {

// i / n as a double; a step count of 0 or less contributes nothing rather than dividing by 0.
double fraction(double i, int n) { return n > 0 ? i / static_cast<double>(n) : 0.0; }

} // namespace

void FileImportingProgressInfo::setProgress(std::wstring progressName, std::uint64_t a, std::uint64_t b, int c,
                                            double d)
{
    name = std::move(progressName);
    value1 = a;
    value2 = b;
    value3 = c;
    value4 = d;
}

void FileImportingProgressInfo::setPercent(double s0, double s1, double s2, double s3, double s4, double s5, double s6)
{
    p0 = s0;
    p1 = s1;
    p2 = s2;
    p3 = s3;
    p4 = s4;
    p5 = s5;
    p6 = s6;
}

double FileImportingProgressInfo::getToReadTempPercent(int i, int n) const
{
    return p0 + p1 + (p2 + p3 + p4 + p5 + p6) * fraction(i, n);
}

double FileImportingProgressInfo::getToBuildTreeAlternatePercent(int i, int n) const
{
    return p0 + p1 + (p2 + p3) * fraction(i + 1.0, n) + (p4 + p5 + p6) * fraction(i, n);
}

double FileImportingProgressInfo::getToCompressV3Percent(int i, int n) const
{
    // With p0 and p1 at 10 and the other five shares at 16, step i = 1 of n = 4 gives 20 + 48 *
    // 0.5 + 32 * 0.25 = 52.
    return p0 + p1 + (p2 + p3 + p4) * fraction(i + 1.0, n) + (p5 + p6) * fraction(i, n);
}

double FileImportingProgressInfo::getToWriteLeftSlicePercentPercent(int i, int n) const
{
    return p0 + p1 + (p2 + p3 + p4 + p5) * fraction(i + 1.0, n) + p6 * fraction(i, n);
}

double FileImportingProgressInfo::getToWriteNodePercent(int i, int n) const
{
    return p0 + p1 + p2 * fraction(i + 1.0, n) + (p3 + p4 + p5 + p6) * fraction(i, n);
}

double FileImportingProgressInfo::getToCalcuNormalPercent() const { return p0; }

} // namespace Velmora::Oravex::ImportExport
