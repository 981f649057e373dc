#pragma once
// Public handles of geometric entities. A handle made by the library user owns its
// implementation (mark 37) and deletes it once; a handle made on demand by an entity refers
// to it (mark -37) and is deleted by the entity. Copying a handle copies the entity; moving
// an owning handle moves the ownership. Virtual order: 0 destructor, 1 classDescriptor.

class DnGeImpEntity3d;

class DnGeEntity3d {
public:
    static constexpr int kOwnedMark = 37;
    static constexpr int kReferenceMark = -37;

    DnGeEntity3d();
    // Refers to impl (does not own it) and becomes its handle.
    explicit DnGeEntity3d(DnGeImpEntity3d* impl);
    DnGeEntity3d(const DnGeEntity3d& other);
    DnGeEntity3d(DnGeEntity3d&& other) noexcept;
    DnGeEntity3d& operator=(const DnGeEntity3d& other);
    DnGeEntity3d& operator=(DnGeEntity3d&& other) noexcept;
    virtual ~DnGeEntity3d();
    // No class descriptor is published; answers null in every handle class.
    virtual const void* classDescriptor() const;

    DnGeImpEntity3d* impl() const { return m_impl; }
    int ownershipMark() const { return m_mark; }
    bool ownsImplementation() const { return m_mark > 0; }
    bool isNull() const { return m_impl == nullptr; }

protected:
    // Takes ownership of impl (which may be null after a failed allocation).
    void adopt(DnGeImpEntity3d* impl, int code);

private:
    friend class DnGeImpEntity3d;
    void reset();
    void assignCopyOf(const DnGeEntity3d& other);
    // Moves an owning handle's implementation here; a referring handle is copied instead.
    void takeOver(DnGeEntity3d& other) noexcept;

    DnGeImpEntity3d* m_impl = nullptr;
    int m_mark = kOwnedMark;
};

// Handle of a 2-d variant entity (stored code negative); no virtual operations.
class DnGeEntity2d {
public:
    DnGeEntity2d();
    DnGeEntity2d(const DnGeEntity2d& other);
    DnGeEntity2d& operator=(const DnGeEntity2d& other);
    ~DnGeEntity2d();

    DnGeImpEntity3d* impl() const { return m_impl; }
    int ownershipMark() const { return m_mark; }

protected:
    void adopt(DnGeImpEntity3d* impl, int code);

private:
    friend class DnGeImpEntity3d;
    void reset();

    DnGeImpEntity3d* m_impl = nullptr;
    int m_mark = DnGeEntity3d::kOwnedMark;
};
