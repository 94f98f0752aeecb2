/*
 * Exercises the layer between C++ and Java against a running VM: finding classes and members,
 * calling methods, converting text, copying array regions and turning Java failures into C++
 * exceptions. Most tests call methods of one Java helper class, which the fixture looks up once
 * and keeps. After a Java failure they also check that no exception is left pending, since few JNI
 * calls are allowed while one is. One table of text cases serves both the round-trip test and the
 * test of exception messages, so a new case there is run through both paths unless the latter
 * skips it.
 */
#include "support/jvm/Jvm.h"

#include "java/AppObject.h"
#include "java/ClassNotFound.h"
#include "java/ClassRef.h"
#include "java/Constructor.h"
#include "java/IndexOutOfBounds.h"
#include "java/Jni.h"
#include "java/MemberNotFound.h"
#include "java/OutOfMemory.h"
#include "java/StringRef.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using java::LocalRef;
namespace jni = java::jni;

class JniTest : public testjvm::JvmTest
{
protected:
    static JNIEnv* env() { return jni::getJNIEnv(); }

    // Runs f on a new thread that nobody attached to the VM, as the engine's own threads are.
    static void onEngineThread(const std::function<void()>& f)
    {
        // An exception that left the thread function would end the process. It is carried over the
        // join and thrown again, so the caller sees it as if f had run on its own thread.
        std::exception_ptr failure;
        std::thread t([&] {
            try {
                f();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        t.join();
        if (failure)
            std::rethrow_exception(failure);
    }

    static jclass probe()
    {
        // Looked up on first use and then shared by all tests and threads. That calls for a global
        // reference, as a local one belongs to a single thread and would not outlast it.
        static const java::ClassRef<java::GlobalRef> cls("catapax/test/Probe");
        return cls.get();
    }
};

TEST_F(JniTest, ClassesAreFoundDirectlyAndThroughTheAppClassLoader)
{
    // The fixture's point: the plain lookup cannot see this class.
    jclass plain = env()->FindClass("com/zelvor/morvane/LoaderOnly");
    ASSERT_TRUE(env()->ExceptionCheck());
    // Cleared by hand because this call went to raw JNI, past the layer that turns pending
    // exceptions into C++ ones.
    env()->ExceptionClear();
    ASSERT_EQ(nullptr, plain);

    // The same body runs on the test's thread and on a fresh one. A plain lookup on a native
    // thread has no Java caller whose class loader it could use, so both situations need checking.
    for (const auto& where : std::vector<std::function<void(const std::function<void()>&)>>{
             [](const std::function<void()>& f) { f(); }, onEngineThread}) {
        where([] {
            LocalRef app(jni::FindClass("com/zelvor/morvane/App"));
            // The result must be a local reference, because LocalRef takes it over and releases it
            // as one.
            EXPECT_EQ(JNILocalRefType, env()->GetObjectRefType(app.get()));
            LocalRef instance = java::util::getAppInstance();
            EXPECT_TRUE(env()->IsInstanceOf(instance.get(), static_cast<jclass>(app.get())));
            EXPECT_TRUE(env()->IsSameObject(instance.get(), java::s_appObject.local().get()));

            LocalRef hidden(jni::FindClass("com/zelvor/morvane/LoaderOnly"));
            ASSERT_TRUE(hidden);
            jmethodID answer = jni::GetStaticMethodID(static_cast<jclass>(hidden.get()), "answer", "()I");
            EXPECT_EQ(42, jni::CallStaticMethod<jint>(static_cast<jclass>(hidden.get()), answer));
            EXPECT_TRUE(jni::classLoader_isClassAvailable("com/zelvor/morvane/LoaderOnly"));
            EXPECT_FALSE(jni::classLoader_isClassAvailable("com/zelvor/morvane/Missing"));
            EXPECT_FALSE(env()->ExceptionCheck());
        });
    }
}

TEST_F(JniTest, MissingClassesGiveTheEngineMessage)
{
    // The path goes into the message unchanged, even when empty: the last case expects Class ""
    // not found.
    for (const char* path : {"com/zelvor/morvane/Missing", "no/such/Thing", ""}) {
        try {
            jni::FindClass(path);
            ADD_FAILURE() << path;
        } catch (const java::ClassNotFound& e) {
            EXPECT_EQ(std::string("Class \"") + path + "\" not found", e.what());
        }
        EXPECT_FALSE(env()->ExceptionCheck());
    }
}

TEST_F(JniTest, WithoutTheApplicationObjectOnlyThePlainLookupIsLeft)
{
    // take() leaves s_appObject empty, so there is no object to get a class loader from. The
    // checks below are EXPECTs, which carry on after a failure, so the last line still gives the
    // object back to later tests.
    java::GlobalRef app = java::s_appObject.take();
    EXPECT_EQ(nullptr, jni::classLoader_findClass("com/zelvor/morvane/LoaderOnly"));
    EXPECT_THROW(jni::FindClass("com/zelvor/morvane/LoaderOnly"), java::ClassNotFound);
    EXPECT_NE(nullptr, LocalRef(jni::FindClass("com/zelvor/morvane/App")).get());
    java::s_appObject = std::move(app);
}

TEST_F(JniTest, MissingMembersCarryTheJavaErrorText)
{
    // Most of these names do exist but not in the form asked for: value takes nothing and returns
    // an int, so ()J fails on the return type and the static lookup fails on the kind. add fails
    // because it is static. The texts are the VM's own wording and may differ on another VM.
    struct Case
    {
        const char* name;
        const char* signature;
        bool isStatic;
        const char* message;
    } cases[] = {
        {"nope", "()V", false, "java.lang.NoSuchMethodError: nope"},
        {"value", "()J", false, "java.lang.NoSuchMethodError: Lcatapax/test/Probe;.value()J"},
        {"add", "(II)I", false, "java.lang.NoSuchMethodError: Lcatapax/test/Probe;.add(II)I"},
        {"value", "()I", true, "java.lang.NoSuchMethodError: static Lcatapax/test/Probe;.value()I"},
        {"echo", "(I)V", true, "java.lang.NoSuchMethodError: static Lcatapax/test/Probe;.echo(I)V"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            if (c.isStatic)
                jni::GetStaticMethodID(probe(), c.name, c.signature);
            else
                jni::GetMethodID(probe(), c.name, c.signature);
            ADD_FAILURE() << "found";
        } catch (const java::MemberNotFound& e) {
            EXPECT_STREQ(c.message, e.what());
        }
        EXPECT_FALSE(env()->ExceptionCheck());
    }
}

TEST_F(JniTest, MessagesWhenNoJavaExceptionIsPending)
{
    struct Case
    {
        std::function<void()> raise;
        const char* message;
    } cases[] = {
        {[] { throw java::ClassNotFound("a/B"); }, "Class \"a/B\" not found"},
        {[] { throw java::MemberNotFound("StaticField", "count", "I"); },
         "StaticField \"count\" with signature \"I\" not found"},
        {[] { throw java::OutOfMemory("NewStringUTF"); }, "NewStringUTF: out of memory"},
        {[] { throw java::IndexOutOfBounds("GetArrayRegion", 0, 12); }, "GetArrayRegion: range [0,12) is out of bounds"},
        {[] { throw java::IndexOutOfBounds("GetStringUTFRegion", -3, 7); },
         "GetStringUTFRegion: range [-3,7) is out of bounds"},
        {[] { throw java::JavaException(); }, "Unknown Java exception"},
        {[] { throw java::JavaException(lang::Format("")); }, "Unknown Java exception"},
        {[] { throw java::JavaException(lang::Format("x {0}", "{1}\\")); }, "x {1}\\"},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
        } catch (const java::JavaException& e) {
            EXPECT_EQ(c.message, std::string(e.what()));
            // The stored message must format to the same text as what(), so both ways of reading
            // the error agree.
            EXPECT_EQ(c.message, e.getMessage().format());
        }
    }
}

TEST_F(JniTest, JavaExceptionsBecomeJavaExceptionWithTheirText)
{
    // Looked up before the table is built, so that a missing method fails the test here and is not
    // taken for the exception a case expects.
    const jmethodID raise = jni::GetStaticMethodID(probe(), "raise", "(Ljava/lang/String;)V");
    const jmethodID unprintable = jni::GetStaticMethodID(probe(), "raiseUnprintable", "()V");
    const jmethodID noText = jni::GetStaticMethodID(probe(), "raiseNoText", "()V");
    const java::Constructor<jobject> fromText("catapax/test/Probe", "(Ljava/lang/String;)V");
    const java::Constructor<jint> fromInt("catapax/test/Probe", "(I)V");
    LocalRef obj = fromInt(5);
    const jmethodID fail = jni::GetMethodID(probe(), "fail", "(Ljava/lang/String;)V");

    struct Case
    {
        // Captures by reference, which works because the ids, the constructors and obj outlive the
        // table. The third case throws from inside a Java constructor, so that path is covered as
        // well as static and instance calls.
        std::function<void()> call;
        std::string message;
    } cases[] = {
        // Braces and backslashes are Java text here, not a pattern.
        {[&] { jni::CallStaticMethod<void>(probe(), raise, java::StringRef<LocalRef>(std::string("bad {0} \\n")).get()); },
         "java.lang.IllegalArgumentException: bad {0} \\n"},
        {[&] { jni::CallMethod<void>(obj.get(), fail, java::StringRef<LocalRef>(std::string("broken")).get()); },
         "java.lang.IllegalStateException: broken"},
        {[&] { fromText(nullptr); }, "java.lang.IllegalArgumentException: no text"},
        // The pattern stands in for an empty description, and for one that itself fails.
        {[&] { jni::CallStaticMethod<void>(probe(), noText); }, "Java method threw an exception"},
        {[&] { jni::CallStaticMethod<void>(probe(), unprintable); }, "Java method threw an exception"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const java::JavaException& e) {
            EXPECT_EQ(c.message, e.what());
        }
        EXPECT_FALSE(env()->ExceptionCheck()) << c.message;
    }
}

TEST_F(JniTest, CallsPassAndReturnEachType)
{
    const java::Constructor<jint> make("catapax/test/Probe", "(I)V");
    LocalRef obj = make(7);
    EXPECT_EQ(7, jni::CallMethod<jint>(obj.get(), jni::GetMethodID(probe(), "value", "()I")));
    const jmethodID isAbove = jni::GetMethodID(probe(), "isAbove", "(I)Z");
    EXPECT_TRUE(jni::CallMethod<bool>(obj.get(), isAbove, 6));
    // The comparison in Java is strict: the object holds 7, which is above 6 but not above 7.
    EXPECT_FALSE(jni::CallMethod<bool>(obj.get(), isAbove, 7));

    EXPECT_EQ(-5, jni::CallStaticMethod<jint>(probe(), jni::GetStaticMethodID(probe(), "add", "(II)I"), 2, -7));
    // 2^33 times 1.5 is 12884901888, or 3 << 32. It does not fit in 32 bits, so a cut argument or
    // result would show, as would a float passed in the wrong form beside a long.
    EXPECT_EQ(int64_t(3) << 32, jni::CallStaticMethod<jlong>(probe(), jni::GetStaticMethodID(probe(), "scale", "(JF)J"),
                                                             int64_t(1) << 33, 1.5f));
    // Both numbers are exact in binary, so the floats can be compared for equality.
    EXPECT_EQ(-1.25f, jni::CallStaticMethod<jfloat>(probe(), jni::GetStaticMethodID(probe(), "half", "(F)F"), -2.5f));
    const jmethodID negate = jni::GetStaticMethodID(probe(), "negate", "(Z)Z");
    // Accepts a C++ bool as well as a jboolean; the third call passes the JNI type, and both must
    // reach Java as a boolean.
    EXPECT_EQ(JNI_FALSE, jni::CallStaticMethod<jboolean>(probe(), negate, true));
    EXPECT_EQ(JNI_TRUE, jni::CallStaticMethod<jboolean>(probe(), negate, false));
    EXPECT_EQ(JNI_TRUE, jni::CallStaticMethod<jboolean>(probe(), negate, jboolean(JNI_FALSE)));

    // The temporary StringRef lives until the end of the whole expression, so its Java string is
    // still referenced during the call.
    java::StringRef<LocalRef> echoed(jni::CallStaticMethod<jstring>(
        probe(), jni::GetStaticMethodID(probe(), "echo", "(Ljava/lang/String;)Ljava/lang/String;"),
        java::StringRef<LocalRef>(std::string("h\xc3\xa9llo")).get()));
    EXPECT_STREQ("h\xc3\xa9llo", echoed.c_str());
    // A null result from Java is no error; it comes back as an empty reference.
    EXPECT_FALSE(jni::CallStaticMethod<jobject>(probe(), jni::GetStaticMethodID(probe(), "nothing", "()Ljava/lang/Object;")));
}

// Engine text as UTF-8, the UTF-16 units Java must see, and what comes back.
struct TextCase
{
    std::string utf8;
    std::u16string units;
    std::string back;
};

std::string repeated(const std::string& piece, size_t times)
{
    std::string s;
    for (size_t i = 0; i < times; ++i)
        s += piece;
    return s;
}

std::u16string repeated(const std::u16string& piece, size_t times)
{
    std::u16string s;
    for (size_t i = 0; i < times; ++i)
        s += piece;
    return s;
}

// A cut-off sequence counts as one ill-formed part as far as it could still have become valid: E2
// 82 before A gives one U+FFFD and then A. Bytes that can never start or continue a valid sequence
// count singly, so C0 AF gives two, and a surrogate pair written as two three-byte sequences gives
// six.
std::vector<TextCase> textCases()
{
    // One piece is 1 + 4 + 2 + 3 = 10 bytes and 5 UTF-16 units, as the character beyond U+FFFF
    // takes two. The whole is 60000 bytes and 30000 units, far more than the other cases.
    const std::string big = repeated("a\xf0\x9f\x98\x80\xc3\xa9\xe2\x82\xac", 6000);
    // The case with an embedded NUL passes its length, since a plain literal would end at the NUL.
    // Some literals are split because a hex escape takes in all hex digits that follow: \x80b
    // would be read as one number.
    std::vector<TextCase> cases = {
        {"", u"", ""},
        {"plain ASCII", u"plain ASCII", "plain ASCII"},
        {"\xc3\xa9\xe2\x82\xac\xef\xbf\xbf", u"\u00e9\u20ac\uffff", "\xc3\xa9\xe2\x82\xac\xef\xbf\xbf"},
        {"a\xf0\x9f\x98\x80" "b", u"a\U0001F600b", "a\xf0\x9f\x98\x80" "b"},
        {"\xf4\x8f\xbf\xbf\xf0\x90\x80\x80 after", u"\U0010FFFF\U00010000 after",
         "\xf4\x8f\xbf\xbf\xf0\x90\x80\x80 after"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {big, repeated(std::u16string(u"a\U0001F600\u00e9\u20ac"), 6000), big},
        // Each ill-formed part is one U+FFFD, as Python's "replace" decoding has it.
        {"\xff", u"\ufffd", "\xef\xbf\xbd"},
        {"a\xe2\x82", u"a\ufffd", "a\xef\xbf\xbd"},
        {"\xe2\x82" "A", u"\ufffdA", "\xef\xbf\xbd" "A"},
        {"\xf0\x9f\x98", u"\ufffd", "\xef\xbf\xbd"},
        {"\xc0\xaf", u"\ufffd\ufffd", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xe0\x80\x80x", u"\ufffd\ufffd\ufffdx", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdx"},
        {"\xed\xa0\xbd\xed\xb8\x80", u"\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd", repeated("\xef\xbf\xbd", 6)},
        {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd", repeated("\xef\xbf\xbd", 4)},
    };
    return cases;
}

// Reads the units with raw JNI calls, so what Java holds is checked without relying on the
// conversion under test.
std::u16string unitsOf(JNIEnv* env, jstring s)
{
    std::u16string units(static_cast<size_t>(env->GetStringLength(s)), u'\0');
    env->GetStringRegion(s, 0, static_cast<jsize>(units.size()), reinterpret_cast<jchar*>(units.data()));
    return units;
}

// NewString takes units and a count, so an embedded NUL or an unpaired surrogate reaches Java
// unchanged.
LocalRef javaString(JNIEnv* env, const std::u16string& units)
{
    return LocalRef(env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size())));
}

TEST_F(JniTest, TextCrossesAsUtf16BothWays)
{
    const jmethodID echo = jni::GetStaticMethodID(probe(), "echo", "(Ljava/lang/String;)Ljava/lang/String;");
    for (const TextCase& c : textCases()) {
        // Shortened because the largest case would put 60000 bytes into the trace.
        SCOPED_TRACE(c.utf8.substr(0, 40));
        java::StringRef<LocalRef> sent(c.utf8);
        // Compared inside EXPECT_TRUE, so a mismatch in the largest case does not print both
        // strings in full.
        EXPECT_TRUE(unitsOf(env(), sent.get()) == c.units);
        java::StringRef<LocalRef> echoed(jni::CallStaticMethod<jstring>(probe(), echo, sent.get()));
        EXPECT_EQ(c.back.size(), echoed.size());
        EXPECT_TRUE(std::string(echoed.c_str(), echoed.size()) == c.back);
        // c_str() must be terminated after size() bytes, also when the text has a NUL in the
        // middle.
        EXPECT_EQ('\0', echoed.c_str()[echoed.size()]);
        EXPECT_TRUE(jni::GetStringUTF8(static_cast<jstring>(javaString(env(), c.units).get())) == c.back);
    }
    // A null Java string reads as empty text and does not throw.
    EXPECT_EQ("", jni::GetStringUTF8(nullptr));
}

TEST_F(JniTest, UnpairedSurrogatesFromJavaBecomeReplacementCharacters)
{
    const std::string fffd = "\xef\xbf\xbd";
    // A high surrogate counts only with a low one right after it. In D83D D83D DE00 the first
    // stands alone and becomes U+FFFD, while the other two form U+1F600, or F0 9F 98 80. In DE00
    // D83D the order is wrong, so both are replaced.
    struct Case
    {
        std::u16string units;
        std::string text;
    } cases[] = {
        {u"\xd83d", fffd},
        {u"a\xde00" "b", "a" + fffd + "b"},
        {u"\xd83d\xd83d\xde00", fffd + "\xf0\x9f\x98\x80"},
        {u"\xde00\xd83d", fffd + fffd},
        {u"\xd83d" "x", fffd + "x"},
    };
    for (const Case& c : cases) {
        java::StringRef<LocalRef> s(javaString(env(), c.units));
        EXPECT_EQ(c.text, std::string(s.c_str(), s.size()));
    }
}

TEST_F(JniTest, ExceptionTextBeyondTheBasicPlaneArrivesAsUtf8)
{
    const jmethodID raise = jni::GetStaticMethodID(probe(), "raise", "(Ljava/lang/String;)V");
    for (const TextCase& c : textCases()) {
        // what() is a C string and would end at an embedded NUL, so that case cannot be compared
        // here; the very long one is left to the round-trip test.
        if (c.utf8.size() > 100 || c.utf8.find('\0') != std::string::npos)
            continue;
        SCOPED_TRACE(c.utf8);
        try {
            jni::CallStaticMethod<void>(probe(), raise, java::StringRef<LocalRef>(c.utf8).get());
            ADD_FAILURE() << "no exception";
        } catch (const java::JavaException& e) {
            // The empty case still expects the colon and space, because Java adds them whenever
            // the message is not null.
            EXPECT_EQ("java.lang.IllegalArgumentException: " + c.back, e.what());
        }
    }
}

TEST_F(JniTest, ArrayRegionsCopyOrThrow)
{
    LocalRef bytes = jni::CallStaticMethod<jbyteArray>(probe(), jni::GetStaticMethodID(probe(), "bytes", "(I)[B"), 5);
    jbyte b[3] = {};
    // Copies elements 2 to 4 of five. For i = 2 the value is 274, which wraps to 18; 311 and 348
    // wrap to 55 and 92.
    jni::GetArrayRegion<jbyte>(static_cast<jarray>(bytes.get()), 2, 3, b);
    // (i * 37 + 200) as a Java byte
    EXPECT_EQ((std::vector<int>{18, 55, 92}), std::vector<int>(b, b + 3));

    LocalRef ints = jni::CallStaticMethod<jintArray>(probe(), jni::GetStaticMethodID(probe(), "ints", "(I)[I"), 4);
    jint n[4] = {};
    jni::GetArrayRegion<jint>(static_cast<jarray>(ints.get()), 0, 4, n);
    EXPECT_EQ((std::vector<int>{0, -100003, -200006, -300009}), std::vector<int>(n, n + 4));

    // The array has five elements. The ranges start below zero, run to 6 from inside, run to 6
    // from the beginning, and start right at the end.
    for (auto [start, length] : {std::pair{-1, 1}, {3, 3}, {0, 6}, {5, 1}}) {
        try {
            jni::GetArrayRegion<jbyte>(static_cast<jarray>(bytes.get()), start, length, b);
            ADD_FAILURE() << start << "+" << length;
        } catch (const java::IndexOutOfBounds& e) {
            // Position 0 means the text begins with the Java class name; what follows is the VM's
            // wording and is left open.
            EXPECT_EQ(0u, std::string(e.what()).find("java.lang.ArrayIndexOutOfBoundsException")) << e.what();
        }
        EXPECT_FALSE(env()->ExceptionCheck());
    }
}

} // namespace
