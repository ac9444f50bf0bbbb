// The converter apart from its windows: the loaded source and its converted output, the options
// of the last refresh, and the decisions of loading, converting and saving (what loads, when a
// buffer is written again, what a save asks and what it refuses). The window procedure reads the
// controls, calls the session and shows what it hands back; the session knows no window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/HeapText.h"
#include "engine/ConversionOptions.h"
#include "engine/TwoCoreConversion.h"
#include "platform/FileApi.h"
#include "platform/OurCalls.h"

class ConverterSession {
  public:
    // ---- Loading ----
    // The old source goes first; then only a regular file below 4 GiB - 1 bytes, read whole,
    // becomes the new source (with a zero byte after it). False when nothing was loaded: no
    // source is held then, and a save is refused until a load succeeds.
    bool Load(const char* path);
    bool HasSource() const { return static_cast<bool>(source_); }
    // The file's length plus the terminator; 0 while nothing is loaded.
    std::uint32_t SourceSize() const { return sourceSize_; }
    const unsigned char* SourceText() const { return source_.data(); }
    // The source up to its first zero byte (measured at load).
    sys::SharedText LendSource() const;

    // ---- Converting ----
    // Keeps `options`, then, when a source is loaded, converts it whole into the previous output
    // buffer (a new one when that does not fit, is far too large, or a box still holds a loan of
    // it) and returns true. Without a source the output goes and false comes back. When no
    // buffer can be had, no output is held.
    bool Refresh(const engine::ConversionOptions& options);
    const engine::ConversionOptions& Options() const { return options_; }
    const unsigned char* OutputText() const { return output_.data(); }  // zero-terminated
    sys::SharedText LendOutput() const;
    // Outputs written so far: a box that showed output number N shows the current one while
    // N == Conversions().
    std::uint64_t Conversions() const { return conversions_; }

    // ---- Saving ----
    enum class Question {
        Overwrite,             // the chosen file exists
        OverwriteChangedFile,  // it is the loaded file, and it changed on disk since the load
    };
    // What to ask before replacing the existing file `path`.
    Question QuestionBeforeReplacing(const char* path) const;
    // The loaded text ends at a zero byte of its file, not at the file's end: saving it over
    // that file would cut the file there.
    bool SourceCutAtZeroByte() const;
    // Writes the output to `path`, replacing the file atomically: over the loaded file's own name
    // only the file that was loaded is replaced. False, with the old file as it was, when the
    // write fails, and without writing when there is nothing to save in place of a text: a loaded
    // file whose output could not be made, or the file whose load failed.
    bool Save(const char* path);

    // The window goes: both texts are let go (boxes may still hold loans of them).
    void Close();

  private:
    bool SavesOverLoadedFile(const char* path) const;

    HeapText source_;
    std::uint32_t sourceSize_ = 0;
    std::string loadedPath_;  // the name of the last load, whether it succeeded or not
    bool lastLoadFailed_ = false;
    // The loaded file's device and inode, taken at load: a save over the loaded file's own name
    // replaces only that file, never one put in its place since.
    sys::FILE_IDENTITY sourceIdentity_{};
    // The source's length, tabs and parts, taken at load and kept while the source is loaded: it
    // never changes, so every refresh sizes its output without a scan.
    engine::SourceMeasure measure_{};
    bool measured_ = false;

    engine::ConversionOptions options_{};
    HeapText output_;
    std::size_t outputLength_ = 0;  // before its terminator
    std::uint8_t column_ = 0;       // the engine's column counter as it left it
    std::uint64_t conversions_ = 0;
};
