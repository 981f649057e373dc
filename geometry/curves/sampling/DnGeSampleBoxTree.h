#pragma once
// Binary tree of curve pieces over a sample-node list: each node records a piece's parameter
// interval, its run of samples (first, last and middle node), a box around the run and a cone
// of its tangents. The tree owns its nodes (children are deleted before their parent) and
// keeps a cursor.

#include <cstdint>

#include "geometry/curves/sampling/DnGeDirectionCone.h"
#include "geometry/curves/sampling/DnGeSampleBox.h"
#include "geometry/kernel/DnGeInterval.h"

class DnGeSampleBoxNode {
public:
    DnGeSampleBoxNode() = default;
    // The record without the children.
    DnGeSampleBoxNode(const DnGeSampleBoxNode& other);
    // The record; the target keeps its children.
    DnGeSampleBoxNode& operator=(const DnGeSampleBoxNode& other);
    ~DnGeSampleBoxNode();

    DnGeImpInterval interval{1e-12};
    DnGeSampleBox box;
    DnGeDirectionCone cone;
    std::uint8_t boxValid = 0;
    std::uint8_t coneValid = 0;
    // The box fit and the cone have been tried (a fit can fail for good; it is not retried).
    std::uint8_t prepared = 0;
    std::int32_t firstNode = -1;
    std::int32_t lastNode = -1;
    std::int32_t middleNode = -1;
    DnGeSampleBoxNode* left = nullptr;
    DnGeSampleBoxNode* right = nullptr;
};

class DnGeSampleBoxTree {
public:
    DnGeSampleBoxTree() = default;
    explicit DnGeSampleBoxTree(const DnGeSampleBoxNode& record);
    DnGeSampleBoxTree(const DnGeSampleBoxTree&) = delete;
    DnGeSampleBoxTree& operator=(const DnGeSampleBoxTree&) = delete;
    ~DnGeSampleBoxTree();

    // Replaces the whole tree by one root node copied from the record.
    void reset(const DnGeSampleBoxNode& record);
    void resetToRoot() { m_current = m_root; }
    DnGeSampleBoxNode* root() const { return m_root; }
    DnGeSampleBoxNode* current() const { return m_current; }
    void setCurrent(DnGeSampleBoxNode* node) { m_current = node; }
    DnGeSampleBoxNode currentNode() const;
    void storeCurrent(const DnGeSampleBoxNode& record);
    bool hasLeft() const { return m_current != nullptr && m_current->left != nullptr; }
    bool hasRight() const { return m_current != nullptr && m_current->right != nullptr; }
    void descendLeft();
    void descendRight();
    // New child copied from the record; it becomes current. False when memory runs out.
    bool addLeft(const DnGeSampleBoxNode& record);
    bool addRight(const DnGeSampleBoxNode& record);
    // Calls f(node) for every node, children before parents.
    template <class F>
    void forEach(F f) const
    {
        visit(m_root, f);
    }

private:
    template <class F>
    static void visit(DnGeSampleBoxNode* node, F& f)
    {
        if (node == nullptr)
            return;
        visit(node->left, f);
        visit(node->right, f);
        f(*node);
    }
    void destroy();

    DnGeSampleBoxNode* m_root = nullptr;
    DnGeSampleBoxNode* m_current = nullptr;
};
