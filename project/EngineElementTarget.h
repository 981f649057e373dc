#pragma once
// Lets an engine object's save hook write into an element of the project document: text,
// numbers and integers become free attributes of the element (numbers in the document's
// 15-digit form), children become plain elements appended to it. Created on the stack around
// one hook call; the document owns everything written.

#include "platform/engine/EngineSaveTarget.h"

#include <deque>
#include <memory>

class CxmlElement;

namespace Velmora::Oravex::Data {

class EngineElementTarget final : public Engine::IEngineSaveTarget {
public:
    explicit EngineElementTarget(CxmlElement& element) : mElement(element) {}

    void setText(const std::string& name, const std::wstring& value) override;
    void setNumber(const std::string& name, double value) override;
    void setInteger(const std::string& name, std::int64_t value) override;
    Engine::IEngineSaveTarget* addChild(const std::string& tag) override;

private:
    CxmlElement& mElement;
    std::deque<std::unique_ptr<EngineElementTarget>> mChildren;
};

} // namespace Velmora::Oravex::Data
