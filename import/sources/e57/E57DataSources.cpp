/*
 * Adapts the E57 reading engine to the two point-source interfaces, one for unordered scans and
 * one for gridded ones. Both sources own an Impl that reads, decodes and counts, and they forward
 * to it, translating its outcome into errorCode, failureReason and skippedInput. A caller opens a
 * source, advances it and reads the getters for the record reached last; the gridded source can
 * also hand out points in bulk. A source whose Impl has been moved away still answers, with zeros,
 * empty data or untouched arguments.
 */
#include "import/sources/e57/E57StructuredDataSource.h"
#include "import/sources/e57/E57UnstructuredDataSource.h"

#include "import/sources/e57/E57Impl.h"

#include <utility>

namespace Velmora::Oravex::ImportExport {

using namespace Foundation;

namespace {

// What an empty (moved-from) source reports.
const XVScanMetaData& emptyMetaData()
{
    // Static, so the reference handed out outlives the call and can be shared by all empty
    // sources.
    static const XVScanMetaData meta;
    return meta;
}

const XVStructuredScanInfo& emptyScanInfo()
{
    static const XVStructuredScanInfo info;
    return info;
}

// Shared by both sources. The old reason is cleared first, so a successful reopening doesn't keep
// the text of an earlier failure; a missing Impl fails with an empty reason.
template <typename Source, typename ImplT>
bool openWith(Source& source, ImplT* impl)
{
    source.failureReason.clear();
    if (impl == nullptr || !impl->open()) {
        source.errorCode = IXVUserDataSource::ErrorInternal;
        // whyNotOpen probes the file again, so its text is only worked out after a failure.
        if (impl != nullptr)
            source.failureReason = impl->whyNotOpen();
        return false;
    }
    source.errorCode = IXVUserDataSource::ErrorNone;
    return true;
}

void statusOf(const detail::E57Impl* impl, std::wstring& message)
{
    if (impl != nullptr)
        impl->statusMessage(message);
}

} // namespace

// ---- E57UnstructuredDataSource

E57UnstructuredDataSource::E57UnstructuredDataSource(const std::wstring& e57Path, const std::wstring& subScanName)
    : mImpl(std::make_unique<Impl>(e57Path, subScanName))
{
}

E57UnstructuredDataSource::E57UnstructuredDataSource(E57UnstructuredDataSource&& other) noexcept
    : IXVUserDataSource(other), mImpl(std::move(other.mImpl))
{
}

E57UnstructuredDataSource& E57UnstructuredDataSource::operator=(E57UnstructuredDataSource&& other) noexcept
{
    if (this != &other) {
        errorCode = other.errorCode;
        // The Impl held until now is destroyed here, which joins its read-ahead thread and closes
        // its file.
        mImpl = std::move(other.mImpl);
    }
    return *this;
}

E57UnstructuredDataSource::~E57UnstructuredDataSource() = default;

// Drops to 0 after close, because closing the Impl clears totalPoints.
std::uint64_t E57UnstructuredDataSource::getPointCt() const { return mImpl ? mImpl->totalPoints : 0; }

double E57UnstructuredDataSource::getStatusProgress() const { return mImpl ? mImpl->progress() : 0.0; }

void E57UnstructuredDataSource::getStatusMessage(std::wstring& message) const { statusOf(mImpl.get(), message); }

bool E57UnstructuredDataSource::open() { return openWith(*this, mImpl.get()); }

bool E57UnstructuredDataSource::close()
{
    if (mImpl)
        mImpl->close();
    // Closing clears the result of the pass here, whereas the gridded source keeps it.
    errorCode = ErrorNone;
    return true;
}

bool E57UnstructuredDataSource::advancePoint()
{
    errorCode = ErrorNone;
    const bool delivered = mImpl && mImpl->advance();
    // The Impl counts from its opening, so the total is assigned, not added; adding would count
    // earlier records again at each step.
    if (mImpl)
        skippedInput.nonFinitePoints = mImpl->nonFinitePoints;
    return delivered;
}

// Applies the scan's pose, rotation first and then translation: with no rotation and a translation
// of (10, 0, 0), (1, 2, 3) becomes (11, 2, 3).
void E57UnstructuredDataSource::getPosition(XVVector3T<double>& position) const
{
    if (mImpl)
        position = mImpl->transformedPosition();
}

// Without colour channels the intensity serves as grey: 50 within limits 0 to 100 gives 127 in all
// three channels. Before the first delivered point, color is left as it was.
void E57UnstructuredDataSource::getColor(XVVector4T<unsigned char>& color) const
{
    if (mImpl)
        mImpl->color(color);
}

// Delivers the intensity scaled by the scan's limits: 50 within 0 to 200 gives 0.25.
void E57UnstructuredDataSource::getIntensity(float& intensity) const
{
    if (mImpl)
        mImpl->intensityValue(intensity);
}

const XVScanMetaData& E57UnstructuredDataSource::getMetaData() const
{
    return mImpl ? mImpl->metaData : emptyMetaData();
}

// ---- E57StructuredDataSource

E57StructuredDataSource::E57StructuredDataSource(const std::wstring& e57Path, const std::wstring& subScanName)
    : mImpl(std::make_unique<Impl>(e57Path, subScanName))
{
}

E57StructuredDataSource::E57StructuredDataSource(E57StructuredDataSource&& other) noexcept
    : IXVStructuredDataSource(other), mImpl(std::move(other.mImpl))
{
}

E57StructuredDataSource& E57StructuredDataSource::operator=(E57StructuredDataSource&& other) noexcept
{
    if (this != &other) {
        errorCode = other.errorCode;
        mImpl = std::move(other.mImpl);
    }
    return *this;
}

E57StructuredDataSource::~E57StructuredDataSource() = default;

std::uint64_t E57StructuredDataSource::getPointCt() const { return mImpl ? mImpl->totalPoints : 0; }

double E57StructuredDataSource::getStatusProgress() const { return mImpl ? mImpl->progress() : 0.0; }

void E57StructuredDataSource::getStatusMessage(std::wstring& message) const { statusOf(mImpl.get(), message); }

bool E57StructuredDataSource::open() { return openWith(*this, mImpl.get()); }

bool E57StructuredDataSource::close()
{
    // errorCode keeps the result of the pass.
    if (mImpl)
        mImpl->close();
    return true;
}

bool E57StructuredDataSource::advancePoint()
{
    errorCode = ErrorNone;
    const bool delivered = mImpl && mImpl->advance();
    if (mImpl)
        skippedInput.nonFinitePoints = mImpl->nonFinitePoints;
    return delivered;
}

// Stays in the scan's own frame, without the pose that the unstructured source applies.
void E57StructuredDataSource::getPosition(XVVector3T<double>& position) const
{
    if (mImpl)
        position = mImpl->position;
}

void E57StructuredDataSource::getColor(XVVector4T<unsigned char>& color) const
{
    if (mImpl)
        mImpl->color(color);
}

void E57StructuredDataSource::getIntensity(float& intensity) const
{
    if (mImpl)
        mImpl->intensityValue(intensity);
}

const XVScanMetaData& E57StructuredDataSource::getMetaData() const { return mImpl ? mImpl->metaData : emptyMetaData(); }

const XVStructuredScanInfo& E57StructuredDataSource::getStructuredScanInfo() const
{
    return mImpl ? mImpl->derivedInfo() : emptyScanInfo();
}

// Angles read from spherical fields arrive folded: an elevation of 120 degrees becomes 60, with
// the azimuth turned by 180. They are narrowed to float only here.
void E57StructuredDataSource::getAzEl(XVVector2T<float>& azEl) const
{
    if (mImpl)
        azEl = XVVector2T<float>(static_cast<float>(mImpl->azEl.x), static_cast<float>(mImpl->azEl.y));
}

const XVStructuredScanInfo& E57StructuredDataSource::getRawStructuredScanInfo() const
{
    return mImpl ? mImpl->info : emptyScanInfo();
}

std::size_t E57StructuredDataSource::takePoints(StructuredOctreeImportPoint* out, std::size_t capacity)
{
    errorCode = ErrorNone;
    if (!mImpl)
        return 0;
    std::size_t taken = 0;
    try {
        taken = mImpl->take(out, capacity);
    } catch (...) {
        // Copied before the exception travels on, so a caller that handles it still sees how many
        // records were skipped up to the failure.
        skippedInput.nonFinitePoints = mImpl->nonFinitePoints;
        throw;
    }
    skippedInput.nonFinitePoints = mImpl->nonFinitePoints;
    return taken;
}

} // namespace Velmora::Oravex::ImportExport
