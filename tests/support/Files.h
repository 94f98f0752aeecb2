#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

std::vector<uint8_t> readBytes(const std::string& path);
std::string readText(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& data);
void writeText(const std::string& path, const std::string& text);
bool fileExists(const std::string& path);
// The names in a folder, sorted, without "." and ".."; none when it cannot be read.
std::vector<std::string> namesIn(const std::string& folder);

// Runs a shell command; returns its exit status. Its standard output goes to *out when given.
int runCommand(const std::string& command, std::string* out = nullptr);

// The project's source folder (set by CTest), for fixture scripts and assets.
std::string sourceDir();

} // namespace testsupport
