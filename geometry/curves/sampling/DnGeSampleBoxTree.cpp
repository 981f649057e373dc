/*
 * Keeps a binary tree of curve-piece records that is grown and read through a cursor. Copying a
 * node takes its record but not its child links, so records can be passed by value and written
 * back without disturbing the tree. Adding a child moves the cursor onto it, and nodes have no
 * link to their parent, so going back up takes setCurrent or resetToRoot.
 */
#include "geometry/curves/sampling/DnGeSampleBoxTree.h"

#include <initializer_list>
#include <new>

#include "geometry/kernel/DnGeArray.h"

// The child links keep their null initialisers, so two nodes never own the same child. A new field
// has to be added both here and in the assignment.
DnGeSampleBoxNode::DnGeSampleBoxNode(const DnGeSampleBoxNode& other)
    : interval(other.interval),
      box(other.box),
      cone(other.cone),
      boxValid(other.boxValid),
      coneValid(other.coneValid),
      prepared(other.prepared),
      firstNode(other.firstNode),
      lastNode(other.lastNode),
      middleNode(other.middleNode)
{
}

DnGeSampleBoxNode& DnGeSampleBoxNode::operator=(const DnGeSampleBoxNode& other)
{
    if (this == &other)
        return *this;
    interval = other.interval;
    box = other.box;
    cone = other.cone;
    boxValid = other.boxValid;
    coneValid = other.coneValid;
    prepared = other.prepared;
    firstNode = other.firstNode;
    lastNode = other.lastNode;
    middleNode = other.middleNode;
    return *this;
}

// Children are not deleted here; that is left to the tree's destroy().
DnGeSampleBoxNode::~DnGeSampleBoxNode() = default;

DnGeSampleBoxTree::DnGeSampleBoxTree(const DnGeSampleBoxNode& record) { reset(record); }

DnGeSampleBoxTree::~DnGeSampleBoxTree() { destroy(); }

namespace {
// Fallback for when the explicit stack cannot take a node; its call depth equals the depth of the
// subtree.
void destroyRecursively(DnGeSampleBoxNode* node)
{
    if (node == nullptr)
        return;
    destroyRecursively(node->left);
    destroyRecursively(node->right);
    delete node;
}
} // namespace

// With an explicit stack, so that a deep tree cannot exhaust the call stack; a node leaves
// the stack only after its children have been taken off it.
void DnGeSampleBoxTree::destroy()
{
    DnGeArray<DnGeSampleBoxNode*> stack(0, 64);
    if (m_root != nullptr && stack.append(m_root) < 0)
        destroyRecursively(m_root);
    m_root = nullptr;
    m_current = nullptr;
    while (!stack.isEmpty()) {
        DnGeSampleBoxNode* node = stack.last();
        stack.setLogicalLength(stack.length() - 1);
        // The child links are read before the node is deleted. A child that cannot be stacked has
        // its whole subtree deleted at once.
        for (DnGeSampleBoxNode* child : {node->left, node->right}) {
            if (child != nullptr && stack.append(child) < 0)
                destroyRecursively(child);
        }
        delete node;
    }
}

// The old tree goes first, so record must not be one of its nodes. If the allocation fails, the
// tree is left empty with a null cursor.
void DnGeSampleBoxTree::reset(const DnGeSampleBoxNode& record)
{
    destroy();
    m_root = new (std::nothrow) DnGeSampleBoxNode(record);
    m_current = m_root;
}

DnGeSampleBoxNode DnGeSampleBoxTree::currentNode() const
{
    // Without a cursor the caller gets a default record, whose sample indices are -1.
    return m_current != nullptr ? DnGeSampleBoxNode(*m_current) : DnGeSampleBoxNode();
}

void DnGeSampleBoxTree::storeCurrent(const DnGeSampleBoxNode& record)
{
    if (m_current != nullptr)
        *m_current = record;
}

void DnGeSampleBoxTree::descendLeft()
{
    if (hasLeft())
        m_current = m_current->left;
}

void DnGeSampleBoxTree::descendRight()
{
    if (hasRight())
        m_current = m_current->right;
}

// Also false, with tree and cursor unchanged, when there is no cursor or the place is taken. To
// add both children, the cursor must be set back to the parent between the two calls.
bool DnGeSampleBoxTree::addLeft(const DnGeSampleBoxNode& record)
{
    if (m_current == nullptr || m_current->left != nullptr)
        return false;
    auto* child = new (std::nothrow) DnGeSampleBoxNode(record);
    if (child == nullptr)
        return false;
    m_current->left = child;
    m_current = child;
    return true;
}

bool DnGeSampleBoxTree::addRight(const DnGeSampleBoxNode& record)
{
    if (m_current == nullptr || m_current->right != nullptr)
        return false;
    auto* child = new (std::nothrow) DnGeSampleBoxNode(record);
    if (child == nullptr)
        return false;
    m_current->right = child;
    m_current = child;
    return true;
}
