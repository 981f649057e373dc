/*
 * Creates the root element and records it only once setRoot accepts it.
 */
#include "project/schema/CxvpDocument.h"

CxvpVelmora* CxvpDocument::createRoot()
{
    auto* created = new CxvpVelmora();
    if (mRoot == nullptr && setRoot(created))
        mRoot = created;
    return created;
}
