/*
 * Starts the test binary's Java VM and collects what the VM prints, so that a test can fail on it.
 * The VM prints through captureOutput(), which appends to a shared string under a lock;
 * takeOutput() empties that string, and JvmTest does so before each test and checks it afterwards.
 * start() has to run before anything else that uses Java.
 */
#include "support/jvm/Jvm.h"

#include "java/AppObject.h"
#include "java/Jni.h"
#include "java/StringRef.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace testjvm {

namespace {

JavaVM* s_vm = nullptr;
std::mutex s_outputLock;
std::string s_output;

jint JNICALL captureOutput(FILE* stream, const char* format, va_list args)
{
    va_list copy;
    // vsnprintf uses up the list it is given, and the original is still needed for vfprintf below.
    va_copy(copy, args);
    char buf[1024];
    const int n = std::vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    {
        std::lock_guard<std::mutex> lock(s_outputLock);
        // vsnprintf returns the full length even when it cuts the text, so a message of 3000
        // characters adds 1023 here. A negative result, an error, adds nothing.
        if (n > 0)
            s_output.append(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
    }
    return std::vfprintf(stream, format, args);
}

} // namespace

void start()
{
    // The stand-in classes and the test fixtures are on the class path; the
    // application's loader alone also sees the classes of CATAPAX_APPONLY_JAR.
    std::vector<std::string> texts = {
        "-Djava.class.path=" CATAPAX_HOST_JAR ":" CATAPAX_TESTJVM_JAR,
        "-Dcatapax.appClassPath=" CATAPAX_APPONLY_JAR,
        "-Djava.awt.headless=true",
        "-Xcheck:jni",
    };
    std::vector<JavaVMOption> options;
    // The options point into the strings of texts, so that vector must stay unchanged until the VM
    // has been created.
    for (std::string& t : texts)
        options.push_back(JavaVMOption{t.data(), nullptr});
    options.push_back(JavaVMOption{const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&captureOutput)});

    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    // An option that the VM does not know makes creation fail instead of being skipped.
    args.ignoreUnrecognized = JNI_FALSE;
    JNIEnv* env = nullptr;
    if (JNI_CreateJavaVM(&s_vm, reinterpret_cast<void**>(&env), &args) != JNI_OK)
        throw std::runtime_error("JNI_CreateJavaVM failed");
    java::jni::setJavaVirtualMachine(s_vm);
    java::s_appObject = java::util::getAppInstance();
    // Drops what the VM printed while starting, so it is not blamed on a test.
    takeOutput();
}

void stop()
{
    // Releases the global reference while the VM still exists; the VM itself is not destroyed.
    java::s_appObject = java::GlobalRef();
}

JavaVM* vm()
{
    return s_vm;
}

std::string takeOutput()
{
    std::lock_guard<std::mutex> lock(s_outputLock);
    std::string out;
    out.swap(s_output);
    return out;
}

void setBundleFolder(const std::string& path)
{
    java::LocalRef system(java::jni::FindClass("java/lang/System"));
    jmethodID setProperty = java::jni::GetStaticMethodID(static_cast<jclass>(system.get()), "setProperty",
                                                         "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    java::StringRef<java::LocalRef> key(std::string("catapax.bundle"));
    java::StringRef<java::LocalRef> value(path);
    java::jni::CallStaticMethod<jobject>(static_cast<jclass>(system.get()), setProperty, key.get(), value.get());
}

void JvmTest::SetUp()
{
    takeOutput();
}

void JvmTest::TearDown()
{
    // Taking the output also empties it, so one test's complaint does not fail the next. A fixture
    // that overrides TearDown() must call this one to keep the check.
    EXPECT_EQ("", takeOutput()) << "the VM complained";
}

} // namespace testjvm
