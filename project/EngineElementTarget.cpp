/*
 * Turns the calls of a save hook into document nodes: names and tags are widened, values become
 * text, and addChild hands back a nested target, so the same calls work at any depth.
 */
#include "project/EngineElementTarget.h"

#include "project/xml/CdualStream.h"
#include "project/xml/CxmlAttribute.h"
#include "project/xml/CxmlElement.h"

#include "platform/foundation/XVString.h"

namespace Velmora::Oravex::Data {

namespace {

std::wstring toWide(const std::string& ascii) { return Foundation::XVString(ascii).getWString(); }

} // namespace

void EngineElementTarget::setText(const std::string& name, const std::wstring& value)
{
    mElement.addAttribute(new CxmlAttribute(toWide(name), value));
}

void EngineElementTarget::setNumber(const std::string& name, double value)
{
    mElement.addAttribute(new CxmlAttribute(toWide(name), toWide(XmlNumberForm::formatDouble(value, 15))));
}

void EngineElementTarget::setInteger(const std::string& name, std::int64_t value)
{
    mElement.addAttribute(new CxmlAttribute(toWide(name), std::to_wstring(value)));
}

Engine::IEngineSaveTarget* EngineElementTarget::addChild(const std::string& tag)
{
    auto* child = new CxmlElement(toWide(tag));
    mElement.addChild(child);
    // mChildren owns the nested target, so the returned pointer stays valid until this object is
    // destroyed and the caller must not delete it.
    mChildren.push_back(std::make_unique<EngineElementTarget>(*child));
    return mChildren.back().get();
}

} // namespace Velmora::Oravex::Data
