// Full paths of names given relative to the current folder, as bytes: nothing is resolved or
// cleaned, so the name still names what it named (a ".." after a symlink included).
#include <unistd.h>
#include <climits>
#include <cstring>
#include <string>

#include "platform/FileApi.h"

namespace sys {

DWORD GetFullPathNameA(const char* name, DWORD bufferSize, char* buffer, char** filePart) {
    if (name == nullptr || *name == '\0')
        return 0;
    std::string full;
    if (name[0] == '/') {
        full = name;
    } else {
        char folder[PATH_MAX];
        if (::getcwd(folder, sizeof folder) == nullptr)
            return 0;
        full = folder;
        if (full.back() != '/')
            full += '/';
        full += name;
    }
    if (buffer == nullptr || full.size() + 1 > bufferSize)
        return static_cast<DWORD>(full.size() + 1);
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    if (filePart != nullptr) {
        char* slash = std::strrchr(buffer, '/');
        *filePart = slash[1] != '\0' ? slash + 1 : nullptr;
    }
    return static_cast<DWORD>(full.size());
}

}  // namespace sys
