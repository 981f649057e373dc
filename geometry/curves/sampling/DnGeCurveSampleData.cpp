/*
 * Samples one parameter interval of a curve on construction and roots a box tree over the run of
 * samples. The records, boxes and cones are all held in the coordinates of the stored frame, so
 * reproject changes them together with the frame, level and dimension. A modified curve ends the
 * object, while a deleted curve or a changed domain leaves it as it is.
 */
#include "geometry/curves/sampling/DnGeCurveSampleData.h"

#include "geometry/curves/numerics/NmMatrix.h"
#include "geometry/curves/numerics/NmVector.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

DnGeCurveSampleData::DnGeCurveSampleData(const DnGeSampleBoxNode& sideRecord, int dimension,
                                         DnGeImpPointOnCurve3d& pointOnCurve, const DnGeMatrix3d& matrix, double level)
    : m_matrix(matrix), m_nodes(static_cast<std::uint32_t>(2 * dimension)), m_level(level), m_dimension(dimension)
{
    DnGeSampleBoxNode root(sideRecord);
    double lower = 0.0, upper = 0.0;
    root.interval.getBounds(lower, upper);
    int first = root.firstNode, last = root.lastNode, middle = root.middleNode;
    sampleInterval(pointOnCurve, lower, upper, dimension, m_nodes, first, last, middle);
    // The sampler works on local indices, so they go back into the root before the tree takes it;
    // otherwise the tree would start without its run.
    root.firstNode = first;
    root.lastNode = last;
    root.middleNode = middle;
    m_boxTree.reset(root);
}

DnGeCurveSampleData::~DnGeCurveSampleData() = default;

bool DnGeCurveSampleData::isKindOf(int code, bool useStored) const
{
    if (code == DnGeEntityId::kCurveSampleData)
        return true;
    return DnGeImpObject::isKindOf(code, useStored);
}

int DnGeCurveSampleData::type(bool) const { return DnGeEntityId::kCurveSampleData; }

DnGeImpObject* DnGeCurveSampleData::copy(const DnGeImpObject*) const { return nullptr; }

DnGeImpObject* DnGeCurveSampleData::copy() const { return nullptr; }

// The object must live on the heap, and the notifier must not touch it after this call.
void DnGeCurveSampleData::linkedObjectModified(DnGeLink*) { delete this; }

void DnGeCurveSampleData::linkedObjectDeleted(DnGeLink*) {}

void DnGeCurveSampleData::linkedObjectDomainChanged(DnGeLink*) {}

void DnGeCurveSampleData::linkedObjectTransformed(DnGeLink*, const DnGeMatrix3d& transform)
{
    double level = m_level;
    if (m_dimension == 2) {
        // The sampled plane's level moves with the frame's third row.
        DnGePoint3d p(m_level * m_matrix.entry[2][0], m_level * m_matrix.entry[2][1], m_level * m_matrix.entry[2][2]);
        p.transformBy(transform);
        level = p.z;
    }
    reproject(transform, level, m_dimension);
}

namespace {
void transformTree(DnGeSampleBoxNode* node, const NmMatrix& a, const NmVector& b)
{
    if (node == nullptr)
        return;
    if (node->boxValid) {
        node->box.transform(a);
        node->box.translate(b);
    }
    // A cone holds directions, so it takes the linear part a only; the shift b moves boxes alone.
    if (node->coneValid)
        node->cone.transform(a);
    transformTree(node->left, a, b);
    transformTree(node->right, a, b);
}
} // namespace

void DnGeCurveSampleData::reproject(const DnGeMatrix3d& matrix, double level, int dimension)
{
    const DnGeMatrix3d r = DnGeMatrix3d::product(matrix, m_matrix.inverse());
    const int d = m_dimension;
    const int n = dimension;
    NmMatrix a(n, d);
    NmVector b(n);
    for (int row = 0; row < n; ++row) {
        for (int k = 0; k < d; ++k)
            a(row, k) = r.entry[row][k];
        // Two-dimensional samples store no z, so their common z enters through the shift: with
        // m_level 5, row 0 gains 5 * r.entry[0][2].
        b[row] = r.entry[row][2] * m_level + r.entry[row][3];
    }
    // A pass that is running keeps its cursor; the tree is walked from it.
    transformTree(m_boxTree.current() != nullptr ? m_boxTree.current() : m_boxTree.root(), a, b);
    // The same a serves the position half and the tangent half of a record. From 3 to 2 dimensions
    // the block is 4 x 6, so records shrink from 6 numbers to 4, and the shift that follows needs
    // the new width.
    NmMatrix block(2 * n, 2 * d);
    for (int row = 0; row < n; ++row) {
        for (int k = 0; k < d; ++k) {
            block(row, k) = a(row, k);
            block(n + row, d + k) = a(row, k);
        }
    }
    m_nodes.transformAll(block);
    NmVector shift(2 * n);
    for (int row = 0; row < n; ++row)
        shift[row] = b[row];
    m_nodes.translateAll(shift);
    // Stored last, since a and b are built from the old frame, level and dimension.
    m_matrix = matrix;
    m_level = level;
    m_dimension = n;
}
