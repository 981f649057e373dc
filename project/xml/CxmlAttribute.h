#pragma once
// One free name/value attribute of an element, written after the element's typed attributes.
// Created by whoever fills the element and owned by the element that holds it.

#include <string>

class CxmlAttribute {
public:
    CxmlAttribute() = default;
    CxmlAttribute(std::wstring attributeName, std::wstring attributeValue)
        : name(std::move(attributeName)), value(std::move(attributeValue))
    {
    }

    std::wstring name;
    std::wstring value;
};
