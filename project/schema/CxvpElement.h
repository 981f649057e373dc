#pragma once
// Base of the project document's element classes (one class per tag). A class with
// attributes derives from CxvpTableElement<Self> and supplies its table; builders create
// children through the parent's creators (create... for a single-child slot, add... for a
// list), so creation order is the written order. The parent's child list owns every child;
// slot and list pointers only refer to them.

#include "project/schema/CxvpAttributeTable.h"
#include "project/xml/CxmlElement.h"

#include <cstddef>
#include <vector>

class CxmlFormatter;

class CxvpElement : public CxmlElement {
public:
    explicit CxvpElement(const wchar_t* tag) : CxmlElement(tag) {}

    // The class's attribute table, type-independent (empty for classes without attributes).
    virtual std::size_t attributeTableSize() const { return 0; }
    // Throws std::out_of_range outside [0, attributeTableSize()).
    virtual const CxvpAttributeInfo& attributeTableEntry(std::size_t index) const;

    // Direct construction by a builder: the child goes into the slot while the slot is empty
    // and is appended to the children either way, exactly as a creator does.
    template <class C>
    C* adoptIntoSlot(C*& slot, C* child)
    {
        if (child == nullptr)
            return nullptr;
        if (slot == nullptr)
            slot = child;
        addChild(child);
        return child;
    }
    template <class C>
    C* adoptIntoList(std::vector<C*>& list, C* child)
    {
        if (child == nullptr)
            return nullptr;
        list.push_back(child);
        addChild(child);
        return child;
    }

protected:
    template <class C>
    C* createInSlot(C*& slot)
    {
        return adoptIntoSlot(slot, new C());
    }
    template <class C>
    C* createInList(std::vector<C*>& list)
    {
        return adoptIntoList(list, new C());
    }
    // A slot counts as empty while it is null or holds an empty child.
    static bool slotIsEmpty(const CxmlElement* slot) { return slot == nullptr || slot->isEmpty(); }
};

namespace CxvpTableOps {

// Writes every row whose presence rule holds for the value in `element`.
template <class E>
void writeAttributes(const E& element, CxvpAttributeTable<E> table, CxmlFormatter& formatter);
// True when every row's member equals its default (a NaN never does).
template <class E>
bool allAtDefaults(const E& element, CxvpAttributeTable<E> table);
template <class E>
void applyDefaults(E& element, CxvpAttributeTable<E> table);

} // namespace CxvpTableOps

// An element class with an attribute table: E supplies `static CxvpAttributeTable<E>
// attributeTable()` and calls applyAttributeDefaults() in its constructor; its attribute
// members carry no defaults of their own, the table's are the only ones.
template <class E>
class CxvpTableElement : public CxvpElement {
public:
    std::size_t attributeTableSize() const override { return E::attributeTable().size(); }
    const CxvpAttributeInfo& attributeTableEntry(std::size_t index) const override;
    void writeAttributes(CxmlFormatter& formatter) const override
    {
        CxvpTableOps::writeAttributes(static_cast<const E&>(*this), E::attributeTable(), formatter);
    }

protected:
    explicit CxvpTableElement(const wchar_t* tag) : CxvpElement(tag) {}
    void applyAttributeDefaults() { CxvpTableOps::applyDefaults(static_cast<E&>(*this), E::attributeTable()); }
    bool attributesAtDefaults() const
    {
        return CxvpTableOps::allAtDefaults(static_cast<const E&>(*this), E::attributeTable());
    }
};

#include "project/schema/CxvpElement.inl"
