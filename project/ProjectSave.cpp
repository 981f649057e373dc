// The engine-state half of a project save: preview, document, project path, and the removal
// of the scans' range-image index files, under the process-wide save lock.
#include "project/XVProjectData.h"

#include "project/ProjectConstants.h"
#include "project/ProjectFileWriter.h"
#include "project/ProjectSaveLock.h"
#include "project/schema/CxvpDocument.h"
#include "project/schema/CxvpGeometryElements.h"

#include "platform/engine/EngineGl.h"
#include "platform/engine/PreviewImage.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVMath.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace Velmora::Oravex::Data {

using Foundation::XVFileSystem;
using Foundation::XVString;
namespace C = ProjectConstants;

namespace {

// A host-given preview is packed only when it is a regular file that starts like a JPEG and
// is of a preview's size; `size` is then its byte count.
bool isJpegFile(const std::wstring& path, std::uint64_t& size)
{
    // The checks run from cheap to costly, and `size` is set only when all of them pass.
    if (!XVFileSystem::isFile(path))
        return false;
    const std::int64_t bytes = XVFileSystem::fileSize(path);
    // A negative size fails the first test, so the cast only ever sees values of 4 or more.
    if (bytes < 4 || static_cast<std::uint64_t>(bytes) > C::kMaxPreviewBytes)
        return false;
    std::ifstream in(std::filesystem::path(XVString(path).getString()), std::ios::binary);
    unsigned char magic[2] = {0, 0};
    in.read(reinterpret_cast<char*>(magic), 2);
    // A file that could not be opened gives a count of 0 and is refused here too.
    if (in.gcount() != 2 || magic[0] != C::kJpegMagic[0] || magic[1] != C::kJpegMagic[1])
        return false;
    size = static_cast<std::uint64_t>(bytes);
    return true;
}

// The result lies in the scan's own folder: the scan's base name with `ending` appended.
XVString besideScan(const XVString& scanFile, const wchar_t* ending)
{
    return XVFileSystem::combine(XVFileSystem::parentPath(scanFile), XVFileSystem::basename(scanFile) + ending);
}

} // namespace

// Runs the save in a fixed order: lock, preview, document, then the project's own state. A preview
// that cannot be made does not fail the save; it only leaves previewImageSize at 0. A reason in
// lastError does fail it.
bool XVProjectData::saveToProjectFile(ProjectFileWriter& writer, const std::wstring& previewPath)
{
    lastError.clear();
    lastSaveRefused = false;
    // Held until the function returns, so the index file removal at the end is covered as well.
    const ProjectSaveLockGuard lock;
    if (!lock.isHeld()) {
        lastError = L"another project save is running in this process";
        // Lets the caller tell a busy lock from a save that ran and failed, since both return
        // false with a reason.
        lastSaveRefused = true;
        return false;
    }
    const std::wstring target = writer.getPreviewImagePath();
    // With neither a given preview nor a renderer, previewImageSize keeps its earlier value and
    // the target is left alone.
    if (!previewPath.empty()) {
        std::uint64_t size = 0;
        previewImageSize = 0;
        // The copy comes last in the chain, so a file that fails the JPEG check never reaches the
        // target.
        if (!target.empty() && isJpegFile(previewPath, size) && XVFileSystem::copyFile(previewPath, target, false))
            previewImageSize = static_cast<std::uint32_t>(size);
    } else if (getHardwareRenderer() != nullptr) {
        // Must be zeroed here, because renderPreviewImage can return before it writes the size,
        // for example when the project has no scans.
        previewImageSize = 0;
        if (!target.empty())
            renderPreviewImage(target, previewImageSize);
        // Size 0 means no complete image was written, so an image already at the target must not
        // stay as if it belonged to this save.
        if (previewImageSize == 0 && !target.empty())
            XVFileSystem::remove(target);
    }

    if (writer.createDocument() == Foundation::StatusSuccess && writer.getDocument() != nullptr &&
        writer.getDocument()->root() != nullptr)
        onSave(writer.getDocument()->root());
    // A builder that could not write its part faithfully leaves its reason; the save fails
    // rather than pack a file that lacks it.
    if (!lastError.empty()) {
        writer.cleanUp();
        return false;
    }
    // Reached only with lastError empty, so a builder's failure leaves the project path and the
    // dirty flag as they were.
    setProjectPath(writer.getProjectPath().getWString());
    getProject()->setIsProjectDirty(false);
    for (Engine::VoxelTreeRunTime* scan : getProject()->getAllScans()) {
        // The result of either removal is not checked, so it has no effect on the save's return
        // value.
        XVFileSystem::remove(besideScan(scan->getFileName(), C::kRangeImageIndexEnding));
        XVFileSystem::remove(besideScan(scan->getFileName(), C::kRangeImageStatusEnding));
    }
    return true;
}

