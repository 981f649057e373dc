/*
 * Builds the group tree and takes it apart without recursion: the node destructor and the tree's
 * clear both rely on clearChildren, which moves a node's children to a flat list before that node
 * is destroyed.
 */
#include "project/registration/ProjectGroupTree.h"

#include "platform/foundation/XVUUID.h"

#include <vector>

namespace Velmora::Oravex::Data {

GroupTreeNode::GroupTreeNode() : id(Foundation::XVUUID().toLegacyString().getWString()) {}

GroupTreeNode::~GroupTreeNode() { clearChildren(); }

void GroupTreeNode::clearChildren()
{
    // Detach the whole subtree first, then destroy nodes whose children are already gone.
    std::vector<std::unique_ptr<GroupTreeNode>> pending;
    for (auto& child : children)
        pending.push_back(std::move(child));
    children.clear();
    while (!pending.empty()) {
        // The node dies at the end of this pass with its list already empty, so its destructor's
        // own clearChildren finds nothing and the call depth stays constant.
        std::unique_ptr<GroupTreeNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->children)
            pending.push_back(std::move(child));
        node->children.clear();
    }
}

ProjectGroupTree::ProjectGroupTree() : mRoot(std::make_unique<GroupTreeNode>()) { mRoot->name = L"root"; }

ProjectGroupTree::~ProjectGroupTree() { clear(); }

void ProjectGroupTree::clear()
{
    mRoot->clearChildren();
    mRecords.clear();
    mTexts.clear();
}

} // namespace Velmora::Oravex::Data
