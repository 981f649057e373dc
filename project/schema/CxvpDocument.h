#pragma once
// The project document: a CxmlDocument whose root is the "Velmora" element. The project file
// writer constructs it and calls createRoot once; the builders fill the tree; the writer
// formats it and destroys it with the whole tree. No DTD name is ever set, so the written
// declaration is standalone.

#include "project/schema/CxvpVelmora.h"
#include "project/xml/CxmlDocument.h"

class CxvpDocument : public CxmlDocument {
public:
    CxvpDocument() = default;

    // Makes a new root with its defaults; the document keeps it only when it has no root yet
    // (a second call returns an element the document does not keep, which the caller then owns).
    CxvpVelmora* createRoot();
    CxvpVelmora* root() const { return mRoot; }

private:
    CxvpVelmora* mRoot = nullptr;
};
