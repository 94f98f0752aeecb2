#pragma once

#include <mutex>
#include <string>

namespace net::detail {

// An asset of the bundle copied to the app-data folder once per process. Callers
// that arrive while the copy runs wait for it, so nobody sees a partial file.
// A copy that failed is not tried again.
class CertificateCopy
{
public:
    // asset: the bundle path; name: the file name under the app-data folder,
    // whose full path is fixed here.
    CertificateCopy(const std::string& asset, const std::string& name);
    CertificateCopy(const CertificateCopy&) = delete;
    CertificateCopy& operator=(const CertificateCopy&) = delete;

    // Makes the copy on the first call; the stream exceptions of a failed copy
    // pass out of that call only.
    void prepare();

    // The copy's full path.
    const std::string& filename() const { return m_filename; }

    // For tests that move the app-data folder: the next prepare copies again, into the
    // folder of that time. No request may run meanwhile.
    void reset();

private:
    const std::string m_asset;
    const std::string m_name;
    std::string m_filename;
    std::mutex m_lock;
    bool m_loaded = false;
};

// The copy every request of the process uses.
CertificateCopy& processCertificates();

} // namespace net::detail
