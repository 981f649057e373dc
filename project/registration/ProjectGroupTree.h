#pragma once
// The project data's group tree: named nodes under a root called "root", a list of texts and
// a keyed set of text records. The project data creates it with itself, empties it on reset
// and destroys it with itself; it never reaches the project document. Clearing and
// destruction walk the tree with an explicit stack, so no depth of nesting can overflow.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace Velmora::Oravex::Data {

struct GroupTreeNode {
    GroupTreeNode();
    GroupTreeNode(const GroupTreeNode&) = delete;
    GroupTreeNode& operator=(const GroupTreeNode&) = delete;
    ~GroupTreeNode();

    std::uint64_t firstWord = 0;
    std::list<std::unique_ptr<GroupTreeNode>> children;
    std::wstring id; // braced 38-character form, fresh per node
    std::wstring name;
    std::uint64_t lastWord = 0;

    // Removes every descendant, depth first, without recursion.
    void clearChildren();
};

struct GroupTreeRecord {
    std::wstring text;
};

class ProjectGroupTree {
public:
    ProjectGroupTree();
    ProjectGroupTree(const ProjectGroupTree&) = delete;
    ProjectGroupTree& operator=(const ProjectGroupTree&) = delete;
    ~ProjectGroupTree();

    // Empties the children, the records and the texts; the root keeps its id and name.
    void clear();

    GroupTreeNode& getRoot() { return *mRoot; }
    const GroupTreeNode& getRoot() const { return *mRoot; }
    std::list<std::wstring>& getTexts() { return mTexts; }
    std::map<std::wstring, std::unique_ptr<GroupTreeRecord>>& getRecords() { return mRecords; }

private:
    std::unique_ptr<GroupTreeNode> mRoot;
    std::list<std::wstring> mTexts;
    std::map<std::wstring, std::unique_ptr<GroupTreeRecord>> mRecords;
};

} // namespace Velmora::Oravex::Data
