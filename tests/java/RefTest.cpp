/*
 * Exercises the owners of JNI references against a running JVM: a reference is deleted with its
 * owner, a move empties the source, and a failed call comes back as a C++ exception. The fixture
 * runs code in a small local frame and hands back what the VM printed, so the tests judge leaks by
 * that text. The first test proves that a leak does print something, which gives weight to the
 * empty output the second one expects.
 */
#include "support/jvm/Jvm.h"

#include "java/AppObject.h"
#include "java/ClassNotFound.h"
#include "java/ClassRef.h"
#include "java/GlobalRef.h"
#include "java/Jni.h"
#include "java/ObjectRef.h"
#include "java/OutOfMemory.h"
#include "java/StringRef.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using java::GlobalRef;
using java::LocalRef;
namespace jni = java::jni;

class RefTest : public testjvm::JvmTest
{
protected:
    static JNIEnv* env() { return jni::getJNIEnv(); }

    // Runs f in a local frame of small capacity; -Xcheck:jni reports a frame that
    // grows past it. Returns what the VM printed.
    template <class F>
    static std::string inSmallFrame(F f)
    {
        // Takes and drops what was printed earlier, so that the returned text comes from f's frame
        // alone.
        testjvm::takeOutput();
        EXPECT_EQ(JNI_OK, env()->PushLocalFrame(16));
        f();
        env()->PopLocalFrame(nullptr);
        return testjvm::takeOutput();
    }
};

TEST_F(RefTest, TheLeakCheckSeesLeakedLocalReferences)
{
    // release() gives up ownership without deleting, so 100 references pile up in a frame that
    // asked for room for 16.
    const std::string out = inSmallFrame([] {
        for (int i = 0; i < 100; ++i)
            LocalRef(jni::FindClass("java/lang/String")).release();
    });
    EXPECT_NE(std::string::npos, out.find("JNI local refs")) << out;
}

TEST_F(RefTest, NoLocalReferenceOutlivesItsOwnerOver10000Calls)
{
    // Looked up once, outside the measured frame; the global reference keeps the class, and so the
    // method IDs, valid for the whole loop.
    const java::ClassRef<GlobalRef> probeClass("catapax/test/Probe");
    const jclass probe = probeClass.get();
    const jmethodID echo = jni::GetStaticMethodID(probe, "echo", "(Ljava/lang/String;)Ljava/lang/String;");
    const jmethodID raise = jni::GetStaticMethodID(probe, "raise", "(Ljava/lang/String;)V");
    const jmethodID bytes = jni::GetStaticMethodID(probe, "bytes", "(I)[B");

    const std::string out = inSmallFrame([&] {
        for (int i = 0; i < 10000; ++i) {
            LocalRef a(jni::FindClass("com/zelvor/morvane/App"));
            LocalRef b(jni::FindClass("com/zelvor/morvane/LoaderOnly"));
            // Assigning over a full owner must delete the App reference it held; otherwise each
            // pass would leak one.
            a = std::move(b);
            java::ClassRef<LocalRef> c("java/lang/Object");
            java::ClassRef<GlobalRef> g("java/lang/Object");
            GlobalRef app(java::util::getAppInstance());
            app = java::util::getAppInstance();
            java::ObjectRef<GlobalRef> held(LocalRef(jni::NewStringUTF("held")));

            java::StringRef<LocalRef> s(std::string("text"));
            java::StringRef<LocalRef> back(jni::CallStaticMethod<jstring>(probe, echo, s.get()));
            EXPECT_STREQ("text", back.c_str());

            LocalRef array = jni::CallStaticMethod<jbyteArray>(probe, bytes, 4);
            jbyte buf[4];
            jni::GetArrayRegion<jbyte>(static_cast<jarray>(array.get()), 0, 4, buf);
            // Asks for elements 2 to 5, past the end of the array. The pending Java exception must
            // also be cleared on the way out, as the JNI calls that follow may not run with one
            // pending.
            EXPECT_THROW(jni::GetArrayRegion<jbyte>(static_cast<jarray>(array.get()), 2, 4, buf), java::IndexOutOfBounds);

            EXPECT_THROW(jni::CallStaticMethod<void>(probe, raise, s.get()), java::JavaException);
            EXPECT_THROW(jni::FindClass("com/zelvor/morvane/Missing"), java::ClassNotFound);
            EXPECT_TRUE(jni::classLoader_isClassAvailable("com/zelvor/morvane/LoaderOnly"));
            // Stops at the first failing pass rather than repeating the same failure thousands of
            // times.
            if (HasFailure())
                break;
        }
    });
    EXPECT_EQ("", out);
}

TEST_F(RefTest, OwnersHandTheirReferenceOver)
{
    LocalRef a(jni::FindClass("java/lang/String"));
    const jobject raw = a.get();
    LocalRef b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(nullptr, a.get());
    EXPECT_EQ(raw, b.get());

    // Copying from a local owner makes a new global reference and leaves b its own, which is still
    // compared and released below.
    GlobalRef g(b);
    EXPECT_EQ(JNIGlobalRefType, env()->GetObjectRefType(g.get()));
    EXPECT_TRUE(env()->IsSameObject(g.get(), b.get()));
    GlobalRef h(std::move(g));
    EXPECT_FALSE(g);
    EXPECT_TRUE(h);

    // After release() the caller owns the raw reference, hence the explicit delete below.
    const jobject released = b.release();
    EXPECT_FALSE(b);
    EXPECT_EQ(raw, released);
    env()->DeleteLocalRef(released);

    // A global reference made here serves, and is deleted, on another thread.
    std::thread([g = std::move(h)]() mutable {
        LocalRef charSequence(jni::FindClass("java/lang/CharSequence"));
        EXPECT_TRUE(jni::getJNIEnv()->IsAssignableFrom(static_cast<jclass>(g.get()),
                                                       static_cast<jclass>(charSequence.get())));
        // Moves the reference out of the closure, so that it is deleted when this body ends, on
        // this thread.
        GlobalRef dropped(std::move(g));
    }).join();
}

TEST_F(RefTest, AGlobalReferenceNeedsAnObject)
{
    try {
        // Braces are needed: with parentheses this would declare a function named g.
        GlobalRef g{LocalRef()};
        ADD_FAILURE();
    } catch (const java::OutOfMemory& e) {
        EXPECT_STREQ("NewGlobalRef: out of memory", e.what());
    }
    GlobalRef kept{LocalRef(jni::NewStringUTF("kept"))};
    const jobject before = kept.get();
    // The failed assignment must leave the old reference in place, so the new one has to be
    // obtained before the old one is deleted.
    EXPECT_THROW(kept = LocalRef(), java::OutOfMemory);
    EXPECT_EQ(before, kept.get());
    EXPECT_EQ(JNIGlobalRefType, env()->GetObjectRefType(kept.get()));
}

} // namespace
