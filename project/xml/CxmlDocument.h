#pragma once
// An XML document: an optional DTD name and the root element it owns. The project file writer
// creates it, the builders fill the tree under the root, CxmlFormatter writes it once and
// destroying the document releases the whole tree.

#include <string>

class CxmlElement;

class CxmlDocument {
public:
    CxmlDocument() = default;
    CxmlDocument(const CxmlDocument&) = delete;
    CxmlDocument& operator=(const CxmlDocument&) = delete;
    virtual ~CxmlDocument();

    CxmlElement* getRoot() const { return mRoot; }
    // Takes ownership only when no root is set yet; otherwise changes nothing and returns
    // false (the caller keeps the element).
    bool setRoot(CxmlElement* root);

    const std::wstring& dtdName() const { return mDtdName; }
    void setDtdName(std::wstring name) { mDtdName = std::move(name); }

private:
    std::wstring mDtdName;
    CxmlElement* mRoot = nullptr;
};
