#pragma once
// The attribute tables of the project document's element classes. Each class lists its
// attributes once, in written order, with name, type, presence rule and default; writing,
// the defaults of a new element and the "every member at its default" test are all driven by
// that one table, so the table is what a reader checks against the file format.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

enum class CxvpPresence {
    Always,         // written whatever its value
    WhenNotDefault, // omitted while it equals its default
    WhenNotEmpty,   // a string omitted while it is empty
};

enum class CxvpValueType { String, Int32, UInt32, Double, Bool, Enum };

// One name of an enumeration; a value missing from its list is written as "".
struct CxvpEnumName {
    std::int32_t value;
    const wchar_t* name;
};

// The type-independent half of a table row.
struct CxvpAttributeInfo {
    const wchar_t* name;
    CxvpValueType type;
    CxvpPresence presence;
    const wchar_t* defaultText;              // String
    std::int64_t defaultInteger;             // Int32, UInt32, Bool, Enum
    double defaultReal;                      // Double
    std::span<const CxvpEnumName> enumNames; // Enum
};

template <class E>
using CxvpMemberPointer =
    std::variant<std::wstring E::*, std::int32_t E::*, std::uint32_t E::*, double E::*, bool E::*>;

// One row: the attribute and the member of E that holds it.
template <class E>
struct CxvpAttributeSpec {
    CxvpAttributeInfo info;
    CxvpMemberPointer<E> member;
};

template <class E>
using CxvpAttributeTable = std::span<const CxvpAttributeSpec<E>>;

// Row makers, one per member type, so a table reads as name, member, rule, default.
template <class E>
CxvpAttributeSpec<E> cxvpText(const wchar_t* name, std::wstring E::*member, CxvpPresence presence,
                              const wchar_t* defaultValue = L"")
{
    return {{name, CxvpValueType::String, presence, defaultValue, 0, 0.0, {}}, member};
}

template <class E>
CxvpAttributeSpec<E> cxvpInt(const wchar_t* name, std::int32_t E::*member, CxvpPresence presence,
                             std::int32_t defaultValue = 0)
{
    return {{name, CxvpValueType::Int32, presence, L"", defaultValue, 0.0, {}}, member};
}

template <class E>
CxvpAttributeSpec<E> cxvpUnsigned(const wchar_t* name, std::uint32_t E::*member, CxvpPresence presence,
                                  std::uint32_t defaultValue = 0)
{
    return {{name, CxvpValueType::UInt32, presence, L"", defaultValue, 0.0, {}}, member};
}

template <class E>
CxvpAttributeSpec<E> cxvpDouble(const wchar_t* name, double E::*member, CxvpPresence presence,
                                double defaultValue = 0.0)
{
    return {{name, CxvpValueType::Double, presence, L"", 0, defaultValue, {}}, member};
}

template <class E>
CxvpAttributeSpec<E> cxvpBool(const wchar_t* name, bool E::*member, CxvpPresence presence, bool defaultValue = false)
{
    return {{name, CxvpValueType::Bool, presence, L"", defaultValue ? 1 : 0, 0.0, {}}, member};
}

// An enumeration held as a 32-bit integer and written as its name.
template <class E>
CxvpAttributeSpec<E> cxvpEnum(const wchar_t* name, std::int32_t E::*member, CxvpPresence presence,
                              std::int32_t defaultValue, std::span<const CxvpEnumName> names)
{
    return {{name, CxvpValueType::Enum, presence, L"", defaultValue, 0.0, names}, member};
}

// The name of an enumeration value, or "" when the value is not in the list.
const wchar_t* cxvpEnumName(std::span<const CxvpEnumName> names, std::int32_t value);
