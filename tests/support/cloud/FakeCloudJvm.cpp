/*
 * Points the JVM's file reader at the fake cloud's bundle and prepares both before each test.
 */
#include "support/cloud/FakeCloud.h"

namespace testsupport {

void detail::useBundleFolder(const std::string& folder)
{
    testjvm::setBundleFolder(folder);
}

void FakeCloudTest::SetUp()
{
    // The base fixture goes first, so the folders set next win over any it sets.
    testjvm::JvmTest::SetUp();
    FakeCloud::instance().useFolders();
    FakeCloud::instance().reset();
}

} // namespace testsupport
