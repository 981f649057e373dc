#pragma once
// Coarse samples of one parameter interval of a curve, in 2 or 3 dimensions, taken in a frame
// (identity for plain 3-d samples; for 2-d samples the frame of a plane, with `level` the z of
// the sampled points in it), together with the box tree built over them (type code 72).
// Linked to its curve as "Curve_SampleData", it dies when the curve is modified and follows
// the curve when it is transformed; otherwise the operation that made it releases it.

#include "geometry/curves/sampling/DnGeSampleBoxTree.h"
#include "geometry/curves/sampling/DnGeSampleNodeList.h"
#include "geometry/kernel/DnGeImpObject.h"
#include "geometry/kernel/DnGeMatrix3d.h"

class DnGeImpPointOnCurve3d;

class DnGeCurveSampleData : public DnGeImpObject {
public:
    // Samples the record's interval (records of width 2 * dimension) and keeps the record,
    // with the run of samples filled in, as the root of the tree.
    DnGeCurveSampleData(const DnGeSampleBoxNode& sideRecord, int dimension, DnGeImpPointOnCurve3d& pointOnCurve,
                        const DnGeMatrix3d& matrix, double level);
    DnGeCurveSampleData(const DnGeCurveSampleData&) = delete;
    DnGeCurveSampleData& operator=(const DnGeCurveSampleData&) = delete;
    ~DnGeCurveSampleData() override;

    bool isKindOf(int code, bool useStored) const override;
    int type(bool useStored) const override;
    // Sample data is never copied.
    DnGeImpObject* copy(const DnGeImpObject* owner) const override;
    DnGeImpObject* copy() const override;
    // The curve changed: the samples are stale, so the object deletes itself.
    void linkedObjectModified(DnGeLink* link) override;
    void linkedObjectDeleted(DnGeLink* link) override;
    // Re-expresses the samples in the frame transform * frame.
    void linkedObjectTransformed(DnGeLink* link, const DnGeMatrix3d& transform) override;
    void linkedObjectDomainChanged(DnGeLink* link) override;

    // Maps every sample and every box and cone of the tree from the stored frame into the
    // frame matrix with the given level and dimension, then stores those.
    void reproject(const DnGeMatrix3d& matrix, double level, int dimension);

    int dimension() const { return m_dimension; }
    void setDimension(int dimension) { m_dimension = dimension; }
    DnGeSampleNodeList& nodes() { return m_nodes; }
    const DnGeSampleNodeList& nodes() const { return m_nodes; }
    DnGeSampleBoxTree& boxTree() { return m_boxTree; }
    const DnGeSampleBoxTree& boxTree() const { return m_boxTree; }
    DnGeMatrix3d matrix() const { return m_matrix; }
    void setMatrix(const DnGeMatrix3d& matrix) { m_matrix = matrix; }
    double level() const { return m_level; }
    void setLevel(double level) { m_level = level; }

private:
    DnGeMatrix3d m_matrix;
    DnGeSampleNodeList m_nodes;
    DnGeSampleBoxTree m_boxTree;
    double m_level = 0.0;
    int m_dimension = 3;
};
