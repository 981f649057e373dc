#pragma once
// Bodies of the table-driven operations of CxvpElement.h.

#include "project/xml/CxmlFormatter.h"
#include "project/xml/XmlConstants.h"

#include <stdexcept>
#include <type_traits>

namespace CxvpTableOps {

namespace detail {

inline bool equalsDefault(const CxvpAttributeInfo& info, const std::wstring& v) { return v == info.defaultText; }
inline bool equalsDefault(const CxvpAttributeInfo& info, std::int32_t v) { return v == info.defaultInteger; }
inline bool equalsDefault(const CxvpAttributeInfo& info, std::uint32_t v)
{
    return static_cast<std::int64_t>(v) == info.defaultInteger;
}
// Exact comparison, as the format asks: -0 equals 0 and is omitted, a NaN is always written.
inline bool equalsDefault(const CxvpAttributeInfo& info, double v) { return v == info.defaultReal; }
inline bool equalsDefault(const CxvpAttributeInfo& info, bool v) { return (v ? 1 : 0) == info.defaultInteger; }

template <class T>
bool isPresent(const CxvpAttributeInfo& info, const T& value)
{
    switch (info.presence) {
    case CxvpPresence::Always: return true;
    case CxvpPresence::WhenNotEmpty:
        if constexpr (std::is_same_v<T, std::wstring>)
            return !value.empty();
        else
            return !equalsDefault(info, value);
    case CxvpPresence::WhenNotDefault: return !equalsDefault(info, value);
    }
    return true;
}

} // namespace detail

template <class E>
void writeAttributes(const E& element, CxvpAttributeTable<E> table, CxmlFormatter& formatter)
{
    for (const CxvpAttributeSpec<E>& row : table) {
        std::visit(
            [&](auto member) {
                const auto& value = element.*member;
                if (!detail::isPresent(row.info, value))
                    return;
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::int32_t>) {
                    if (row.info.type == CxvpValueType::Enum)
                        formatter.writeAttribute(row.info.name, cxvpEnumName(row.info.enumNames, value));
                    else
                        formatter.writeAttribute(row.info.name, static_cast<int>(value));
                } else if constexpr (std::is_same_v<T, std::uint32_t>) {
                    formatter.writeAttribute(row.info.name, static_cast<unsigned int>(value));
                } else {
                    formatter.writeAttribute(row.info.name, value);
                }
            },
            row.member);
    }
}

template <class E>
bool allAtDefaults(const E& element, CxvpAttributeTable<E> table)
{
    for (const CxvpAttributeSpec<E>& row : table) {
        const bool atDefault
            = std::visit([&](auto member) { return detail::equalsDefault(row.info, element.*member); }, row.member);
        if (!atDefault)
            return false;
    }
    return true;
}

template <class E>
void applyDefaults(E& element, CxvpAttributeTable<E> table)
{
    for (const CxvpAttributeSpec<E>& row : table) {
        std::visit(
            [&](auto member) {
                auto& value = element.*member;
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::wstring>)
                    value = row.info.defaultText;
                else if constexpr (std::is_same_v<T, double>)
                    value = row.info.defaultReal;
                else if constexpr (std::is_same_v<T, bool>)
                    value = row.info.defaultInteger != 0;
                else
                    value = static_cast<T>(row.info.defaultInteger);
            },
            row.member);
    }
}

} // namespace CxvpTableOps

template <class E>
const CxvpAttributeInfo& CxvpTableElement<E>::attributeTableEntry(std::size_t index) const
{
    const CxvpAttributeTable<E> table = E::attributeTable();
    if (index >= table.size())
        throw std::out_of_range(XmlConstants::kIndexOutOfRange);
    return table[index].info;
}
