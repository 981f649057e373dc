#pragma once
// Entities that stand for one point. DnGeImpPointEnt3d adds the operation point3d (slot 18
// after the entity operations); DnGeImpPosition3d is a free position (code 5).

#include "geometry/kernel/DnGeImpEntity3d.h"

class DnGeImpPointEnt3d : public DnGeImpEntity3d {
public:
    DnGeImpPointEnt3d() = default;
    DnGeImpPointEnt3d(const DnGeImpPointEnt3d& other) = default;
    DnGeImpPointEnt3d& operator=(const DnGeImpPointEnt3d& other) = default;

    bool isKindOf(int code, bool useStored) const override;
    // The point compared with point3d as points.
    bool isOn(const DnGePoint3d& point, const DnGeTol& tol) const override;
    virtual DnGePoint3d point3d() const = 0;
};

class DnGeImpPosition3d : public DnGeImpPointEnt3d {
public:
    explicit DnGeImpPosition3d(const DnGePoint3d& point = DnGePoint3d::kOrigin);
    DnGeImpPosition3d(double x, double y, double z);
    DnGeImpPosition3d(const DnGeImpPosition3d& other);
    DnGeImpPosition3d& operator=(const DnGeImpPosition3d& other);

    bool isKindOf(int code, bool useStored) const override;
    int type(bool useStored) const override;
    DnGeImpPosition3d* copy(const DnGeImpObject* owner) const override;
    DnGeImpPosition3d* copy() const override;
    bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const override;
    void transformBy(const DnGeMatrix3d& matrix) override;
    DnGePoint3d point3d() const override { return m_point; }
    void setPoint(const DnGePoint3d& point);

private:
    DnGePoint3d m_point;
};
