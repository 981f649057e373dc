#pragma once
// Progress record handed to an optional progress callback: an IO state, a total progress and
// one progress value per named item. Built by ConvertProgressUpdater on the updating thread.

#include <cstdint>
#include <memory>

#include "platform/foundation/XVBuffer.h"
#include "platform/foundation/XVString.h"

namespace Velmora::Oravex::Data {

enum XVIOState : std::int32_t {
    XVIOStateNone = 0, // no stage yet
    XVIOStateRunning = 1,
    XVIOStateComplete = 2
};

struct XVIOScanStatus {
    Foundation::XVString name;
    std::uint8_t progress = 0;
};

class XVIOStatus {
public:
    XVIOStatus();
    XVIOStatus(const XVIOStatus& other);
    XVIOStatus& operator=(const XVIOStatus& other);
    ~XVIOStatus();

    XVIOState getIOState() const;
    void setIOState(const XVIOState& state);
    std::uint8_t getTotalProgress() const;
    void setTotalProgress(std::uint8_t progress);

    // Sets the item, adding it when absent.
    void addItem(const Foundation::XVString& name, std::uint8_t progress);
    // False and progress untouched when absent.
    bool getItem(const Foundation::XVString& name, std::uint8_t& progress) const;
    // The item's progress, 0 when absent; never adds.
    std::uint8_t operator[](const Foundation::XVString& name) const;
    // All items in name order.
    Foundation::XVBuffer<XVIOScanStatus> getAllProgress() const;
    // Clears the items, then sets each element in order: a later duplicate name wins.
    void setAllProgress(const Foundation::XVBuffer<XVIOScanStatus>& items);
    std::uint64_t size() const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace Velmora::Oravex::Data
