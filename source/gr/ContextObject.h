#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"

namespace gr {

// Base of every GPU resource.
class ContextObject : public lang::Object
{
public:
    enum ClassId
    {
        CLASSID_PRIMITIVE,
        CLASSID_SHADER,
        CLASSID_TEXTURE,
        CLASSID_CUBETEXTURE,
        CLASSID_IMAGE,
        CLASSID_COUNT
    };

    enum LockType
    {
        LOCK_NONE = 0,
        LOCK_READ = 1,
        LOCK_WRITE = 2,
        LOCK_READWRITE = 3,
        LOCK_VERTEXONLY_FLAG = 4,
        LOCK_READ_VERTEXONLY = 5,
        LOCK_WRITE_VERTEXONLY = 6,
        LOCK_READWRITE_VERTEXONLY = 7
    };

    // Scoped lock: holds a reference and locks for its lifetime.
    class Lock
    {
    public:
        Lock(ContextObject* object, LockType type) : m_object(object) { m_object->lock(type); }
        ~Lock() { m_object->unlock(); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        lang::Ptr<ContextObject> m_object;
    };

    explicit ContextObject(ClassId classId) : m_classId(classId) {}
    ~ContextObject() override = default;

    virtual void lock(LockType) {}
    virtual void unlock() {}
    // A resource without locking of its own is always readable and writable.
    virtual LockType locked() const { return LOCK_READWRITE; }

    ClassId classId() const { return m_classId; }
    static bool isVertexOnlyLock(LockType type) { return (type & LOCK_VERTEXONLY_FLAG) != 0; }

private:
    ClassId m_classId;
};

} // namespace gr
