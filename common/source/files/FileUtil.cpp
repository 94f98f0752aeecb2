#include "files/FileUtil.h"

#include "files/KeyProviders.h"
#include "io/BundleInputStream.h"
#include "io/ByteArrayOutputStream.h"
#include "io/ByteArrayInputStream.h"
#include "io/ZipFileInputStream.h"
#include "lang/Exception.h"
#include "lang/log.h"
#include "lua/LuaException.h"
#include "lua/LuaTable.h"
#include "util/AES.h"

#include <string>

namespace {

// Loads in progress on the thread, each inside the one before.
thread_local int t_loads = 0;

// What opening one game file counts besides its bytes, in Lua instructions. A load
// (the bundle read through Java, the cipher and the archive set up) takes about as
// long as 100,000 instructions of table text; a fifth of that lets a file read a
// few dozen others, and stops a text that loads without end as soon.
constexpr size_t LOAD_COST = 20000;

} // namespace

void FileUtil::decrypt(io::BundleInputStream& in, std::vector<unsigned char>& out)
{
    const int available = in.available();
    std::vector<unsigned char> cipher(available > 0 ? static_cast<size_t>(available) : 0, 0);
    size_t done = 0;
    while (done < cipher.size()) {
        const int n = in.read(cipher.data() + done, static_cast<int>(cipher.size() - done));
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    util::AES aes(getStaticKey(), util::AES::KEY_LENGTH_BITS_AUTO, util::AES::PAD_MODE_PKCS7);
    out.clear();
    if (!aes.decrypt(cipher, out))
        throw lang::Exception(lang::Format("{0}: it does not decrypt", in.toString()));
}

lang::Ptr<io::ZipEntryInputStream> FileUtil::decompress(io::ByteArrayInputStream& in)
{
    io::ZipFileInputStream zip(in, io::ZipFileInputStream::FILE_FORMAT_7ZIP);
    lang::Ptr<io::ZipEntryInputStream> entry = zip.getEntryCount() < 1 ? nullptr : zip.getEntryStream(0);
    if (!entry)
        throw lang::Exception(lang::Format("the archive holds no file"));
    return entry;
}

lang::Ptr<io::ZipEntryInputStream> FileUtil::read(const std::string& path)
{
    io::BundleInputStream in(path);
    std::vector<unsigned char> plain;
    decrypt(in, plain);
    io::ByteArrayInputStream bytes(plain.data(), static_cast<int>(plain.size()));
    return decompress(bytes);
}

lang::Ptr<io::ZipEntryInputStream> FileUtil::loadFile(const char* path)
{
    try {
        return read(path ? path : "");
    } catch (const lang::Exception& e) {
        lang::log::log("", __FILE__, "loadFile", __LINE__, 1, "Unable to load file %s: %s", path ? path : "",
                       e.what());
        e.showExceptionDialog();
        return nullptr;
    }
}

namespace {

// Text of a saved table, refused as soon as it grows past FileUtil::MAX_SAVED_TEXT.
class SavedText : public io::ByteArrayOutputStream
{
public:
    SavedText(std::vector<uint8_t>* target, const char* function)
        : io::ByteArrayOutputStream(target), m_function(function)
    {
    }

    int write(const void* data, int size) override
    {
        requireSize(size);
        if (static_cast<size_t>(size) > FileUtil::MAX_SAVED_TEXT - this->size())
            tooLarge(m_function);
        return io::ByteArrayOutputStream::write(data, size);
    }

    [[noreturn]] static void tooLarge(const char* function)
    {
        throw lua::LuaException(lang::Format("{0}: the table's text would be too large, past {1} bytes (a subtable "
                                             "met along many paths is written along each); save less",
                                             function, std::to_string(FileUtil::MAX_SAVED_TEXT)));
    }

private:
    const char* m_function;
};

} // namespace

std::vector<unsigned char> FileUtil::savedText(lua::LuaTable& table, const char* function, const char* begins,
                                               const char* ends)
{
    if (table.minimumTextLength(MAX_SAVED_TEXT + 1) > MAX_SAVED_TEXT)
        SavedText::tooLarge(function);
    std::vector<unsigned char> text;
    SavedText out(&text, function);
    if (begins)
        lua::LuaTable::writeString(out, begins);
    table.write(out, 0, false);
    if (ends)
        lua::LuaTable::writeString(out, ends);
    return text;
}

FileUtil::NestedLoad::NestedLoad(lua_State* lua, const char* function) : m_lua(lua)
{
    if (t_loads >= MAX_NESTED_LOADS)
        throw lua::LuaException(
            lang::Format("{0}: files loaded inside each other more than {1} deep", function, MAX_NESTED_LOADS));
    lua::LuaTable::chargeRead(lua, LOAD_COST);
    ++t_loads;
}

FileUtil::NestedLoad::~NestedLoad()
{
    --t_loads;
}

void FileUtil::NestedLoad::charge(size_t bytes)
{
    lua::LuaTable::chargeRead(m_lua, 4 * bytes);
}
