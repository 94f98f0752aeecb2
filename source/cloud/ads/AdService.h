#pragma once

#include "cloud/FormData.h"
#include "cloud/Identity.h"
#include "net/HttpResponse.h"

#include <string>

namespace cirrel::ads {

// POSTs the form to the identity's "ads" service URL + path through the
// authenticated client (device token fallback). headerLine, when not empty, is
// added as one header line. Throws CloudServiceException unless the answer is 200.
net::HttpResponse postToAdService(Identity& identity, const std::string& path, const FormData& form,
                                  const std::string& headerLine = "");

// Whether the identity offers the "ads" service; when not, logs at ERROR with the
// tag and throws CloudServiceException -1.
void requireAdService(const Identity* identity, const char* tag);

} // namespace cirrel::ads
