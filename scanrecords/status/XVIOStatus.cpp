/*
 * Holds the state, the total and the named progress values of one status object in a
 * heap-allocated Impl that the header only declares. Copying duplicates the whole Impl, so
 * changing one status leaves the other untouched. Lookups by name search the map without adding
 * entries, while addItem and setAllProgress write to it.
 */
#include "scanrecords/status/XVIOStatus.h"

#include <map>

namespace Velmora::Oravex::Data {

struct XVIOStatus::Impl {
    XVIOState state = XVIOStateNone;
    std::uint8_t totalProgress = 0;
    std::map<Foundation::XVString, std::uint8_t> items;
};

XVIOStatus::XVIOStatus() : mImpl(std::make_unique<Impl>()) {}

// The declared copy operations suppress implicit moves, so moving a status copies it and mImpl is
// never null, which the methods rely on.
XVIOStatus::XVIOStatus(const XVIOStatus& other) : mImpl(std::make_unique<Impl>(*other.mImpl)) {}

XVIOStatus& XVIOStatus::operator=(const XVIOStatus& other)
{
    if (this != &other)
        *mImpl = *other.mImpl;
    return *this;
}

// Defined here because unique_ptr needs the complete Impl to delete it.
XVIOStatus::~XVIOStatus() = default;

XVIOState XVIOStatus::getIOState() const { return mImpl->state; }

void XVIOStatus::setIOState(const XVIOState& state) { mImpl->state = state; }

std::uint8_t XVIOStatus::getTotalProgress() const { return mImpl->totalProgress; }

void XVIOStatus::setTotalProgress(std::uint8_t progress) { mImpl->totalProgress = progress; }

void XVIOStatus::addItem(const Foundation::XVString& name, std::uint8_t progress) { mImpl->items[name] = progress; }

bool XVIOStatus::getItem(const Foundation::XVString& name, std::uint8_t& progress) const
{
    const auto it = mImpl->items.find(name);
    if (it == mImpl->items.end())
        return false;
    progress = it->second;
    return true;
}

std::uint8_t XVIOStatus::operator[](const Foundation::XVString& name) const
{
    const auto it = mImpl->items.find(name);
    return it == mImpl->items.end() ? std::uint8_t(0) : it->second;
}

Foundation::XVBuffer<XVIOScanStatus> XVIOStatus::getAllProgress() const
{
    Foundation::XVBuffer<XVIOScanStatus> all;
    for (const auto& [name, progress] : mImpl->items)
        all.append(XVIOScanStatus{name, progress});
    return all;
}

void XVIOStatus::setAllProgress(const Foundation::XVBuffer<XVIOScanStatus>& items)
{
    mImpl->items.clear();
    // Elements {a, 10} then {a, 40} leave a at 40 and size() at 1.
    for (std::size_t i = 0; i < items.count(); ++i)
        mImpl->items[items[i].name] = items[i].progress;
}

std::uint64_t XVIOStatus::size() const { return mImpl->items.size(); }

} // namespace Velmora::Oravex::Data
