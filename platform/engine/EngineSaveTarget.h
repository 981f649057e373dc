#pragma once
// The element an engine object writes itself into when a project is saved. The project
// document's element classes live above the engine, so the save hooks (onSave) see them
// only through this interface; the project layer adapts its elements to it. A target is
// handed to a hook for the length of the call and owns every child it creates.

#include <cstdint>
#include <string>

namespace Velmora::Oravex::Engine {

class IEngineSaveTarget {
public:
    virtual ~IEngineSaveTarget() = default;

    virtual void setText(const std::string& name, const std::wstring& value) = 0;
    virtual void setNumber(const std::string& name, double value) = 0;
    virtual void setInteger(const std::string& name, std::int64_t value) = 0;
    // A new child element appended after the existing ones; null when the target takes no
    // children. The pointer stays valid as long as the target.
    virtual IEngineSaveTarget* addChild(const std::string& tag) = 0;
};

} // namespace Velmora::Oravex::Engine
