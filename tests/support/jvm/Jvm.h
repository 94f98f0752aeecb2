#pragma once

#include <gtest/gtest.h>

#include <jni.h>

#include <string>

// One JVM per test binary, made by the main() of cx_testjvm with -Xcheck:jni and
// handed to java::jni::setJavaVirtualMachine; the Java application object is
// stored in java::s_appObject as start-up would do.
namespace testjvm {

// Made by main() before the tests, and its application object dropped after them.
void start();
void stop();

JavaVM* vm();

// What the VM printed itself (the -Xcheck:jni warnings among it) since the last call.
std::string takeOutput();

// The folder that FileReader reads assets from.
void setBundleFolder(const std::string& path);

// Fails a test that leaves the VM complaining.
class JvmTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace testjvm
