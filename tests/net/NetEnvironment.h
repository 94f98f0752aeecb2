#pragma once

#include "support/TestServer.h"
#include "support/jvm/Jvm.h"

#include <string>

namespace nettest {

using testsupport::TestServer;

// Set up once for the binary: the test server, a bundle whose
// "data/certificates/cacert.pem" is the test CA, and an app-data folder.
const TestServer& server();
std::string bundleFile(const std::string& asset);
std::string appdataFile(const std::string& name);

// Tests run on the binary's JVM, which reads the bundle.
using NetTest = testjvm::JvmTest;

} // namespace nettest
