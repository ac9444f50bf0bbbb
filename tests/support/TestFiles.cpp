// Temporary folders and whole-file reads and writes for tests.
#include "support/TestFiles.h"

#include <stdlib.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testfiles {

TempFolder::TempFolder() {
    // mkdtemp replaces the trailing six X's in place and creates the folder, so the edited pattern
    // becomes the path; data() supplies the writable buffer it needs.
    std::string pattern = (std::filesystem::temp_directory_path() / "vyn-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // Removal errors go into this code instead of throwing from the destructor, so a folder that
    // cannot be fully removed is simply left behind.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // The listing comes in no fixed order, so it is sorted to give tests a stable one.
    std::sort(names.begin(), names.end());
    return names;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // One check covers both a failed open and a failed write, because a stream that failed to open
    // ignores the write and stays failed.
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    // Streaming the whole buffer copies every byte unchanged, so an empty file gives an empty
    // string.
    bytes << file.rdbuf();
    return bytes.str();
}

}  // namespace testfiles
