/*
 * The first non-null root stays until the destructor deletes it with its tree.
 */
#include "project/xml/CxmlDocument.h"

#include "project/xml/CxmlElement.h"

CxmlDocument::~CxmlDocument() { delete mRoot; }

bool CxmlDocument::setRoot(CxmlElement* root)
{
    if (mRoot != nullptr || root == nullptr)
        return false;
    mRoot = root;
    return true;
}
