// One file's conversion. A regular file is mapped and first searched for a zero byte, so that a
// file that cannot be converted faithfully gets nothing written for it; then it is fed to the
// StreamConverter in chunks. Anything else (standard input, a pipe, a device) is read in chunks.
// --in-place opens the replacement only at the first difference, so an unchanged file is left
// untouched, and a failure at any point abandons the replacement.
#include "cli/FileConversion.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/ChangeDetector.h"
#include "cli/Interrupts.h"
#include "cli/SegmentedConversion.h"
#include "convert/StreamConverter.h"
#include "platform/posix/SafeReplace.h"

namespace {

constexpr std::size_t kChunk = 1u << 20;
constexpr const char* kShrank = "the file shrank while it was being read";

FileReport Failure(const std::string& name, const std::string& reason) {
    FileReport report;
    report.failed = true;
    report.error = name + ": " + reason;
    return report;
}

std::string ZeroByteReason(std::uint64_t offset, bool partlyWritten) {
    return "holds a zero byte at offset " + std::to_string(offset) +
           (partlyWritten ? "; output stops before it" : "; not converted");
}

void CountRead(const FileTask& task, std::size_t size) {
    if (task.bytesRead)
        task.bytesRead->fetch_add(size, std::memory_order_relaxed);
}

// Everything the mapped conversion touches lives here, in the caller's frame, so that a fault
// inside it (the file shrank) can cut it short without leaking the writer or the buffers.
struct MappedWork {
    const FileTask* task = nullptr;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::vector<unsigned char>* output = nullptr;
    safe::AtomicFileWriter* writer = nullptr;
    FileReport report;
};

// Hands a converted piece on; `convertedBefore` is how much was converted before it.
class MappedDispatch {
  public:
    explicit MappedDispatch(MappedWork& work) : work_(work) {}

    // False when the work should stop (done deciding, or failed).
    bool Take(const unsigned char* converted, std::size_t size) {
        const FileTask& task = *work_.task;
        bool keepGoing = true;
        if (task.mode == OutputMode::StandardOutput) {
            keepGoing = task.output->Put(converted, size);
            if (!keepGoing)
                work_.report.outputFailed = work_.report.failed = true;
        } else if (!replacing_) {
            if (!Differs(converted, size)) {
                convertedSoFar_ += size;
                return true;
            }
            if (task.mode == OutputMode::Check)
                return false;  // the answer is known
            keepGoing = StartReplacing() && Write(converted, size);
        } else {
            keepGoing = Write(converted, size);
        }
        convertedSoFar_ += size;
        return keepGoing;
    }

    // Called once after the last piece.
    void End() {
        const FileTask& task = *work_.task;
        if (task.mode == OutputMode::StandardOutput || work_.report.failed)
            return;
        // Every piece matched the file so far; a shorter result is still a change.
        if (!replacing_ && !differs_ && convertedSoFar_ != work_.size)
            differs_ = true;
        work_.report.changed = differs_;
        if (task.mode != OutputMode::InPlace || !differs_)
            return;
        if (!replacing_ && !StartReplacing())
            return;
        if (safe::WriteError error = work_.writer->Commit())
            Fail(error);
    }

  private:
    bool Differs(const unsigned char* converted, std::size_t size) {
        differs_ = convertedSoFar_ + size > work_.size ||
                   std::memcmp(work_.data + convertedSoFar_, converted, size) != 0;
        return differs_;
    }

    // The bytes converted so far equal the file's first bytes: they are written from the map.
    bool StartReplacing() {
        replacing_ = true;
        if (safe::WriteError error = work_.writer->Open(work_.task->name))
            return Fail(error);
        return Write(work_.data, convertedSoFar_);
    }

    bool Write(const unsigned char* data, std::size_t size) {
        if (safe::WriteError error = work_.writer->Write(data, size))
            return Fail(error);
        return true;
    }

    bool Fail(const safe::WriteError& error) {
        work_.writer->Abandon();
        work_.report = Failure(work_.task->name, error.reason);
        return false;
    }

