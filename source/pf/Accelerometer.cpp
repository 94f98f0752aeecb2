/*
 * Reads the acceleration sensor through static methods of a Java wrapper class. Constructing the
 * object resolves the class and its eight method IDs; start, stop and the two readers then call
 * through the stored IDs without another lookup.
 */
#include "pf/Accelerometer.h"

#include "java/Jni.h"

namespace pf {

namespace {

float callFloat(const Accelerometer::Impl::StaticMethod& m)
{
    return java::jni::CallStaticMethod<float>(m.cls, m.method);
}

} // namespace

// The local reference from FindClass becomes a global one here, because method IDs stay valid only
// while their class is loaded.
Accelerometer::Impl::Impl() : cls(java::LocalRef(java::jni::FindClass("com/zelvor/morvane/AccelerometerWrapper")))
{
    // A borrowed handle: the StaticMethod entries copy it and own nothing, so they must not
    // outlive cls.
    const jclass c = static_cast<jclass>(cls.get());
    auto lookup = [c](const char* name, const char* signature) {
        return StaticMethod{c, java::jni::GetStaticMethodID(c, name, signature)};
    };
    start = lookup("start", "()V");
    stop = lookup("stop", "()V");
    getX = lookup("getX", "()F");
    getY = lookup("getY", "()F");
    getZ = lookup("getZ", "()F");
    getFilteredX = lookup("getFilteredX", "()F");
    getFilteredY = lookup("getFilteredY", "()F");
    getFilteredZ = lookup("getFilteredZ", "()F");
}

Accelerometer::Impl::~Impl() = default;

Accelerometer::Accelerometer() : m_impl(new Impl) {}

Accelerometer::~Accelerometer() = default;

bool Accelerometer::start()
{
    java::jni::CallStaticMethod<void>(m_impl->start.cls, m_impl->start.method);
    // Says no more than that the Java call came back; start() in Java returns void.
    return true;
}

void Accelerometer::stop()
{
    java::jni::CallStaticMethod<void>(m_impl->stop.cls, m_impl->stop.method);
}

math::float3 Accelerometer::getData()
{
    // Three separate Java calls, so nothing here ties x, y and z to the same sensor sample.
    const float x = callFloat(m_impl->getX);
    const float y = callFloat(m_impl->getY);
    const float z = callFloat(m_impl->getZ);
    return math::float3(x, y, z);
}

math::float3 Accelerometer::getDataFiltered()
{
    const float x = callFloat(m_impl->getFilteredX);
    const float y = callFloat(m_impl->getFilteredY);
    const float z = callFloat(m_impl->getFilteredZ);
    return math::float3(x, y, z);
}

} // namespace pf
