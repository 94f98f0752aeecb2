/*
 * Fixture base for tests that need both the JVM and a freshly reset cloud.
 */
#pragma once

#include "support/cloud/FakeCloudServer.h"
#include "support/jvm/Jvm.h"

namespace testsupport {

class FakeCloudTest : public testjvm::JvmTest
{
protected:
    void SetUp() override;
};

} // namespace testsupport