    MappedWork& work_;
    std::size_t convertedSoFar_ = 0;
    bool replacing_ = false;
    bool differs_ = false;
};

void ConvertMapped(void* context) {
    MappedWork& work = *static_cast<MappedWork*>(context);
    const FileTask& task = *work.task;
    if (const void* zero = std::memchr(work.data, 0, work.size)) {
        const auto offset = static_cast<const unsigned char*>(zero) - work.data;
        work.report = Failure(task.name, ZeroByteReason(offset, false));
        return;
    }
    MappedDispatch dispatch(work);
    if (task.threads > 1 && work.size >= 2 * kSegmentSize) {
        struct Taker : SegmentTaker {
            Taker(MappedDispatch& dispatch, const FileTask& task)
                : dispatch(dispatch), task(task) {}
            bool Take(const unsigned char* converted, std::size_t size) override {
                CountRead(task, size);  // close enough for a progress line
                return dispatch.Take(converted, size);
            }
            MappedDispatch& dispatch;
            const FileTask& task;
        } taker(dispatch, task);
        const auto result =
            ConvertSegmented(work.data, work.size, task.options, task.threads, taker);
        if (result == SegmentedResult::Faulted) {
            work.writer->Abandon();
            work.report = Failure(task.name, kShrank);
        } else if (!work.report.failed) {
            dispatch.End();  // all converted, or Check found a difference
        }
        return;
    }
    StreamConverter converter(task.options);
    unsigned char* out = work.output->data();
    for (std::size_t at = 0; at < work.size;) {
        const std::size_t length = std::min(kChunk, work.size - at);
        const std::size_t converted = converter.Feed(work.data + at, length, out);
        at += length;
        CountRead(task, length);
        if (!dispatch.Take(out, converted)) {
            if (!work.report.failed)
                dispatch.End();  // Check: a difference was found
            return;
        }
    }
    if (!dispatch.Take(out, converter.Finish(out))) {
        if (!work.report.failed)
            dispatch.End();
        return;
    }
    dispatch.End();
}

// `start` is where reading begins: 0 for a named file, the current offset for standard input
// redirected from a file (a caller may have read part of it already).
FileReport ConvertRegularFile(const FileTask& task, int fd, std::size_t fileSize,
                              std::size_t start) {
    MappedWork work;
    work.task = &task;
    work.size = fileSize > start ? fileSize - start : 0;
    void* map = nullptr;
    if (work.size > 0) {
        // Pre-faulting saves a fault per page; past a size where it would pin too much at once,
        // the pages come as they are read.
        const int populate = fileSize <= (256u << 20) ? MAP_POPULATE : 0;
        map = ::mmap(nullptr, fileSize, PROT_READ, MAP_PRIVATE | populate, fd, 0);
        if (map == MAP_FAILED)
            return Failure(task.name, std::strerror(errno));
        ::madvise(map, fileSize, MADV_SEQUENTIAL);
        work.data = static_cast<const unsigned char*>(map) + start;
    } else {
        static const unsigned char kNothing = 0;
        work.data = &kNothing;
    }
    StreamConverter sizing(task.options);
    std::vector<unsigned char> output(std::max(sizing.MaxFeedOutput(std::min(kChunk, work.size)),
                                               StreamConverter::MaxFinishOutput()));
    safe::AtomicFileWriter writer;
    work.output = &output;
    work.writer = &writer;
    if (!RunGuardingMappedReads(ConvertMapped, &work)) {
        writer.Abandon();
        work.report = Failure(task.name, kShrank);
    }
    if (map)
        ::munmap(map, fileSize);
    return work.report;
}

// Reads up to `size` bytes, retrying interruptions; returns the count (0 at the end) or -1.
ssize_t ReadSome(int fd, unsigned char* data, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, data, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// A non-seekable input. For standard output, up to kStreamHoldLimit bytes are held before the
// first byte is written, so a zero byte in any ordinary input refuses it whole; a longer input
// streams and stops at a zero byte, with an error. For Check, the input is matched as it comes.
class StreamedInput {
  public:
    StreamedInput(const FileTask& task, int fd)
        : task_(task),
          fd_(fd),
          converter_(task.options),
          output_(converter_.MaxFeedOutput(kChunk)) {}

    FileReport Run() {
        std::vector<unsigned char> held;
        bool ended = false;
        if (task_.mode == OutputMode::StandardOutput) {
            // Held until the limit: a zero byte anywhere in it refuses the whole input.
            while (!ended && held.size() < kStreamHoldLimit) {
                const std::size_t before = held.size();
                held.resize(before + kChunk);
                const ssize_t got = ReadSome(fd_, held.data() + before, kChunk);
                if (got < 0)
                    return Failure(task_.name, std::strerror(errno));
                held.resize(before + static_cast<std::size_t>(got));
                ended = got == 0;
                CountRead(task_, static_cast<std::size_t>(got));
                if (const void* zero = std::memchr(held.data() + before, 0, held.size() - before)) {
                    const auto offset = static_cast<const unsigned char*>(zero) - held.data();
                    return Failure(task_.name, ZeroByteReason(offset, false));
                }
            }
            if (!Convert(held.data(), held.size()))
                return report_;
            consumed_ = held.size();
            std::vector<unsigned char>().swap(held);
        }
        std::vector<unsigned char> chunk(ended ? 0 : kChunk);
        while (!ended) {
            const ssize_t got = ReadSome(fd_, chunk.data(), kChunk);
            if (got < 0)
                return Failure(task_.name, std::strerror(errno));
            ended = got == 0;
            CountRead(task_, static_cast<std::size_t>(got));
            std::size_t length = static_cast<std::size_t>(got);
            const void* zero = std::memchr(chunk.data(), 0, length);
            if (zero)
                length = static_cast<const unsigned char*>(zero) - chunk.data();
            if (!Convert(chunk.data(), length))
                return report_;
            consumed_ += length;
            if (zero) {
                // Standard output already holds the text before the zero byte: end it as the
                // conversion of exactly that text, and say that the rest was not converted.
                if (task_.mode == OutputMode::StandardOutput)
                    Finish();
                return Failure(task_.name, ZeroByteReason(consumed_, true));
            }
        }
        Finish();
        return report_;
    }

  private:
    bool Convert(const unsigned char* data, std::size_t size) {
        if (task_.mode == OutputMode::Check) {
            if (detector_.changed())
                return true;  // only the search for a zero byte goes on
            detector_.Input(data, size);
        }
        for (std::size_t at = 0; at < size;) {
            const std::size_t length = std::min(kChunk, size - at);
            if (!Emit(converter_.Feed(data + at, length, output_.data())))
                return false;
            at += length;
        }
        return true;
    }

    void Finish() {
        if (task_.mode == OutputMode::Check && detector_.changed()) {
            report_.changed = true;
            return;
        }
        if (!Emit(converter_.Finish(output_.data())))
            return;
        if (task_.mode == OutputMode::Check)
            report_.changed = detector_.Finish();
    }

    bool Emit(std::size_t size) {
        if (task_.mode == OutputMode::Check) {
            detector_.Output(output_.data(), size);
            return true;
        }
        if (task_.output->Put(output_.data(), size))
            return true;
        report_.failed = report_.outputFailed = true;
        return false;
    }

    const FileTask& task_;
    int fd_;
    StreamConverter converter_;
    std::vector<unsigned char> output_;
    ChangeDetector detector_;
    std::uint64_t consumed_ = 0;
    FileReport report_;
};

}  // namespace

FileReport ConvertFile(const FileTask& task) {
    const bool standardInput = task.name == "-";
    int fd = 0;
    if (!standardInput) {
        // --in-place must not wait for a writer on a FIFO that it is going to refuse anyway.
        const int flags =
            O_RDONLY | O_CLOEXEC | O_NOCTTY | (task.mode == OutputMode::InPlace ? O_NONBLOCK : 0);
        fd = ::open(task.name.c_str(), flags);
        if (fd < 0)
            return Failure(task.name, std::strerror(errno));
    }
    FileReport report;
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        report = Failure(task.name, std::strerror(errno));
    } else if (S_ISDIR(status.st_mode)) {
        report = Failure(task.name, std::strerror(EISDIR));
    } else if (S_ISREG(status.st_mode)) {
        const auto size = static_cast<std::size_t>(status.st_size);
        off_t start = standardInput ? ::lseek(fd, 0, SEEK_CUR) : 0;
        if (start < 0)
            start = 0;
        report = ConvertRegularFile(task, fd, size, static_cast<std::size_t>(start));
        if (standardInput)
            ::lseek(fd, 0, SEEK_END);  // consumed, as a read to the end would
    } else if (task.mode == OutputMode::InPlace) {
        report = Failure(task.name, "Not a regular file");
    } else {
        report = StreamedInput(task, fd).Run();
    }
    if (!standardInput)
        ::close(fd);
    return report;
}
