#pragma once
// A colour ramp: named colour stops over a value range. The project data owns its default
// ramp ("DefaultActiveRamp") and makes it the engine state's active ramp; a save writes the
// active ramp through onSave.

#include "platform/engine/EngineSaveTarget.h"

#include <string>

namespace Velmora::Oravex::Engine {

class ktColorRamp {
public:
    explicit ktColorRamp(std::wstring name = std::wstring()) : mName(std::move(name)) {}
    virtual ~ktColorRamp() = default;

    const std::wstring& getName() const { return mName; }
    double getRangeMin() const { return mMin; }
    double getRangeMax() const { return mMax; }
    void setRangeMinMax(double lo, double hi)
    {
        mMin = lo;
        mMax = hi;
    }
    void reset() { setRangeMinMax(0.0, 1.0); }

    // Writes the name and the range as attributes of the element.
    virtual void onSave(IEngineSaveTarget& element) const;

private:
    std::wstring mName;
    double mMin = 0.0;
    double mMax = 1.0;
};

} // namespace Velmora::Oravex::Engine
