/*
 * Checks when the Java layer attaches native threads to the VM and detaches them again. A counting
 * VM takes the place of the real one in the layer; it passes calls on and records the calling
 * thread, and the tests compare these records after joining their threads. Global references to
 * the Java thread objects outlive the threads, so a test can ask Java afterwards whether a thread
 * is still alive. The VM pointer is shared by the process, so code that changes it has to put the
 * real one back.
 */
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/jvm/Jvm.h"

#include "io/BundleInputStream.h"
#include "io/InputStream.h"

#include "java/ClassRef.h"
#include "java/GlobalRef.h"
#include "java/Jni.h"

#include "lang/Exception.h"
#include "lang/Functor.h"
#include "lang/Ptr.h"
#include "lang/Thread.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using java::GlobalRef;
using java::LocalRef;
namespace jni = java::jni;

// A VM that forwards to the real one and notes which threads attach and detach through it.
class CountingVM
{
public:
    CountingVM()
    {
        s_self = this;
        // The copied table keeps the real entries except for the three replaced below. Those are
        // plain function pointers and cannot capture this, so they find the object through s_self,
        // which allows one CountingVM at a time.
        m_table = *testjvm::vm()->functions;
        m_table.GetEnv = [](JavaVM*, void** env, jint version) { return testjvm::vm()->GetEnv(env, version); };
        m_table.AttachCurrentThread = [](JavaVM*, void** env, void* args) {
            s_self->note(s_self->m_attached);
            return testjvm::vm()->AttachCurrentThread(env, args);
        };
        m_table.DetachCurrentThread = [](JavaVM*) {
            s_self->note(s_self->m_detached);
            return testjvm::vm()->DetachCurrentThread();
        };
        m_vm.functions = &m_table;
        jni::setJavaVirtualMachine(&m_vm);
    }
    // Threads that use the layer must have ended before this runs, because their detach goes
    // through m_table and s_self.
    ~CountingVM()
    {
        jni::setJavaVirtualMachine(testjvm::vm());
        s_self = nullptr;
    }

    std::vector<std::thread::id> attached() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_attached;
    }
    std::vector<std::thread::id> detached() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_detached;
    }

private:
    // Several threads may attach at once, so the lock covers the append; the getters return copies
    // made under the same lock.
    void note(std::vector<std::thread::id>& list)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        list.push_back(std::this_thread::get_id());
    }

    static inline CountingVM* s_self = nullptr;
    JNIInvokeInterface_ m_table;
    JavaVM m_vm;
    mutable std::mutex m_lock;
    std::vector<std::thread::id> m_attached;
    std::vector<std::thread::id> m_detached;
};

// The Java thread object of the calling thread.
GlobalRef currentJavaThreadOf()
{
    java::ClassRef<LocalRef> probe("catapax/test/Probe");
    jmethodID current = jni::GetStaticMethodID(probe.get(), "currentThread", "()Ljava/lang/Thread;");
    // A local reference dies when its thread detaches; the global one can still be used from the
    // test's thread afterwards.
    return GlobalRef(jni::CallStaticMethod<jobject>(probe.get(), current));
}

class AttachTest : public testjvm::JvmTest
{
protected:
    static GlobalRef currentJavaThread() { return currentJavaThreadOf(); }

    static bool isAlive(const GlobalRef& thread)
    {
        java::ClassRef<LocalRef> cls("java/lang/Thread");
        return jni::CallMethod<bool>(thread.get(), jni::GetMethodID(cls.get(), "isAlive", "()Z"));
    }

    // What an engine thread does: several calls, each fetching the environment.
    static void useTheLayer()
    {
        for (int i = 0; i < 3; ++i)
            java::ClassRef<LocalRef> cls("com/zelvor/morvane/App");
    }
};

