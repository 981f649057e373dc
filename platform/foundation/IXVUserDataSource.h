#pragma once
// Point source of one scan: every reader delivers its points through this interface.
// Lifecycle: construct (records paths only) -> open -> getPointCt -> advancePoint/getters until
// advancePoint is false -> getMetaData -> close. Used by one thread at a time; holds no locks.

#include <cstdint>
#include <string>

#include "platform/foundation/XVScanMetaData.h"
#include "platform/foundation/XVVector.h"

namespace Velmora::Oravex::Foundation {

class IXVUserDataSource {
public:
    // Result of open, advancePoint and close, and of the processors' stage operations.
    // A fixed underlying type, so values outside the list can be carried and refused.
    enum ErrorCode : std::int32_t {
        ErrorNone = 0,
        ErrorInternal = 1,
        ErrorFile = 2,
        ErrorParse = 3,
        ErrorInit = 4,
        ErrorNoPoints = 5,
        ErrorCancelled = 6,
        // A range image whose tiles or side file are damaged: its points cannot all be read.
        ErrorInvalidRangeImage = 7
    };

    IXVUserDataSource() = default;
    IXVUserDataSource(const IXVUserDataSource&) = default;
    IXVUserDataSource& operator=(const IXVUserDataSource&) = default;
    virtual ~IXVUserDataSource() = default;

    // Number of points the source expects to deliver; 0 means unknown.
    virtual std::uint64_t getPointCt() const = 0;
    // Fraction 0..1 of the source read so far.
    virtual double getStatusProgress() const = 0;
    // Replaces message with a one-line status text.
    virtual void getStatusMessage(std::wstring& message) const = 0;
    virtual bool open() = 0;
    virtual bool close() = 0;
    // False at the end of the data or on failure; errorCode tells which.
    virtual bool advancePoint() = 0;
    virtual void getPosition(XVVector3T<double>& position) const = 0;
    virtual void getColor(XVVector4T<unsigned char>& color) const = 0;
    virtual void getIntensity(float& intensity) const = 0;
    // Defaults deliver 0 for sources without these attributes.
    virtual void getNormal(unsigned short& normalIndex) const { normalIndex = 0; }
    virtual void getSegmentId(unsigned short& segmentId) const { segmentId = 0; }
    virtual void getClassification(unsigned char& classification) const { classification = 0; }
    virtual void getTimestamp(double& timestamp) const { timestamp = 0.0; }
    virtual const XVScanMetaData& getMetaData() const = 0;

    // Input a source read but left out, so that the scan can report it: records with a
    // coordinate or angle that is not finite, and text lines over the line-length limit.
    struct SkippedInput {
        std::uint64_t nonFinitePoints = 0;
        std::uint64_t overlongLines = 0;
        std::uint64_t total() const { return nonFinitePoints + overlongLines; }
    };
    const SkippedInput& getSkippedInput() const { return skippedInput; }
    // One line on why open or the pass failed (what, on which file, the system's error text);
    // empty when the source has nothing to add to its error code.
    const std::wstring& getFailureReason() const { return failureReason; }

    ErrorCode errorCode = ErrorNone;
    SkippedInput skippedInput;
    std::wstring failureReason;
};

} // namespace Velmora::Oravex::Foundation
