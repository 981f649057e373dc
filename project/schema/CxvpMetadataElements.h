#pragma once
// Identity and metadata elements under the root: the project's id, its version metadata and
// the save history, one "SaveInformation" per save. The engine-state builder fills the id;
// the registration writer fills the metadata and appends the history.

#include "project/schema/CxvpElement.h"

#include <cstdint>
#include <string>
#include <vector>

// "ProjectId": empty, and so not written, while the UUID is empty.
class CxvpProjectId : public CxvpTableElement<CxvpProjectId> {
public:
    static constexpr const wchar_t* kTag = L"ProjectId";
    static CxvpAttributeTable<CxvpProjectId> attributeTable();
    CxvpProjectId();
    bool isEmpty() const override { return uuid.empty(); }

    std::wstring uuid;
};

class CxvpSaveInformation;

// "ProjectMetaData": never empty.
class CxvpProjectMetaData : public CxvpTableElement<CxvpProjectMetaData> {
public:
    static constexpr const wchar_t* kTag = L"ProjectMetaData";
    static CxvpAttributeTable<CxvpProjectMetaData> attributeTable();
    CxvpProjectMetaData();
    CxvpSaveInformation* addSaveInformation();

    std::int32_t majorVersion{};
    std::int32_t minorVersion{};
    std::int32_t patchVersion{};
    std::int32_t oldestCompatibleReaderMajorVersion{};
    std::int32_t oldestCompatibleReaderMinorVersion{};
    std::int32_t oldestCompatibleReaderPatchVersion{};
    std::wstring customerKey;
    std::vector<CxvpSaveInformation*> saveInformation;
};

// "SaveInformation": one save of the history; never empty.
class CxvpSaveInformation : public CxvpTableElement<CxvpSaveInformation> {
public:
    static constexpr const wchar_t* kTag = L"SaveInformation";
    static CxvpAttributeTable<CxvpSaveInformation> attributeTable();
    CxvpSaveInformation();

    std::wstring application;
    std::wstring applicationVersion;
    std::wstring timestamp;
    std::wstring userId;
    std::int32_t count{};
};
