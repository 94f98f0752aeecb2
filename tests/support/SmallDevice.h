#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Runs f on a thread of its own, in a mount namespace of its own, where folder is a
// tmpfs of the given size and number of files, holding copies of the folder's files:
// a device that really fills up, seen by nobody else. Returns why no such mount could
// be made here (it needs root), else the empty string once f has returned.
inline std::string onSmallDevice(const std::string& folder, const std::string& size, int files,
                                 const std::function<void()>& f)
{
    std::string failure;
    std::thread([&] {
        std::map<std::string, std::string> kept;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path(), std::ios::binary);
                std::ostringstream bytes;
                bytes << in.rdbuf();
                kept[entry.path().filename().string()] = bytes.str();
            }
        const std::string options = "size=" + size + ",nr_inodes=" + std::to_string(files) + ",mode=0700";
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            failure = std::strerror(errno);
            return;
        }
        for (const auto& [name, bytes] : kept)
            std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
        f();
    }).join();
    return failure;
}

// Makes empty files in folder until the device refuses one; their paths.
inline std::vector<std::string> takeEveryFile(const std::string& folder)
{
    std::vector<std::string> made;
    for (int i = 0;; ++i) {
        const std::string path = folder + "/filler." + std::to_string(i);
        std::ofstream out(path);
        if (!out)
            return made;
        made.push_back(path);
    }
}

} // namespace testsupport
