/*
 * Fetches a whole packaged asset through a static Java method and then serves it from a byte array
 * held in memory. All the Java work is done in the constructor, so later reads, skips and seeks
 * make no Java calls.
 */
#include "io/BundleInputStream.h"

#include "io/ByteArrayInputStream.h"
#include "io/IOException.h"
#include "io/PathName.h"
#include "io/RootFolders.h"

#include "java/ClassRef.h"
#include "java/GlobalRef.h"
#include "java/JavaException.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "java/StringRef.h"

namespace io {

namespace {

std::string assetPath(const std::string& path)
{
    // "/img/a.png" and "img/a.png" name the same asset.
    return PathName(!path.empty() && path[0] == '/' ? path.substr(1) : path).toString();
}

} // namespace

class BundleInputStream::Impl : public lang::Object
{
public:
    explicit Impl(const std::string& p) : path(assetPath(p))
    {
        if (!detail::isInsideRoot(p))
            throw IOException(lang::Format("Failed to open {0}", path));
        // Looked up for every stream: nothing is kept between them.
        const java::ClassRef<java::GlobalRef> reader("com/zelvor/morvane/FileReader");
        // The signature says one String argument and a byte array result.
        const jmethodID readFile =
            java::jni::GetStaticMethodID(reader.get(), "readFile", std::string("(") + "Ljava/lang/String;" + ")" + "[B");
        const java::StringRef<java::LocalRef> name(path);
        const java::LocalRef array(java::detail::CallStaticMethod<jbyteArray>(reader.get(), readFile, name.get()));
        JNIEnv* env = java::jni::getJNIEnv();
        // Checked before the null test, because a call that threw has no usable result and would
        // pass for a missing asset; JNI also forbids most calls while an exception is pending.
        if (env->ExceptionCheck())
            throw java::JavaException(lang::Format("Java method threw an exception"));
        if (!array)
            throw IOException(lang::Format("Failed to open {0}", path));

        const jsize n = env->GetArrayLength(static_cast<jarray>(array.get()));
        // Null data only sizes the buffer and rewinds it; the Java bytes are then copied straight
        // into it. An empty asset skips the copy and gives a stream already at its end, while a
        // null array is an error.
        bytes.reset(nullptr, n);
        if (n > 0)
            java::jni::GetArrayRegion<jbyte>(static_cast<jarray>(array.get()), 0, n, reinterpret_cast<jbyte*>(bytes.data()));
    }

    std::string path;
    ByteArrayInputStream bytes;
};

BundleInputStream::BundleInputStream(const std::string& path, ReadModeHint)
    : InputStream(lang::Ptr<InputStream>()), m_impl(new Impl(path))
{
}

BundleInputStream::~BundleInputStream() = default;

int BundleInputStream::read(void* buffer, int size)
{
    return m_impl->bytes.read(buffer, size);
}

int BundleInputStream::skip(int count)
{
    return m_impl->bytes.skip(count);
}

bool BundleInputStream::seek(int offset, SeekMode mode)
{
    return m_impl->bytes.seek(offset, mode);
}

int BundleInputStream::available() const
{
    return m_impl->bytes.available();
}

std::string BundleInputStream::toString() const
{
    return m_impl->path;
}

std::string BundleInputStream::path()
{
    return detail::bundlePath();
}

} // namespace io
