/*
 * Ties public handles to the implementation entities behind them in both directions: the handle
 * points to the entity, and the entity is told which handle wraps it. The sign of the mark decides
 * whether reset deletes the entity or merely lets go of it. Copying, moving and adopting change
 * the pointer, the mark and the entity's link to its handle together. The 2-d handle follows the
 * same scheme without moves.
 */
#include "geometry/kernel/DnGeEntity3d.h"

#include "geometry/kernel/DnGeImpEntity3d.h"

DnGeEntity3d::DnGeEntity3d() = default;

DnGeEntity3d::DnGeEntity3d(DnGeImpEntity3d* impl) : m_impl(impl), m_mark(kReferenceMark)
{
    if (m_impl != nullptr)
        m_impl->setWrapper(this, m_impl->type(true));
}

DnGeEntity3d::DnGeEntity3d(const DnGeEntity3d& other) { assignCopyOf(other); }

DnGeEntity3d::DnGeEntity3d(DnGeEntity3d&& other) noexcept { takeOver(other); }

void DnGeEntity3d::takeOver(DnGeEntity3d& other) noexcept
{
    if (other.m_mark > 0 && other.m_impl != nullptr) {
        m_impl = other.m_impl;
        m_mark = kOwnedMark;
        // The source is emptied here because its destructor still runs; with the old pointer and a
        // positive mark it would delete the entity that now belongs to this handle.
        other.m_impl = nullptr;
        other.m_mark = kOwnedMark;
        // The link to the old handle is dropped before the new handle registers under the same
        // stored code.
        m_impl->forgetWrapper(&other);
        m_impl->setWrapper(this, m_impl->storedCode());
    } else {
        // A referring handle belongs to its entity; the new handle gets its own copy.
        assignCopyOf(other);
    }
}

DnGeEntity3d& DnGeEntity3d::operator=(const DnGeEntity3d& other)
{
    if (this != &other) {
        // assignCopyOf overwrites the pointer without freeing anything, so the current entity has
        // to be released first.
        reset();
        assignCopyOf(other);
    }
    return *this;
}

DnGeEntity3d& DnGeEntity3d::operator=(DnGeEntity3d&& other) noexcept
{
    if (this != &other) {
        reset();
        takeOver(other);
    }
    return *this;
}

DnGeEntity3d::~DnGeEntity3d() { reset(); }

const void* DnGeEntity3d::classDescriptor() const { return nullptr; }

void DnGeEntity3d::adopt(DnGeImpEntity3d* impl, int code)
{
    reset();
    m_impl = impl;
    m_mark = kOwnedMark;
    if (m_impl != nullptr)
        m_impl->setWrapper(this, code);
}

void DnGeEntity3d::assignCopyOf(const DnGeEntity3d& other)
{
    // A null source or a null copy leaves an empty handle with the owning mark.
    m_impl = nullptr;
    m_mark = kOwnedMark;
    if (other.m_impl == nullptr)
        return;
    DnGeImpEntity3d* copy = other.m_impl->copy();
    if (copy == nullptr)
        return;
    m_impl = copy;
    m_impl->setWrapper(this, other.m_impl->storedCode());
}

// Deletes an owned implementation exactly once; the entity is told first, so it does not
// try to delete this handle in turn.
void DnGeEntity3d::reset()
{
    DnGeImpEntity3d* impl = m_impl;
    const bool owns = m_mark > 0;
    // The members are cleared before the entity is called, so a second reset finds null and
    // returns.
    m_impl = nullptr;
    m_mark = kOwnedMark;
    if (impl == nullptr)
        return;
    impl->forgetWrapper(this);
    if (owns)
        delete impl;
}

DnGeEntity2d::DnGeEntity2d() = default;

DnGeEntity2d::DnGeEntity2d(const DnGeEntity2d& other)
{
    if (other.m_impl != nullptr)
        adopt(other.m_impl->copy(), other.m_impl->storedCode());
}

DnGeEntity2d& DnGeEntity2d::operator=(const DnGeEntity2d& other)
{
    if (this != &other) {
        // adopt resets as well, but a null source skips adopt, and the old entity must be released
        // in that case too.
        reset();
        if (other.m_impl != nullptr)
            adopt(other.m_impl->copy(), other.m_impl->storedCode());
    }
    return *this;
}

DnGeEntity2d::~DnGeEntity2d() { reset(); }

void DnGeEntity2d::adopt(DnGeImpEntity3d* impl, int code)
{
    reset();
    m_impl = impl;
    m_mark = DnGeEntity3d::kOwnedMark;
    if (m_impl != nullptr)
        m_impl->setWrapper2d(this, code);
}

void DnGeEntity2d::reset()
{
    DnGeImpEntity3d* impl = m_impl;
    const bool owns = m_mark > 0;
    m_impl = nullptr;
    m_mark = DnGeEntity3d::kOwnedMark;
    if (impl == nullptr)
        return;
    impl->forgetWrapper2d(this);
    if (owns)
        delete impl;
}
