#pragma once
// Helpers of the registration tests: save a repository through the whole save road and read
// the archive's XML back with minizip and tinyxml2, and small look-ups on the parsed tree.

#include "project/ProjectTestSupport.h"

#include "project/ProjectDescription.h"
#include "project/ProjectFileWriter.h"
#include "project/XVProjectData.h"
#include "project/registration/XVDataRepository.h"
#include "xml/XmlTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace registration_test {

using namespace Velmora::Oravex;
using xmltest::Attributes;

// Saves the repository with an empty engine state into `archive`; null when the save failed.
inline std::unique_ptr<project_test::ProjectXml> saveAndRead(Data::XVDataRepository& repository,
                                                             const std::string& archive)
{
    Data::XVProjectData data;
    data.setSaveViewSettings(false);
    Data::ProjectDescription description(data, project_test::wide(archive));
    Data::ProjectFileWriter writer(project_test::wide(archive));
    if (!repository.saveProject(writer, description, Foundation::XVString()))
        return nullptr;
    return std::make_unique<project_test::ProjectXml>(archive);
}

inline std::vector<std::string> childTags(const tinyxml2::XMLElement* element)
{
    std::vector<std::string> tags;
    for (auto* c = element->FirstChildElement(); c != nullptr; c = c->NextSiblingElement())
        tags.emplace_back(c->Name());
    return tags;
}

// The tags of the children with each run of equal tags collapsed to one.
inline std::vector<std::string> tagRuns(const tinyxml2::XMLElement* element)
{
    std::vector<std::string> runs;
    for (const std::string& tag : childTags(element))
        if (runs.empty() || runs.back() != tag)
            runs.push_back(tag);
    return runs;
}

inline std::vector<const tinyxml2::XMLElement*> children(const tinyxml2::XMLElement* element, const char* tag)
{
    std::vector<const tinyxml2::XMLElement*> out;
    for (auto* c = element->FirstChildElement(tag); c != nullptr; c = c->NextSiblingElement(tag))
        out.push_back(c);
    return out;
}

inline Attributes attributesOf(const tinyxml2::XMLElement* element)
{
    return element == nullptr ? Attributes{} : xmltest::attributesOf(element);
}

inline std::string text(const Foundation::XVUUID& id) { return id.getString(); }

} // namespace registration_test
