/*
 * Checks that the Java classes of the host application offer the methods the engine looks up by
 * name and signature. Instance and static lookups go through the same JNI layer as the engine's,
 * which throws when a member is missing, so a renamed or changed Java method fails here by name.
 * For the two renderer classes, reflection also shows that the callbacks are declared native. The
 * last test compares the class loader's lookup with the plain one.
 */
#include "support/jvm/Jvm.h"

#include "java/AppObject.h"
#include "java/ClassRef.h"
#include "java/Jni.h"
#include "java/StringRef.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using java::LocalRef;
namespace jni = java::jni;

using HostClassesTest = testjvm::JvmTest;

// The members the engine reaches, with the signatures it looks them up by.
TEST_F(HostClassesTest, DeclareWhatTheEngineLooksUp)
{
    struct Member
    {
        const char* cls;
        const char* name;
        const char* signature;
        bool isStatic;
    } members[] = {
        {"com/zelvor/morvane/App", "getInstance", "()Lcom/zelvor/morvane/App;", true},
        {"com/zelvor/morvane/App", "allowSleep", "(Z)V", false},
        {"com/zelvor/morvane/App", "isSilentProfile", "()Z", false},
        {"com/zelvor/morvane/App", "getClassLoader", "()Ljava/lang/ClassLoader;", false},
        {"com/zelvor/morvane/FileReader", "readFile", "(Ljava/lang/String;)[B", true},
    };
    // JNI keeps static and instance methods apart, so isStatic must pick the right lookup; the
    // wrong one fails even when name and signature match.
    for (const Member& m : members) {
        java::ClassRef<LocalRef> cls(m.cls);
        EXPECT_NO_THROW(m.isStatic ? jni::GetStaticMethodID(cls.get(), m.name, m.signature)
                                   : jni::GetMethodID(cls.get(), m.name, m.signature))
            << m.cls << "." << m.name;
    }

    const std::pair<const char*, const char*> natives[] = {
        {"nativeInit", "(IILjava/lang/String;)Z"},
        {"nativeUpdate", "()Z"},
        {"nativeInput", "(IFFI)V"},
        {"nativeKeyInput", "(III)V"},
        {"nativeResize", "(II)Z"},
        {"nativePause", "()V"},
        {"nativeResume", "()V"},
        {"nativeDeinit", "()V"},
        {"nativeLoadFromUrl", "(Ljava/lang/String;)V"},
        {"nativeGetPossibleOrientations", "()I"},
    };
    for (const char* renderer : {"com/zelvor/morvane/MyRenderer", "com/zelvor/morvane/MyLegacyRenderer"}) {
        java::ClassRef<LocalRef> cls(renderer);
        LocalRef method(jni::FindClass("java/lang/reflect/Method"));
        for (const auto& [name, signature] : natives) {
            // Stays null when the lookup throws. The loop then moves on, because ToReflectedMethod
            // needs a valid id, and the remaining methods are still checked.
            jmethodID id = nullptr;
            EXPECT_NO_THROW(id = jni::GetMethodID(cls.get(), name, signature)) << renderer << "." << name;
            if (!id)
                continue;
            // Declared native, so the engine's exports are what runs.
            LocalRef reflected(jni::getJNIEnv()->ToReflectedMethod(cls.get(), id, JNI_FALSE));
            // getModifiers returns a set of bits. Testing the native bit alone leaves public,
            // final and other modifiers free to change.
            const jint modifiers = jni::CallMethod<jint>(
                reflected.get(), jni::GetMethodID(static_cast<jclass>(method.get()), "getModifiers", "()I"));
            EXPECT_NE(0, modifiers & 0x100) << renderer << "." << name;
        }
    }
}

TEST_F(HostClassesTest, TheAppClassLoaderFindsPackageClassesBySlashName)
{
    for (const char* path : {"com/zelvor/morvane/App", "com/zelvor/morvane/FileReader", "com/zelvor/morvane/MyRenderer"}) {
        LocalRef viaLoader(jni::classLoader_findClass(path));
        LocalRef plain(jni::FindClass(path));
        // Has to hold before the identity check, which would otherwise compare a null reference.
        ASSERT_TRUE(viaLoader) << path;
        // Two references to one class may have different handle values, so IsSameObject decides
        // and not a pointer comparison.
        EXPECT_TRUE(jni::getJNIEnv()->IsSameObject(viaLoader.get(), plain.get())) << path;
    }
}

} // namespace
