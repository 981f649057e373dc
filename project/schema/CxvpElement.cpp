/*
 * Holds the fallback for elements without a table, where every index is out of range, and the
 * lookup of enumeration names.
 */
#include "project/schema/CxvpElement.h"

#include "project/xml/XmlConstants.h"

#include <stdexcept>

const CxvpAttributeInfo& CxvpElement::attributeTableEntry(std::size_t) const
{
    throw std::out_of_range(XmlConstants::kIndexOutOfRange);
}

const wchar_t* cxvpEnumName(std::span<const CxvpEnumName> names, std::int32_t value)
{
    // The first match wins, so a value listed twice yields its earlier name.
    for (const CxvpEnumName& entry : names) {
        if (entry.value == value)
            return entry.name;
    }
    return L"";
}
