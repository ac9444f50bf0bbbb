// The converter's decisions on its own: reading a source whole, converting it into a buffer that
// is written again only while no box holds it, and saving the output without losing the file it
// replaces. Every file call goes through the system layer; nothing here touches a window.
#include "app/ConverterSession.h"

#include <cstring>
#include <limits>

using engine::ConversionOptions;
using engine::ConvertMeasured;
using engine::MeasuredSizeBound;
using engine::MeasureSource;

namespace {

// The buffer holds the file and a terminator in a 32-bit size.
constexpr sys::DWORD kLargestLoadableSize = 0xFFFFFFFEu;
// One write call takes at most a 32-bit count; larger texts go in pieces of this size.
constexpr std::uint64_t kLargestWrite = 0x40000000u;

// Reads the open file whole into a new buffer with a zero byte after it; an empty HeapText when
// it is not a regular file, is too large, cannot be had in memory, or does not read whole.
HeapText ReadWholeFile(sys::HANDLE file) {
    if (sys::GetFileType(file) != sys::FILE_TYPE_DISK)
        return {};
    sys::DWORD high = 0;
    const sys::DWORD low = sys::GetFileSize(file, &high);
    if (high != 0 || low > kLargestLoadableSize)
        return {};
    HeapText text = HeapText::Allocate(low + 1);
    if (!text)
        return {};
    // Asking for the size found, not one more, keeps the terminator even if the file grew since.
    sys::DWORD read = 0;
    if (!sys::ReadFile(file, text.data(), low, &read, nullptr) || read != low)
        return {};
    return text;
}

// The old buffer when it fits the text, is not much too big and no box holds a loan of it; else
// a new one (the old one goes). Its bytes past what the engine writes are not cleared.
HeapText OutputBuffer(HeapText old, std::size_t size) {
    if (old && old.room() >= size && old.room() / 4 <= size && !old.IsLent())
        return old;
    old = HeapText();
    return HeapText::Allocate(size);
}

}  // namespace

bool ConverterSession::Load(const char* path) {
    source_ = HeapText();
    sourceSize_ = 0;
    measured_ = false;
    sourceIdentity_ = {};
    loadedPath_ = path;

    const sys::HANDLE file =
        sys::CreateFileA(path, sys::GENERIC_READ, sys::FILE_SHARE_READ, nullptr, sys::OPEN_EXISTING,
                         sys::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != sys::INVALID_HANDLE_VALUE) {
        source_ = ReadWholeFile(file);
        if (source_)
            sys::GetFileIdentity(file, &sourceIdentity_);
        sys::CloseHandle(file);
    }
    sourceSize_ = static_cast<std::uint32_t>(source_.room());
    lastLoadFailed_ = !source_;
    if (source_) {
        measure_ = MeasureSource(source_.data(), sourceSize_ - 1);
        measured_ = true;
    }
    return !lastLoadFailed_;
}

sys::SharedText ConverterSession::LendSource() const {
    sys::SharedText text = source_.Lend();
    if (source_ && measured_)
        text.length = static_cast<std::size_t>(measure_.length);
    return text;
}

sys::SharedText ConverterSession::LendOutput() const {
    sys::SharedText text = output_.Lend();
    if (output_)
        text.length = outputLength_;
    return text;
}

bool ConverterSession::Refresh(const ConversionOptions& options) {
    options_ = options;
    HeapText old = std::move(output_);
    if (!source_)
        return false;  // nothing to convert: the last output goes too

    // Sized for the worst case of this very text (every tab at full width), so that a text dense
    // in tabs converts whole at any width. The text is measured once, at its first refresh.
    if (!measured_) {
        measure_ = MeasureSource(source_.data(), sourceSize_ - 1);
        measured_ = true;
    }
    const std::uint64_t bound = MeasuredSizeBound(options_, measure_);
    if (bound <= std::numeric_limits<std::size_t>::max())
        output_ = OutputBuffer(std::move(old), static_cast<std::size_t>(bound));
    if (output_) {
        // A large text on both cores; the byte after the text is zero, whatever the buffer held.
        outputLength_ =
            ConvertMeasured(options_, source_.data(), measure_, output_.data(), column_);
        ++conversions_;
    }
    return true;
}

ConverterSession::Question ConverterSession::QuestionBeforeReplacing(const char* path) const {
    if (!SavesOverLoadedFile(path) || !sourceIdentity_.known)
        return Question::Overwrite;
    // Written to since it was loaded (its size or times moved on, or another file took its
    // name): the converted text does not hold what was added meanwhile.
    sys::FILE_IDENTITY now;
    const bool unchanged =
        sys::GetFileIdentityByNameA(path, &now) && sys::SameFileUnchanged(sourceIdentity_, now);
    return unchanged ? Question::Overwrite : Question::OverwriteChangedFile;
}

bool ConverterSession::SourceCutAtZeroByte() const {
    return source_ && sourceSize_ > 1 && std::memchr(source_.data(), 0, sourceSize_ - 1) != nullptr;
}

bool ConverterSession::SavesOverLoadedFile(const char* path) const {
    return source_ && loadedPath_ == path;
}

bool ConverterSession::Save(const char* path) {
    // A text that is loaded but has no output would be saved as an empty file: refuse instead.
    // So would the file whose load failed, whose name the save dialog proposes.
    if ((source_ && !output_) || lastLoadFailed_)
        return false;
    const sys::HANDLE file =
        SavesOverLoadedFile(path)
            ? sys::CreateFileReplacingA(path, sourceIdentity_)
            : sys::CreateFileA(path, sys::GENERIC_WRITE, sys::FILE_SHARE_WRITE, nullptr,
                               sys::CREATE_ALWAYS, sys::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == sys::INVALID_HANDLE_VALUE)
        return false;
    // The length in 64 bits: an output can pass 2 GiB.
    const std::uint64_t length =
        output_ ? std::strlen(reinterpret_cast<const char*>(output_.data())) : 0;
    bool written = true;
    std::uint64_t done = 0;
    while (written && done < length) {
        const auto piece =
            static_cast<sys::DWORD>(length - done < kLargestWrite ? length - done : kLargestWrite);
        sys::DWORD wrote = 0;
        written = sys::WriteFile(file, output_.data() + done, piece, &wrote, nullptr) != 0;
        done += piece;
    }
    // Closing puts the new file in place, or, after a failed write, leaves the old one.
    const bool closed = sys::CloseHandle(file) != 0;
    return written && closed;
}

void ConverterSession::Close() {
    source_ = HeapText();
    sourceSize_ = 0;
    measured_ = false;
    output_ = HeapText();
}
