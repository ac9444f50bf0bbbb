// Real files for tests: a fresh temporary folder removed with its content, and whole-file reads
// and writes that throw on failure. What the tests put in the files is theirs.
#pragma once

#include <string>
#include <vector>

namespace testfiles {

// A fresh folder, removed with everything in it when the object goes.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Names in the folder (without . and ..), sorted.
    std::vector<std::string> Names() const;

  private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

}  // namespace testfiles
