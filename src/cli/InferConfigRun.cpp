// Each file is read once, by whichever worker takes it, into its own slot; the slots are then
// summed and reported in the walk's order, so threads change nothing but the time.
#include "cli/InferConfigRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/FileKinds.h"
#include "cli/FileWalk.h"
#include "cli/GuardedConversion.h"
#include "cli/InferConfig.h"
#include "cli/OrderedOutput.h"
#include "cli/Reporter.h"
#include "cli/RunConvert.h"
#include "threads/HelperThreads.h"

namespace cli {

namespace {

// A file's first 4 MiB hold tens of thousands of lines, far more than any of its ways needs; of a
// longer file the end is not read, and whether it ends with a line end is not judged.
constexpr std::size_t kSampleSize = 4u << 20;

struct Outcome {
    std::optional<TextFacts> facts;  // a text file, read
    std::string said;                // why it was passed over, for --verbose
    std::string error;               // "<name>: <reason>"
    bool notText = false;            // it holds a zero byte
};

// Why the other modes leave the file alone whatever their options: its git attributes, or, by
// default, a patch's data or test data by convention. Empty when they do not.
std::string LeftOut(const FoundFile& file, const CommandLine& line) {
    if (file.attributes) {
        const std::string why = LeftAloneByAttributes(*file.attributes, file.walked);
        if (!why.empty())
            return why;
    }
    return LeftOutByDefault(file, line);
}

Outcome Infer(const FoundFile& file, const CommandLine& line) {
    Outcome outcome;
    outcome.said = LeftOut(file, line);
    if (!outcome.said.empty())
        return outcome;
    int fd = -1;
    struct stat status = {};
    if (file.listed) {
        const OpenedFile opened = OpenListedFile(*file.listed);
        if (opened.changed) {
            outcome.said = std::string(kChangedSinceListed) + "; passed over";
            return outcome;
        }
        if (opened.fd < 0) {
            outcome.error = QuotedName(file.path) + ": " + std::strerror(opened.error);
            return outcome;
        }
        fd = opened.fd;
        status = opened.status;
    } else {
        // Named: through its links, as every mode opens a named file, but never waiting for a
        // FIFO's writer.
        fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0 || ::fstat(fd, &status) != 0) {
            outcome.error = QuotedName(file.path) + ": " + std::strerror(errno);
            if (fd >= 0)
                ::close(fd);
            return outcome;
        }
    }
    std::string text;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (S_ISDIR(status.st_mode)) {
        outcome.error = QuotedName(file.path) + ": " + std::strerror(EISDIR);
    } else if (!S_ISREG(status.st_mode)) {
        outcome.error = QuotedName(file.path) + ": Not a regular file";
    } else if (!ReadFileStart(fd, std::min<std::uint64_t>(size, kSampleSize), text)) {
        outcome.error = QuotedName(file.path) + ": " + std::strerror(errno);
    } else if (std::memchr(text.data(), 0, text.size())) {
        outcome.notText = true;
        outcome.said = "holds a zero byte; passed over";
    } else {
        outcome.facts = FactsOfText(text, size <= kSampleSize, file_kinds::IsMarkdown(file.path));
    }
    ::close(fd);
    return outcome;
}

// Reads every file into its own slot, with up to `jobs` threads (this one among them).
std::vector<Outcome> InferAll(const std::vector<FoundFile>& files, const CommandLine& line) {
    std::vector<Outcome> outcomes(files.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t index; (index = next.fetch_add(1)) < files.size();) {
            try {
                outcomes[index] = Infer(files[index], line);
            } catch (const std::bad_alloc&) {
                outcomes[index].error =
                    QuotedName(files[index].path) + ": " + std::strerror(ENOMEM);
            }
        }
    };
    const unsigned jobs = line.jobs ? line.jobs : CoreCount();
    // The files are shared by the threads there are, this one included.
    helperthreads::RunOnThreads(static_cast<unsigned>(std::min<std::size_t>(jobs, files.size())),
                                [&](unsigned, unsigned) { work(); });
    return outcomes;
}

}  // namespace

int RunInferConfig(const CommandLine& line) {
    FoundFiles found;
    if (!CollectCommandLineFiles(line, true, found))
        return kExitTrouble;
    // Named files answer to the project's attributes as those a walk finds do.
    if (!line.noIgnore)
        ReadAttributesOfNamedFiles(found.files);
    const std::vector<Outcome> outcomes = InferAll(found.files, line);

    std::string told;
    if (line.verbose) {
        for (const auto& passed : found.passedOver)
            told += FileSaidLine(passed.path, passed.reason) + "\n";
    }
    bool failed = !found.errors.empty();
    for (const auto& error : found.errors)
        told += ErrorLine(error) + "\n";
    std::vector<InferredFile> texts;
    std::size_t notText = 0;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const Outcome& outcome = outcomes[i];
        if (line.verbose && !outcome.said.empty())
            told += FileSaidLine(found.files[i].path, outcome.said) + "\n";
        if (!outcome.error.empty()) {
            failed = true;
            told += ErrorLine(outcome.error) + "\n";
        }
        notText += outcome.notText;
        if (outcome.facts)
            texts.push_back({found.files[i].path, *outcome.facts});
    }
    if (notText && !line.quiet)
        told += NotTextLine(notText, line.verbose) + "\n";
    if (std::all_of(texts.begin(), texts.end(),
                    [](const InferredFile& text) { return text.facts.empty; })) {
        // Said even with --quiet: a file with nothing but root = true must not pass unnoticed.
        told += ErrorLine("no text file to infer from; the .editorconfig holds only root = true") +
                "\n";
    }
    if (!told.empty())
        WriteWhole(STDERR_FILENO, told.data(), told.size());
    const std::string config = InferredEditorConfig(texts);
    const int written = WriteWhole(STDOUT_FILENO, config.data(), config.size());
    if (written != 0) {
        // A reader that went away (EPIPE) is not worth a message; a full disk is.
        if (written != EPIPE) {
            const std::string message = OutputFailedLine(written) + "\n";
            WriteWhole(STDERR_FILENO, message.data(), message.size());
        }
        return kExitTrouble;
    }
    return failed ? kExitTrouble : kExitSuccess;
}

}  // namespace cli
