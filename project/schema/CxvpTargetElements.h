#pragma once
// Registration targets and automatic-registration results under "Project": survey
// monuments, their observations in shots (plain, sphere and checkerboard), and the
// pair-match results of automatic registration. The registration writer builds them in
// written order; "Project" owns the lists and the "AutoRegInfo" slot.

#include "project/schema/CxvpElement.h"
#include "project/schema/CxvpGeometryElements.h"

#include <cstdint>
#include <string>
#include <vector>

// "monument": a surveyed target; never empty. "isGroundTruth" is written only when false.
class CxvpMonumentTarget : public CxvpTableElement<CxvpMonumentTarget> {
public:
    static constexpr const wchar_t* kTag = L"monument";
    static CxvpAttributeTable<CxvpMonumentTarget> attributeTable();
    CxvpMonumentTarget();

    std::wstring guid;
    std::wstring monumentId;
    std::int32_t markerType{};
    bool enabled{};
    bool isGroundTruth{};
    double adjustmentAvgResidual{};

    CxvpTranslation* position = nullptr; // constructed and adopted by the writer
};

// "observation": a monument seen in a shot; never empty.
class CxvpObservationTarget : public CxvpTableElement<CxvpObservationTarget> {
public:
    static constexpr const wchar_t* kTag = L"observation";
    static CxvpAttributeTable<CxvpObservationTarget> attributeTable();
    CxvpObservationTarget();
    CxvpTranslation* createTranslation();

    std::wstring monumentId;
    std::wstring shotId;
    bool enabled{};

    CxvpTranslation* position = nullptr;
};

// "extractedobservation": an observation with the rotation of the extracted target; empty
// when both slots are null or empty.
class CxvpExtractedTarget : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"extractedobservation";
    CxvpExtractedTarget() : CxvpElement(kTag) {}
    bool isEmpty() const override { return slotIsEmpty(observation) && slotIsEmpty(rotation); }

    CxvpObservationTarget* observation = nullptr;
    CxvpRotation* rotation = nullptr;
};

// "sphereobservation": a sphere target; never empty.
class CxvpSphereObservation : public CxvpTableElement<CxvpSphereObservation> {
public:
    static constexpr const wchar_t* kTag = L"sphereobservation";
    static CxvpAttributeTable<CxvpSphereObservation> attributeTable();
    CxvpSphereObservation();

    double radius{};
    double radialresidual{};

    CxvpExtractedTarget* extracted = nullptr;
};

class CxvpCheckerboardOrientation;

// "checkerboardobservation": empty when both slots are null or empty.
class CxvpCheckerboardObservation : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"checkerboardobservation";
    CxvpCheckerboardObservation() : CxvpElement(kTag) {}
    bool isEmpty() const override;
    CxvpCheckerboardOrientation* createCheckerboardOrientation();

    CxvpExtractedTarget* extracted = nullptr;
    CxvpCheckerboardOrientation* orientation = nullptr;
};

// "checkerboardorientation": the board's normal and up direction; empty when all six are 0.
class CxvpCheckerboardOrientation : public CxvpTableElement<CxvpCheckerboardOrientation> {
public:
    static constexpr const wchar_t* kTag = L"checkerboardorientation";
    static CxvpAttributeTable<CxvpCheckerboardOrientation> attributeTable();
    CxvpCheckerboardOrientation();
    bool isEmpty() const override { return attributesAtDefaults(); }

    double nx{}, ny{}, nz{};
    double upx{}, upy{}, upz{};
};

class CxvpMatchingResultsMap;
class CxvpPairMatchResult;
class CxvpIdPair;
class CxvpMatchingScan;
class CxvpMatchingMetrics;

// "AutoRegInfo": never empty, so it is written with its map even at phase 0.
class CxvpAutoRegInfo : public CxvpTableElement<CxvpAutoRegInfo> {
public:
    static constexpr const wchar_t* kTag = L"AutoRegInfo";
    static CxvpAttributeTable<CxvpAutoRegInfo> attributeTable();
    CxvpAutoRegInfo();
    CxvpMatchingResultsMap* createMatchingResultsMap();

    std::int32_t phase{};

    CxvpMatchingResultsMap* resultsMap = nullptr;
};

// "PairMatchMap": never empty.
class CxvpMatchingResultsMap : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"PairMatchMap";
    CxvpMatchingResultsMap() : CxvpElement(kTag) {}
    CxvpPairMatchResult* addPairMatchResult();

    std::vector<CxvpPairMatchResult*> results;
};

// "PairMatchResult": the result for one pair of scans; empty when both slots are null or
// empty (both children are never empty, so one of them is enough to write it).
class CxvpPairMatchResult : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"PairMatchResult";
    CxvpPairMatchResult() : CxvpElement(kTag) {}
    bool isEmpty() const override;
    CxvpIdPair* createIdPair();

    CxvpIdPair* idPair = nullptr;
    CxvpMatchingScan* matchingScan = nullptr; // constructed and adopted by the writer
};

// "IdPair": never empty.
class CxvpIdPair : public CxvpTableElement<CxvpIdPair> {
public:
    static constexpr const wchar_t* kTag = L"IdPair";
    static CxvpAttributeTable<CxvpIdPair> attributeTable();
    CxvpIdPair();

    std::int32_t leftId{};
    std::int32_t rightId{};
};

// "MatchingScan": never empty.
class CxvpMatchingScan : public CxvpTableElement<CxvpMatchingScan> {
public:
    static constexpr const wchar_t* kTag = L"MatchingScan";
    static CxvpAttributeTable<CxvpMatchingScan> attributeTable();
    CxvpMatchingScan();
    CxvpIdPair* addIdPair();

    std::int32_t status{};
    double weight{};

    CxvpTransform* transform = nullptr; // constructed and adopted by the writer
    std::vector<CxvpIdPair*> idPairs;
    CxvpMatchingMetrics* metrics = nullptr; // constructed and adopted by the writer
};

// "MatchingMetrics": never empty, all five written always.
class CxvpMatchingMetrics : public CxvpTableElement<CxvpMatchingMetrics> {
public:
    static constexpr const wchar_t* kTag = L"MatchingMetrics";
    static CxvpAttributeTable<CxvpMatchingMetrics> attributeTable();
    CxvpMatchingMetrics();

    // Unsigned like the counts they copy, so a large count is never written negative.
    std::uint32_t match{};
    std::uint32_t noMatch{};
    double overlap{};
    double balance{};
    double quality{};
};
