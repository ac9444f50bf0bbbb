// What the vyn-convert tests share: a temporary folder with file helpers, running a real
// process with given standard input and capturing its output, and the engine's own answer.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

#include "cli/ByteSink.h"
#include "cli/FileConversion.h"
#include "engine/ConversionOptions.h"
#include "support/TestFiles.h"

namespace clitest {

using testfiles::ReadFile;
using testfiles::TempFolder;
using testfiles::WriteFile;

struct ProcessResult {
    int exitCode = -1;   // when it exited
    int termSignal = 0;  // when a signal ended it
    std::string out;
    std::string err;
};

struct ProcessSetup {
    std::string input;                 // written to standard input, then closed
    std::string workingFolder;         // empty: the test's own
    long fileSizeLimit = -1;           // RLIMIT_FSIZE for the child (SIGXFSZ ignored), -1: none
    std::size_t closeOutputAfter = 0;  // >0: stop reading standard output after this many bytes
    uid_t user = 0;                    // >0: run as this user (and its own group), without root
    long processLimit = -1;            // RLIMIT_NPROC for the child, -1: none
    long openFilesLimit = -1;          // RLIMIT_NOFILE for the child, -1: none
    long stackLimit = -1;              // RLIMIT_STACK (bytes) for the child, -1: none
    bool closeStandardError = false;   // start the child with descriptor 2 closed
    int killAfterSeconds = 0;  // >0: a child still running then is killed (SIGKILL), so a hang
                               // fails its test instead of blocking the run
};

// Runs `program` with `arguments` and waits for it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessSetup& setup = {});

// The full path of a program found on PATH, or "" when there is none.
std::string FindProgram(const std::string& name);

// The engine's conversion of a whole text, as the window program would save it.
std::string Converted(const std::string& text, const engine::ConversionOptions& options);

engine::ConversionOptions Expand(int width = 8, bool strip = false);
engine::ConversionOptions Compress(int width = 8, bool truncate = false);

// The path with every link and `..` resolved, or "" when it does not exist.
std::string RealPath(const std::string& path);

// Makes the folders on `below` (a path from `top`) up to its last '/'.
void MakeFolders(const std::string& top, const std::string& below);

// Source-like text with tabs, runs of spaces, long and short lines, CR LF and lone CR.
std::string SampleText(std::size_t bytes, unsigned seed = 1);

// `piece` `times` over.
std::string Repeated(const std::string& piece, int times);

// An output that gathers what is written to it, and refuses the bytes that would take it past
// `refuseAfter`.
class StringSink : public cli::ByteSink {
  public:
    explicit StringSink(std::size_t refuseAfter = std::string::npos) : refuseAfter_(refuseAfter) {}
    bool Put(const unsigned char* data, std::size_t size) override {
        if (bytes.size() + size > refuseAfter_)
            return false;
        bytes.append(reinterpret_cast<const char*>(data), size);
        return true;
    }
    std::string bytes;

  private:
    std::size_t refuseAfter_;
};

// A file's task as a test of the shared paths sets it up: `threads` threads over chunks of
// `chunk` bytes, whatever the file's size, written to `output`.
cli::FileTask SharedTask(const std::string& path, const engine::TextOptions& options,
                         cli::ByteSink& output, unsigned threads, std::size_t chunk);

}  // namespace clitest
