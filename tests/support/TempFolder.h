// CTempWorkingFolder - a fresh temporary folder made the working folder for
// the life of the object; the previous working folder is restored and the
// folder removed afterwards.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/PendingWrites.h"

namespace lorrow::test {

class CTempWorkingFolder {
public:
    CTempWorkingFolder() {
        previous_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "lorrow-test-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        path_ = made != nullptr ? made : pattern;
        std::filesystem::current_path(path_);
    }
    ~CTempWorkingFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    CTempWorkingFolder(const CTempWorkingFolder&) = delete;
    CTempWorkingFolder& operator=(const CTempWorkingFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string Ini() const { return (path_ / "Lorrow.ini").string(); }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// ReadFile / WriteFile - whole files as bytes. ReadFile first writes out
// what this process holds back (its log), as the program does before it
// waits on anyone else.
inline std::string ReadFile(const std::string& name) {
    FlushPendingWrites();
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace lorrow::test