TEST_F(AttachTest, AnEngineThreadIsAttachedOnFirstUseAndDetachedWhenItEnds)
{
    CountingVM counting;
    GlobalRef javaThread;
    std::thread::id id;
    std::thread t([&] {
        id = std::this_thread::get_id();
        useTheLayer();
        javaThread = currentJavaThread();
        useTheLayer();
    });
    // The detach comes as the thread ends, so the records are complete only after the join. One id
    // in each list shows that the uses before and after currentJavaThread shared a single
    // attachment.
    t.join();
    EXPECT_EQ(std::vector<std::thread::id>{id}, counting.attached());
    EXPECT_EQ(std::vector<std::thread::id>{id}, counting.detached());
    EXPECT_FALSE(isAlive(javaThread));
}

TEST_F(AttachTest, ThreadsAttachedElsewhereAreLeftAttached)
{
    CountingVM counting;
    useTheLayer(); // the VM's own main thread
    GlobalRef javaThread;
    bool aliveBeforeOwnDetach = false;
    std::thread t([&] {
        JNIEnv* env = nullptr;
        // This attach goes to the real VM, past the counting table, so an entry in either list
        // could come only from the layer.
        ASSERT_EQ(JNI_OK, testjvm::vm()->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr));
        useTheLayer();
        javaThread = currentJavaThread();
        // Asked before the detach, since calling Java afterwards would make the layer attach the
        // thread itself.
        aliveBeforeOwnDetach = isAlive(javaThread);
        testjvm::vm()->DetachCurrentThread();
    });
    t.join();
    EXPECT_TRUE(aliveBeforeOwnDetach);
    EXPECT_TRUE(counting.attached().empty());
    EXPECT_TRUE(counting.detached().empty());
}

TEST_F(AttachTest, ManyEngineThreadsAttachAndDetachOnce)
{
    CountingVM counting;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back(useTheLayer);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(8u, counting.attached().size());
    auto attached = counting.attached(), detached = counting.detached();
    // Threads end in no fixed order, so both lists are sorted before they are compared.
    std::sort(attached.begin(), attached.end());
    std::sort(detached.begin(), detached.end());
    EXPECT_EQ(attached, detached);
}

struct AssetWorker
{
    std::thread::id id;
    GlobalRef javaThread;
    std::string text;
    std::string failure;
};

void readAsset(AssetWorker* w)
{
    // The failure text is handed to the test through the struct, where it is compared with an
    // empty string; a failed read thus shows its reason and not just missing text.
    try {
        w->id = std::this_thread::get_id();
        io::BundleInputStream in("/levels/one.lua");
        w->text = io::toString(in);
        w->javaThread = currentJavaThreadOf();
    } catch (const std::exception& e) {
        w->failure = e.what();
    }
}

TEST_F(AttachTest, AWorkerThreadReadsAnAssetAndIsDetachedWhenItEnds)
{
    testsupport::TempDir bundle;
    ASSERT_EQ(0, mkdir(bundle.file("levels").c_str(), 0755));
    testsupport::writeText(bundle.file("levels/one.lua"), "return { level = 1 }\n");
    testjvm::setBundleFolder(bundle.path());

    CountingVM counting;
    AssetWorker w;
    {
        lang::Ptr<lang::Thread> worker(new lang::Thread(lang::Functor(readAsset, &w), true));
        // The worker writes to w without a lock. The join makes it valid to read w below and keeps
        // w alive for as long as the worker uses it.
        worker->join();
    }
    EXPECT_EQ("", w.failure);
    EXPECT_EQ("return { level = 1 }\n", w.text);
    EXPECT_EQ(std::vector<std::thread::id>{w.id}, counting.attached());
    EXPECT_EQ(std::vector<std::thread::id>{w.id}, counting.detached());
    EXPECT_FALSE(isAlive(w.javaThread));
}

TEST_F(AttachTest, NoVirtualMachineNoEnvironment)
{
    // The calling thread is already attached, so the throw shows that the layer needs the VM
    // pointer even then. EXPECT_THROW carries on after a failure, so the real VM is put back in
    // either case.
    jni::setJavaVirtualMachine(nullptr);
    EXPECT_THROW(jni::getJNIEnv(), lang::Exception);
    jni::setJavaVirtualMachine(testjvm::vm());
}

} // namespace