// Draws all scans into an off-screen JPEG and writes it to `path`. True means the whole file was
// written and `size` is its byte count.
bool XVProjectData::renderPreviewImage(const std::wstring& path, std::uint32_t& size)
{
    const std::vector<Engine::VoxelTreeRunTime*> scans = getProject()->getAllScans();
    if (scans.empty())
        return false;
    Engine::PreviewImage preview(*this);
    if (!preview.startPreviewImage(C::kPreviewSide, C::kPreviewSide, C::kPreviewChannels))
        return false;
    for (Engine::VoxelTreeRunTime* scan : scans)
        preview.addScan(scan->getFileName());
    Engine::glEnableState(Engine::kGlProgramPointSize);
    const bool drawn = preview.generatePreviewImage();
    // Switched off before the result is looked at, so a failed drawing does not leave the state
    // enabled.
    Engine::glDisableState(Engine::kGlProgramPointSize);
    size = 0;
    if (!drawn || preview.getJPEGSize() == 0)
        return false;
    std::FILE* out = std::fopen(XVString(path).getString().c_str(), "wb");
    if (out == nullptr)
        return false;
    const std::size_t n = preview.getJPEGSize();
    const bool written = std::fwrite(preview.getJPEGData(), 1, n, out) == n;
    // fclose stands first so that the file is closed even after a short write. It can also report
    // buffered data that did not reach the disk; either failure removes the partial file.
    if (std::fclose(out) != 0 || !written) {
        XVFileSystem::remove(path);
        return false;
    }
    size = preview.getJPEGSize();
    return true;
}

// Splits the transform into translation, pure rotation and, where needed, scale. A null element
// does nothing.
void writeTransform(const Foundation::XVTransform& transform, CxvpTransform* element)
{
    if (element == nullptr)
        return;
    CxvpTranslation* t = element->createTranslation();
    const auto& p = transform.getTranslation();
    t->x = p.x;
    t->y = p.y;
    t->z = p.z;

    auto* r = element->adoptIntoSlot(element->rotation, new CxvpRotation());
    Foundation::XVRotationMatrix rotation = transform.getRotation();
    // Read before orthonormalize, which takes the scale out of the matrix.
    const Foundation::XVVector3T<double> scale = rotation.getScale();
    rotation.orthonormalize();
    double m[9];
    rotation.toRowMajor(m);
    r->xx = m[0];
    r->xy = m[1];
    r->xz = m[2];
    // Row-major order: m[3] is the first column of the second row, hence yx.
    r->yx = m[3];
    r->yy = m[4];
    r->yz = m[5];
    r->zx = m[6];
    r->zy = m[7];
    r->zz = m[8];

    constexpr double kUnitScaleTolerance = 1e-5;
    // The scaling element is left out only when all three factors are about 1. Factors of 1, 1 and
    // 1.001 write all three values.
    if (Foundation::XVMath::equals(scale.x, 1.0, kUnitScaleTolerance) &&
        Foundation::XVMath::equals(scale.y, 1.0, kUnitScaleTolerance) &&
        Foundation::XVMath::equals(scale.z, 1.0, kUnitScaleTolerance))
        return;
    CxvpScaling* s = element->createScaling();
    s->x = scale.x;
    s->y = scale.y;
    s->z = scale.z;
}

} // namespace Velmora::Oravex::Data
