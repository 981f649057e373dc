#pragma once
// One element of an XML document tree: a fixed tag, optional free attributes, ordered owned
// children and text. Schema classes derive from it and write their typed attributes in
// writeAttributes; the tree is built top-down, formatted once by CxmlFormatter and destroyed
// with its document. Nothing is ever removed from an element.

#include <string>
#include <vector>

class CxmlAttribute;
class CxmlFormatter;

class CxmlElement {
public:
    explicit CxmlElement(std::wstring tag);
    CxmlElement(const CxmlElement&) = delete;
    CxmlElement& operator=(const CxmlElement&) = delete;
    // Deletes the free attributes and the whole subtree, without recursion, so any depth of
    // tree can be released.
    virtual ~CxmlElement();

    // True when the element carries nothing worth writing; the formatter then skips it with
    // its whole subtree.
    virtual bool isEmpty() const;
    virtual void writeAttributes(CxmlFormatter& formatter) const;
    virtual bool hasText() const;
    virtual void writeText(CxmlFormatter& formatter) const;
    // Appends the text with each whitespace run (space, TAB, LF) folded to one separator: a
    // space, or a line feed once the line since the last break holds 80 or more characters.
    // Leading whitespace is dropped.
    virtual void appendText(const std::wstring& text);

    const std::wstring& tag() const { return mTag; }
    const std::wstring& text() const { return mText; }

    // Takes ownership; a null pointer is ignored.
    void addAttribute(CxmlAttribute* attribute);
    int attributeCount() const;
    // Throws std::out_of_range("invalid vector subscript") outside [0, attributeCount()).
    CxmlAttribute* attributeAt(int index) const;

    // Appends and takes ownership; a null pointer is ignored.
    void addChild(CxmlElement* child);
    int childCount() const;
    // Throws std::out_of_range("invalid vector subscript") outside [0, childCount()).
    CxmlElement* childAt(int index) const;

private:
    std::wstring mTag;
    std::vector<CxmlAttribute*> mAttributes;
    std::vector<CxmlElement*> mChildren;
    std::wstring mText;
};
