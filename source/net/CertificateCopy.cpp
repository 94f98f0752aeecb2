#include "net/CertificateCopy.h"

#include "io/AppDataOutputStream.h"
#include "io/BundleInputStream.h"
#include "io/ByteArrayInputStream.h"
#include "io/PathName.h"

namespace net::detail {

CertificateCopy::CertificateCopy(const std::string& asset, const std::string& name)
    : m_asset(asset), m_name(name), m_filename(io::PathName(io::AppDataOutputStream::path(), name).toString())
{
}

void CertificateCopy::reset()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_loaded = false;
}

void CertificateCopy::prepare()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_loaded)
        return;
    m_loaded = true;
    // The same folder as at construction, unless a reset came between.
    m_filename = io::PathName(io::AppDataOutputStream::path(), m_name).toString();
    io::BundleInputStream in(m_asset);
    io::ByteArrayInputStream bytes(in);
    io::AppDataOutputStream out(m_name);
    const int size = bytes.available();
    if (size > 0)
        out.write(bytes.data(), size);
    // Throws where the destructor would only log a failed replace.
    out.close();
}

} // namespace net::detail
