#pragma once
// A plain progress record offered to hosts: a name, a second text, four values and seven stage
// shares, with interpolated progress for step i of n. Nothing in the conversion uses it.

#include <cstdint>
#include <string>

namespace Velmora::Oravex::ImportExport {

struct FileImportingProgressInfo {
    std::wstring name;
    std::wstring text;
    std::uint64_t value1 = 0;
    std::uint64_t value2 = 0;
    std::int32_t value3 = 0;
    double value4 = 100.0;
    double p0 = 0.0, p1 = 0.0, p2 = 0.0, p3 = 0.0, p4 = 0.0, p5 = 0.0, p6 = 0.0;

    FileImportingProgressInfo() = default;
    FileImportingProgressInfo(const FileImportingProgressInfo&) = default;
    FileImportingProgressInfo(FileImportingProgressInfo&&) = default;
    FileImportingProgressInfo& operator=(const FileImportingProgressInfo&) = default;
    FileImportingProgressInfo& operator=(FileImportingProgressInfo&&) = default;

    void setProgress(std::wstring progressName, std::uint64_t a, std::uint64_t b, int c, double d);
    void setPercent(double s0, double s1, double s2, double s3, double s4, double s5, double s6);

    // With n <= 0 the i/n fractions count as 0.
    double getToReadTempPercent(int i, int n) const;
    double getToBuildTreeAlternatePercent(int i, int n) const;
    double getToCompressV3Percent(int i, int n) const;
    double getToWriteLeftSlicePercentPercent(int i, int n) const;
    double getToWriteNodePercent(int i, int n) const;
    double getToCalcuNormalPercent() const;
};

} // namespace Velmora::Oravex::ImportExport
