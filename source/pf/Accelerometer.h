#pragma once

#include "java/GlobalRef.h"

#include "lang/Object.h"
#include "lang/Ptr.h"
#include "math/float3.h"

#include <jni.h>

namespace pf {

// The device's acceleration sensor. The Java class and its methods are looked up
// once, since the values are read every frame.
class Accelerometer : public lang::Object
{
public:
    class Impl : public lang::Object
    {
    public:
        struct StaticMethod
        {
            jclass cls;
            jmethodID method;
        };

        // Throws java::ClassNotFound or java::MemberNotFound.
        Impl();
        ~Impl() override;

        java::GlobalRef cls;
        StaticMethod start, stop, getX, getY, getZ, getFilteredX, getFilteredY, getFilteredZ;
    };

    Accelerometer();
    ~Accelerometer() override;

    static bool isSupported() { return true; }

    bool start();
    void stop();
    math::float3 getData();
    math::float3 getDataFiltered();

private:
    lang::Ptr<Impl> m_impl;
};

} // namespace pf
