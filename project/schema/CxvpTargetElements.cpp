/*
 * Supplies the attribute tables, constructors and child creators of the target and match-result
 * elements. A table ties an attribute name to a member, a presence rule and, where given, a
 * default, and it serves twice: applyAttributeDefaults fills a new object from it, and the
 * presence rule decides which attributes are written. Creators hang a child in a single slot or
 * add it to a list and return it for the caller to fill. Children are written in the order they
 * are created, so callers must create them in document order.
 */
#include "project/schema/CxvpTargetElements.h"

namespace {
constexpr CxvpPresence kAlways = CxvpPresence::Always;
constexpr CxvpPresence kNotDefault = CxvpPresence::WhenNotDefault;
constexpr CxvpPresence kNotEmpty = CxvpPresence::WhenNotEmpty;
} // namespace

// The last argument of a row is the default. An empty guid is left out, while an empty monumentId
// is still written.
CxvpAttributeTable<CxvpMonumentTarget> CxvpMonumentTarget::attributeTable()
{
    using E = CxvpMonumentTarget;
    static const CxvpAttributeSpec<E> table[] = {
        cxvpText(L"guid", &E::guid, kNotEmpty),
        cxvpText(L"monumentId", &E::monumentId, kAlways),
        cxvpInt(L"markerType", &E::markerType, kAlways, 4),
        cxvpBool(L"enabled", &E::enabled, kAlways, true),
        cxvpBool(L"isGroundTruth", &E::isGroundTruth, kNotDefault, true),
        cxvpDouble(L"adjustmentAvgResidual", &E::adjustmentAvgResidual, kAlways, 0.0),
    };
    return table;
}

// Defaults are applied in the body because the members' {} initializers run after the base
// constructor and would wipe anything set there. Here markerType goes from 0 to 4, and enabled and
// isGroundTruth from false to true.
CxvpMonumentTarget::CxvpMonumentTarget() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpObservationTarget> CxvpObservationTarget::attributeTable()
{
    using E = CxvpObservationTarget;
    static const CxvpAttributeSpec<E> table[] = {
        cxvpText(L"monumentId", &E::monumentId, kAlways),
        cxvpText(L"shotId", &E::shotId, kAlways),
        cxvpBool(L"enabled", &E::enabled, kAlways, true),
    };
    return table;
}

CxvpObservationTarget::CxvpObservationTarget() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpTranslation* CxvpObservationTarget::createTranslation() { return createInSlot(position); }

CxvpAttributeTable<CxvpSphereObservation> CxvpSphereObservation::attributeTable()
{
    using E = CxvpSphereObservation;
    static const CxvpAttributeSpec<E> table[] = {
        cxvpDouble(L"radius", &E::radius, kAlways, 0.0),
        cxvpDouble(L"radialresidual", &E::radialresidual, kAlways, 0.0),
    };
    return table;
}

CxvpSphereObservation::CxvpSphereObservation() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

// A created orientation still at its six zeros counts as empty, so calling
// createCheckerboardOrientation is not enough by itself to get this element written.
bool CxvpCheckerboardObservation::isEmpty() const { return slotIsEmpty(extracted) && slotIsEmpty(orientation); }

CxvpCheckerboardOrientation* CxvpCheckerboardObservation::createCheckerboardOrientation()
{
    return createInSlot(orientation);
}

// These defaults also decide isEmpty, through attributesAtDefaults. With nz = 1 and the rest 0,
// the element is written with nz alone; a changed default would change which orientations count as
// empty.
CxvpAttributeTable<CxvpCheckerboardOrientation> CxvpCheckerboardOrientation::attributeTable()
{
    using E = CxvpCheckerboardOrientation;
    static const CxvpAttributeSpec<E> table[] = {
        cxvpDouble(L"nx", &E::nx, kNotDefault, 0.0),   cxvpDouble(L"ny", &E::ny, kNotDefault, 0.0),
        cxvpDouble(L"nz", &E::nz, kNotDefault, 0.0),   cxvpDouble(L"upx", &E::upx, kNotDefault, 0.0),
        cxvpDouble(L"upy", &E::upy, kNotDefault, 0.0), cxvpDouble(L"upz", &E::upz, kNotDefault, 0.0),
    };
    return table;
}

CxvpCheckerboardOrientation::CxvpCheckerboardOrientation() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpAutoRegInfo> CxvpAutoRegInfo::attributeTable()
{
    static const CxvpAttributeSpec<CxvpAutoRegInfo> table[] = {
        cxvpInt(L"Phase", &CxvpAutoRegInfo::phase, kNotDefault, 0),
    };
    return table;
}

CxvpAutoRegInfo::CxvpAutoRegInfo() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpMatchingResultsMap* CxvpAutoRegInfo::createMatchingResultsMap() { return createInSlot(resultsMap); }

// The list holds pointers, so a result returned earlier stays where it is when the vector grows.
CxvpPairMatchResult* CxvpMatchingResultsMap::addPairMatchResult() { return createInList(results); }

// An id pair is enough to make this false, even with both ids still 0.
bool CxvpPairMatchResult::isEmpty() const { return slotIsEmpty(idPair) && slotIsEmpty(matchingScan); }

CxvpIdPair* CxvpPairMatchResult::createIdPair() { return createInSlot(idPair); }

CxvpAttributeTable<CxvpIdPair> CxvpIdPair::attributeTable()
{
    static const CxvpAttributeSpec<CxvpIdPair> table[] = {
        cxvpInt(L"leftId", &CxvpIdPair::leftId, kAlways, 0),
        cxvpInt(L"rightId", &CxvpIdPair::rightId, kAlways, 0),
    };
    return table;
}

CxvpIdPair::CxvpIdPair() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpMatchingScan> CxvpMatchingScan::attributeTable()
{
    static const CxvpAttributeSpec<CxvpMatchingScan> table[] = {
        cxvpInt(L"status", &CxvpMatchingScan::status, kAlways, 0),
        cxvpDouble(L"weight", &CxvpMatchingScan::weight, kAlways, 0.0),
    };
    return table;
}

CxvpMatchingScan::CxvpMatchingScan() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpIdPair* CxvpMatchingScan::addIdPair() { return createInList(idPairs); }

// The counts use the unsigned row type to match their members: 3000000000 read as a signed 32-bit
// value would come out as -1294967296.
CxvpAttributeTable<CxvpMatchingMetrics> CxvpMatchingMetrics::attributeTable()
{
    using E = CxvpMatchingMetrics;
    static const CxvpAttributeSpec<E> table[] = {
        cxvpUnsigned(L"match", &E::match, kAlways, 0u),    cxvpUnsigned(L"noMatch", &E::noMatch, kAlways, 0u),
        cxvpDouble(L"overlap", &E::overlap, kAlways, 0.0), cxvpDouble(L"balance", &E::balance, kAlways, 0.0),
        cxvpDouble(L"quality", &E::quality, kAlways, 0.0),
    };
    return table;
}

CxvpMatchingMetrics::CxvpMatchingMetrics() : CxvpTableElement(kTag) { applyAttributeDefaults(); }
