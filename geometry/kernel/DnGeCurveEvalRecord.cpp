/*
 * Keeps the parameter, point and derivatives of one curve evaluation together with a bit mask that
 * tells which of them are current. Storing the point or a derivative raises its bit through mark,
 * while a new parameter lowers them all, so the parameter has to be set before the values computed
 * at it. The transform and the evaluator data are heap objects that the record owns and frees.
 */
#include "geometry/kernel/DnGeCurveEvalRecord.h"

#include <new>

namespace {
// derivative returns a reference, so an order out of range needs an object that outlives the call.
const DnGeVector3d kNoDerivative{};
}

DnGeCurveEvalRecord::DnGeCurveEvalRecord(const DnGeCurveEvalRecord& other)
    : m_parameter(other.m_parameter), m_point(other.m_point), m_mask(other.m_mask)
{
    for (int i = 0; i <= kMaxOrder; ++i)
        m_derivative[i] = other.m_derivative[i];
    // Each record deletes its own transform, so the copy needs a separate one; sharing the pointer
    // would free it twice.
    if (other.m_transform != nullptr)
        m_transform = new (std::nothrow) DnGeMatrix3d(*other.m_transform);
}

DnGeCurveEvalRecord& DnGeCurveEvalRecord::operator=(const DnGeCurveEvalRecord& other)
{
    // Self-assignment has to leave here, because the next steps free the very transform that is
    // copied afterwards.
    if (this == &other)
        return *this;
    clearEvaluatorData();
    clearTransform();
    m_parameter = other.m_parameter;
    m_point = other.m_point;
    for (int i = 0; i <= kMaxOrder; ++i)
        m_derivative[i] = other.m_derivative[i];
    m_mask = other.m_mask;
    if (other.m_transform != nullptr)
        m_transform = new (std::nothrow) DnGeMatrix3d(*other.m_transform);
    return *this;
}

DnGeCurveEvalRecord::~DnGeCurveEvalRecord()
{
    delete m_evaluatorData;
    delete m_transform;
}

void DnGeCurveEvalRecord::reset()
{
    clearEvaluatorData();
    clearTransform();
    m_parameter = 0.0;
    m_point = DnGePoint3d();
    for (DnGeVector3d& d : m_derivative)
        d = DnGeVector3d();
    m_mask = 0;
}

void DnGeCurveEvalRecord::setParameter(double t)
{
    m_parameter = t;
    invalidate();
}

void DnGeCurveEvalRecord::mark(unsigned bit)
{
    // Bit 2 raised on a mask of 1 gives 5: the point and the second derivative are valid, the
    // first is not.
    m_mask = static_cast<std::uint16_t>(m_mask | (1u << bit));
    if (m_evaluatorData != nullptr)
        m_evaluatorData->validity |= (std::uint64_t{1} << bit);
}

void DnGeCurveEvalRecord::setPoint(const DnGePoint3d& p)
{
    m_point = p;
    mark(0);
}

const DnGeVector3d& DnGeCurveEvalRecord::derivative(int order) const
{
    if (order < 1 || order > kMaxOrder)
        return kNoDerivative;
    return m_derivative[order];
}

bool DnGeCurveEvalRecord::hasOrder(int order) const
{
    if (order < 1 || order > kMaxOrder)
        return false;
    return (m_mask & (1u << order)) != 0;
}

void DnGeCurveEvalRecord::setDerivative(int order, const DnGeVector3d& v)
{
    // No storage beyond order 3.
    if (order < 1 || order > kMaxOrder)
        return;
    m_derivative[order] = v;
    mark(static_cast<unsigned>(order));
}

void DnGeCurveEvalRecord::invalidate()
{
    m_mask = 0;
    if (m_evaluatorData != nullptr)
        m_evaluatorData->validity = 0;
}

bool DnGeCurveEvalRecord::accumulateTransform(const DnGeMatrix3d& m)
{
    if (m_transform == nullptr) {
        m_transform = new (std::nothrow) DnGeMatrix3d(m);
        return m_transform != nullptr;
    }
    m_transform->preMultiplyBy(m);
    return true;
}

void DnGeCurveEvalRecord::clearTransform()
{
    delete m_transform;
    m_transform = nullptr;
}

void DnGeCurveEvalRecord::setEvaluatorData(DnGeEvaluatorDataCurve* data)
{
    // Handing in the pointer already held must not delete it, or the record would keep a dangling
    // pointer.
    if (data == m_evaluatorData)
        return;
    delete m_evaluatorData;
    m_evaluatorData = data;
}

void DnGeCurveEvalRecord::clearEvaluatorData()
{
    delete m_evaluatorData;
    m_evaluatorData = nullptr;
}
