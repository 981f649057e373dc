#pragma once
// Recursive subdivision that finds candidate parameter pairs for the intersection engine.
// Each curve's parameter interval is halved, and the halves halved, in the curve's sample-box
// tree (nodes made on demand and kept with the curve's sample data); a pair of pieces whose
// boxes are disjoint is dropped, a pair that is simple enough goes to the parameter
// refinement, and any other pair is split further on the piece whose tangent cone is wider.
//
// Three passes share this: two curves, a curve against a straight segment, and one curve
// against itself. Each starts at the trees' current nodes (the roots, for the engine) and
// appends the parameters of every accepted refinement to the caller's arrays. Every branch
// ends at a depth bound; the pair it reached there is refined as far as possible and
// reported, never dropped. The points-on-curve evaluate in the working frame (n = 2 or 3).

#include "geometry/curves/numerics/NmVector.h"
#include "geometry/curves/sampling/DnGeSampleBoxTree.h"
#include "geometry/kernel/DnGeArray.h"

class DnGeImpPointOnCurve3d;
class DnGeSampleNodeList;

// Counters a pass adds to (for benchmarks and tests); may be left null.
struct DnGeSubdivisionStats {
    long pairsVisited = 0;
    long refinements = 0;
    int deepest = 0;
    int depthBoundHits = 0;
};

// Fits the node's box and cone once (refining its run of samples as the fit needs) and
// answers its cone angle: pi for an empty cone.
double prepareSampleBoxNode(DnGeImpPointOnCurve3d& pointOnCurve, int n, DnGeSampleNodeList& list,
                            DnGeSampleBoxNode& node);

void subdividePair(DnGeImpPointOnCurve3d& pointOnCurve1, DnGeImpPointOnCurve3d& pointOnCurve2, int n,
                   DnGeSampleNodeList& list1, DnGeSampleNodeList& list2, DnGeSampleBoxTree& tree1,
                   DnGeSampleBoxTree& tree2, DnGeArray<double>& params1, DnGeArray<double>& params2, int depth,
                   double tol, DnGeSubdivisionStats* stats = nullptr);

// The segment runs from A (parameter 0) to B (parameter 1); only the curve's parameters are
// recorded.
void subdivideAgainstSegment(DnGeImpPointOnCurve3d& pointOnCurve, int n, const NmVector& A, const NmVector& B,
                             DnGeSampleNodeList& list, DnGeSampleBoxTree& tree, DnGeArray<double>& params, double tol,
                             DnGeSubdivisionStats* stats = nullptr);

// Two pieces of one curve (the engine starts with both at the root). minLength is both the
// shortest piece worth examining and the tolerance of the tests and the refinement. Pairs
// whose two parameters meet (the trivial solution at a joint of adjacent pieces) are no
// self-intersection and are not recorded.
void subdivideSelf(DnGeImpPointOnCurve3d& pointOnCurve, int n, DnGeSampleNodeList& list, DnGeSampleBoxTree& tree,
                   DnGeSampleBoxNode* nodeA, DnGeSampleBoxNode* nodeB, DnGeArray<double>& paramsA,
                   DnGeArray<double>& paramsB, double minLength, DnGeSubdivisionStats* stats = nullptr);
