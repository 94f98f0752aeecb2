/*
 * Adds the gzip Content-Encoding line to the headers of a wrapped body.
 */
#include "cloud/CompressGzip.h"

namespace cirrel {

std::set<std::string> CompressGzip::getHeaders() const
{
    std::set<std::string> headers = m_inner->getHeaders();
    headers.insert("Content-Encoding: gzip");
    return headers;
}

} // namespace cirrel
