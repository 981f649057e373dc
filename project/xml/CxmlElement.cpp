/*
 * Holds the tree that the formatter walks: attributes and children are kept in insertion order,
 * which is also the order they are written in. An element deletes whatever was added to it, so an
 * attribute or child must be added once, to one owner. The virtual methods here are the defaults
 * for a plain element: never empty, no typed attributes, and its stored text as content.
 */
#include "project/xml/CxmlElement.h"

#include "project/xml/CxmlAttribute.h"
#include "project/xml/CxmlFormatter.h"
#include "project/xml/XmlConstants.h"

#include <deque>
#include <stdexcept>
#include <utility>

namespace {

// A carriage return is not folded; appendText keeps it and counts it as an ordinary character.
bool isFoldedWhitespace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n'; }

template <class T>
T* checkedAt(const std::vector<T*>& list, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        throw std::out_of_range(XmlConstants::kIndexOutOfRange);
    return list[static_cast<std::size_t>(index)];
}

} // namespace

CxmlElement::CxmlElement(std::wstring tag) : mTag(std::move(tag)) {}

CxmlElement::~CxmlElement()
{
    for (CxmlAttribute* attribute : mAttributes)
        delete attribute;
    // Children are taken over before they are deleted, so each destructor finds no children
    // of its own and the release never recurses, whatever the depth of the tree.
    std::deque<CxmlElement*> pending(mChildren.begin(), mChildren.end());
    mChildren.clear();
    while (!pending.empty()) {
        // With children A and B, and C below A, the queue runs A B, then B C, then C. A child's
        // own list must be cleared before the delete, or C would be deleted twice.
        CxmlElement* child = pending.front();
        pending.pop_front();
        pending.insert(pending.end(), child->mChildren.begin(), child->mChildren.end());
        child->mChildren.clear();
        delete child;
    }
}

bool CxmlElement::isEmpty() const { return false; }

void CxmlElement::writeAttributes(CxmlFormatter&) const {}

bool CxmlElement::hasText() const { return !mText.empty(); }

void CxmlElement::writeText(CxmlFormatter& formatter) const { formatter.writeText(mText); }

// Starting as if inside whitespace is what drops a leading run. A trailing run still leaves one
// separator, so "  a \t b  " is appended as "a b ". Each call starts afresh: "a" followed by " b"
// gives "ab".
void CxmlElement::appendText(const std::wstring& text)
{
    std::wstring folded;
    folded.reserve(text.size());
    bool inWhitespace = true;
    std::size_t column = 0;
    for (wchar_t c : text) {
        if (!isFoldedWhitespace(c)) {
            folded.push_back(c);
            inWhitespace = false;
            ++column;
        } else if (!inWhitespace) {
            inWhitespace = true;
            if (column < XmlConstants::kTextFoldColumn) {
                folded.push_back(L' ');
                ++column;
            } else {
                folded.push_back(L'\n');
                column = 0;
            }
        }
    }
    mText += folded;
}

void CxmlElement::addAttribute(CxmlAttribute* attribute)
{
    if (attribute != nullptr)
        mAttributes.push_back(attribute);
}

int CxmlElement::attributeCount() const { return static_cast<int>(mAttributes.size()); }

CxmlAttribute* CxmlElement::attributeAt(int index) const { return checkedAt(mAttributes, index); }

// Since null is never stored, callers of childAt can use the result without a test.
void CxmlElement::addChild(CxmlElement* child)
{
    if (child != nullptr)
        mChildren.push_back(child);
}

int CxmlElement::childCount() const { return static_cast<int>(mChildren.size()); }

CxmlElement* CxmlElement::childAt(int index) const { return checkedAt(mChildren, index); }
