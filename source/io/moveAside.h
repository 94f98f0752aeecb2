#pragma once

#include <string>

namespace io {

// Copies of a damaged file kept: path + ending, then path + ending + ".2" and on up to
// this number.
constexpr int MAX_KEPT_ASIDE = 5;

struct KeptAside
{
    std::string name; // where the file went, or would have gone
    int error;        // errno of a rename that failed, else 0
};

// Moves a damaged file out of the way of the next write, so that what it may still
// hold is kept. Each takes the first free name, so that a later one does not replace
// an earlier one; once all are taken the newest takes the last. A file already gone
// is no failure.
KeptAside moveAside(const std::string& path, const std::string& ending);

} // namespace io
