/*
 * Tests pf::Accelerometer against a Java AccelerometerWrapper whose readings the tests set
 * themselves. Each check looks at both the returned values and the recorded Java calls, so the
 * number and order of calls are part of what is fixed here.
 */
#include "ServiceTest.h"

#include "pf/Accelerometer.h"

#include "java/JavaException.h"

#include <gtest/gtest.h>

namespace {

using pftest::callJava;

class Accelerometer : public pftest::ServiceTest
{
protected:
    void TearDown() override
    {
        // Java static state outlives a test, so both triples go back to a device lying still.
        callJava<void>("com/zelvor/morvane/AccelerometerWrapper", "setValues", "(FFFFFF)V", 0.0f, 0.0f, -9.81f,
                       0.0f, 0.0f, -9.81f);
        pftest::ServiceTest::TearDown();
    }
};

TEST_F(Accelerometer, RawAndFilteredValuesPerAxis)
{
    lang::Ptr<pf::Accelerometer> sensor(new pf::Accelerometer);
    // The first three numbers are the raw axes, the last three the filtered ones. All are exact in
    // binary, so they can be compared for equality.
    callJava<void>("com/zelvor/morvane/AccelerometerWrapper", "setValues", "(FFFFFF)V", 1.5f, -2.25f, 9.75f, 0.5f,
                   -0.75f, 9.5f);
    EXPECT_TRUE(sensor->start());
    EXPECT_EQ(math::float3(1.5f, -2.25f, 9.75f), sensor->getData());
    EXPECT_EQ(math::float3(0.5f, -0.75f, 9.5f), sensor->getDataFiltered());
    sensor->stop();
    // The second stop reaches Java as well, as the two stop lines below show.
    sensor->stop();
    EXPECT_EQ("AccelerometerWrapper.start()\n"
              "AccelerometerWrapper.getX()\nAccelerometerWrapper.getY()\nAccelerometerWrapper.getZ()\n"
              "AccelerometerWrapper.getFilteredX()\nAccelerometerWrapper.getFilteredY()\n"
              "AccelerometerWrapper.getFilteredZ()\n"
              "AccelerometerWrapper.stop()\nAccelerometerWrapper.stop()",
              takeCalls());
}

// A failing read stops the reading there.
TEST_F(Accelerometer, AJavaFailureOfOneAxisPropagates)
{
    lang::Ptr<pf::Accelerometer> sensor(new pf::Accelerometer);
    setFailing("AccelerometerWrapper.getFilteredY");
    EXPECT_THROW(sensor->getDataFiltered(), java::JavaException);
    // The failing call is itself recorded, and getFilteredZ is not reached.
    EXPECT_EQ("AccelerometerWrapper.getFilteredX()\nAccelerometerWrapper.getFilteredY()", takeCalls());
    setFailing("AccelerometerWrapper.start");
    EXPECT_THROW(sensor->start(), java::JavaException);
}

} // namespace
