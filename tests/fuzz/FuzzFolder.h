#pragma once

// A folder of the process under /tmp, gone at exit; those of processes that died
// without exiting (a finding ends in abort) go when the next one starts.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzzfolder {

inline std::string make(const std::string& prefix)
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator("/tmp", error)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix + "-", 0) != 0)
            continue;
        const long pid = std::strtol(name.c_str() + prefix.size() + 1, nullptr, 10);
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            fs::remove_all(e.path(), error);
    }
    static std::string folder;
    folder = "/tmp/" + prefix + "-" + std::to_string(getpid());
    fs::create_directories(folder);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return folder;
}

} // namespace fuzzfolder
