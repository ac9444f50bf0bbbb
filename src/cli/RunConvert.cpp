// The batch: a few worker threads take the files in order and convert each one; every file then
// takes its turn on the shared output, so bytes, names and messages come in the files' order
// whatever finished first. --in-place over several files lets each worker's replacements wait,
// written whole, and makes them durable together (safe::CommitBatch): one flush of the file
// system instead of two per file; a worker reports its files only once it has committed them
// all, so it never waits for the turn of a file it holds itself. A progress line appears on a
// terminal when a batch runs long.
#include "cli/RunConvert.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Completion.h"
#include "cli/EditorConfig.h"
#include "cli/FileConversion.h"
#include "cli/FileKinds.h"
#include "cli/FileWalk.h"
#include "cli/GitAttributes.h"
#include "cli/IndentUnit.h"
#include "cli/InferConfigRun.h"
#include "cli/OrderedOutput.h"
#include "cli/Reporter.h"
#include "posix/BackgroundCloser.h"
#include "posix/SafeReplace.h"
#include "threads/HelperThreads.h"

namespace cli {

using engine::SpacesToTabs;
using engine::TextOptions;

namespace {

constexpr std::size_t kHeldOutputPerFile = 8u << 20;

// --in-place: a worker's replacements that wait to be made durable together, at most this many
// files and bytes; the files it has converted and not yet reported (most of them unchanged) are
// bounded too.
constexpr std::size_t kCommitFiles = 64;
constexpr std::size_t kCommitBytes = 64u << 20;
constexpr std::size_t kUnreportedFiles = 4096;
// --in-place: the threads that close replaced files, whose inodes are freed then (on a file system
// mounted with discard, each such close waits for the disk).
constexpr unsigned kOldFileClosers = 4;

// How many replacements each of `workers` may let wait: each holds up to four descriptors (the
// temporary file, the file read, its folder and that folder's flush), and all of them together
// keep to a quarter of the descriptor limit and well within the names a signal handler removes.
// Fewer than two would save nothing: 0, each file committed on its own.
std::size_t CommitFilesPerWorker(std::size_t workers) {
    struct rlimit limit = {};
    std::size_t descriptors = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0)
        descriptors = limit.rlim_cur == RLIM_INFINITY ? std::size_t{1} << 20
                                                      : static_cast<std::size_t>(limit.rlim_cur);
    const std::size_t all = std::min<std::size_t>(descriptors / 4 / 4, 512);
    const std::size_t each = std::min(kCommitFiles, all / std::max<std::size_t>(workers, 1));
    return each < 2 ? 0 : each;
}

// --in-place: a file named again (the same name twice, or a link to it) is converted only the
// first time; converting it twice at once could only fail or convert twice. Two names are the
// same when they are the same entry of the same folder. Another hard link of the file is
// another entry: it still names the old file after the first name is replaced, so it is
// converted on its own.
std::vector<bool> RepeatedFiles(const CommandLine& line, const std::vector<FoundFile>& files) {
    std::vector<bool> repeated(files.size(), false);
    if (line.mode != OutputMode::InPlace)
        return repeated;
    std::set<std::tuple<dev_t, ino_t, std::string>> seen;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::tuple<dev_t, ino_t, std::string> entry;
        if (const ListedFile* listed = files[i].listed.get()) {
            const auto slash = listed->below.rfind('/');
            entry = {listed->folderDevice, listed->folderInode,
                     slash == std::string::npos ? listed->below : listed->below.substr(slash + 1)};
        } else {
            // Named: through its links, as the replacement goes.
            char* real = ::realpath(files[i].path.c_str(), nullptr);
            if (!real)
                continue;
            const std::string path = real;
            std::free(real);
            const auto slash = path.rfind('/');
            struct stat folder;
            if (::stat(slash == 0 ? "/" : path.substr(0, slash).c_str(), &folder) != 0)
                continue;
            entry = {folder.st_dev, folder.st_ino, path.substr(slash + 1)};
        }
        repeated[i] = !seen.insert(std::move(entry)).second;
    }
    return repeated;
}

const GitAttributes& AttributesOf(const FoundFile& file) {
    static const GitAttributes kNone;
    return file.attributes ? *file.attributes : kNone;
}

// The folder a path lies in ("." for a bare name).
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// `path` below the work tree's `top` (which ends with '/'), through the real path of its folder;
// nothing when it lies elsewhere.
std::optional<std::string> BelowTop(const std::string& path, const std::string& top) {
    char* real = ::realpath(FolderOf(path).c_str(), nullptr);
    if (!real)
        return std::nullopt;
    std::string full = std::string(real) + "/";
    std::free(real);
    const std::size_t slash = path.rfind('/');
    full += slash == std::string::npos ? path : path.substr(slash + 1);
    if (full.compare(0, top.size(), top) != 0)
        return std::nullopt;
    return full.substr(top.size());
}

class Batch {
  public:
    Batch(const CommandLine& line, const std::vector<FoundFile>& files,
          const ChangesSince* changes = nullptr)
        : line_(line),
          files_(files),
          changes_(changes),
          output_(STDOUT_FILENO, kHeldOutputPerFile),
          console_(STDERR_FILENO),
          changed_(files.size()),
          passedOver_(files.size()),
          repeated_(RepeatedFiles(line, files)) {}

    int Run() {
        const unsigned jobs = line_.jobs ? line_.jobs : CoreCount();
        const auto workers = std::min<std::size_t>(jobs, files_.size());
        // No more workers than files: each file is converted whole by one worker. A lone worker
        // may share a large file's conversion among the cores; several already use them.
        if (workers == 1)
            splitThreads_ = std::min(jobs, CoreCount());
        // One file named alone is committed as it always was.
        if (line_.mode == OutputMode::InPlace && files_.size() > 1)
            commitFiles_ = CommitFilesPerWorker(workers);
        // The replaced files waiting to be closed count against the same budget as the batches.
        if (commitFiles_)
            oldFileCloser_.emplace(kOldFileClosers, commitFiles_ * workers);
        // A format that writes one document for the run opens it before the first file's rows.
        const std::string opening = lists_ ? ReportOpening(line_.format) : std::string();
        if (!opening.empty())
            output_.Write(opening.data(), opening.size());
        output_.SetItemSeparator(lists_ ? ItemSeparator(line_.format) : 0);
        // Without a thread for it the progress line is not shown.
        std::jthread progress;
        if (!line_.quiet && ProgressLineFits(STDOUT_FILENO, STDERR_FILENO))
            progress = helperthreads::StartOrNone([this] { ShowProgressWhileRunning(); });

        // The files are shared by the threads there are, this one included.
        helperthreads::RunOnThreads(static_cast<unsigned>(workers),
                                    [this](unsigned, unsigned) { Work(); });
        oldFileCloser_.reset();  // waits for the last replaced files to be closed

        {
            std::lock_guard lock(doneMutex_);
            done_ = true;
        }
        doneChanged_.notify_all();
        if (progress.joinable())
            progress.join();
        console_.ClearProgress();
        // Ended once, whatever became of the files, unless the output has failed.
        output_.SetItemSeparator(0);
        if (!opening.empty()) {
            const std::string closing = ReportClosing(line_.format);
            output_.Write(closing.data(), closing.size());
        }

        if (output_.failed()) {
            // A reader that went away (EPIPE) is not worth a message; a full disk is.
            if (output_.failure() != EPIPE) {
                console_.PrintLine(OutputFailedLine(output_.failure()));
            }
            return kExitTrouble;
        }
        const bool reports = line_.mode == OutputMode::Check || line_.mode == OutputMode::Diff;
        if (leftAlone_ && leftAlone_.load() == files_.size()) {
            // Said even with --quiet: a check that looked at nothing must not pass as clean, as
            // in a repository that has no .editorconfig at all.
            console_.PrintLine(NoRulesAnywhereLine(files_.size()));
        } else if (leftAlone_ && !line_.quiet) {
            // Said even when nothing else is: a project without an .editorconfig that matches
            // its files would otherwise look clean.
            console_.PrintLine(LeftAloneLine(leftAlone_.load(), files_.size(), line_.verbose));
        }
        if (notText_ && !line_.quiet) {
            console_.PrintLine(NotTextLine(notText_.load(), line_.verbose));
        }
        if (changedSinceListed_ && !line_.quiet) {
            const auto count = changedSinceListed_.load();
            console_.PrintLine("vyn-convert: passed over " + std::to_string(count) +
                               (count == 1 ? " file that" : " files that") + " changed since " +
                               (count == 1 ? "it was" : "they were") + " listed" +
                               (line_.verbose ? "" : " (--verbose names them)"));
        }
        if (reports && anyChanged_ && !line_.quiet) {
            // A folder's files are changed by naming the folder again, not each file.
            // Files passed over as not text are not counted among those looked at.
            CommandLine summed = line_;
            summed.files.clear();
            std::vector<FileChange> changed;
            for (std::size_t i = 0; i < files_.size(); ++i) {
                if (passedOver_[i])
                    continue;
                summed.files.push_back(files_[i].root.empty() ? files_[i].path : files_[i].root);
                changed.push_back(changed_[i]);
            }
            console_.PrintLine(FixSummary(summed, changed, changedLines_.load()));
        }
        if (unfixableFiles_ && !line_.quiet)
            console_.PrintLine(UnfixableLine(unfixableFiles_.load(), unfixableLines_.load()));
        if (anyFailed_)
            return kExitTrouble;
        if (reports && (anyChanged_ || unfixableFiles_))
            return kExitWouldChange;
        return kExitSuccess;
    }

  private:
    // A file converted and not yet reported.
    struct Converted {
        std::size_t index = 0;
        FileReport report;
        std::string said;
    };

    void Work() {
        if (!commitFiles_) {
            for (;;) {
                const std::size_t index = next_.fetch_add(1);
                if (index >= files_.size())
                    return;
                OrderedSink sink(output_, index);
                Finish(Convert(index, sink, nullptr), sink);
            }
        }
        safe::CommitBatch batch(oldFileCloser_ ? &*oldFileCloser_ : nullptr);
        std::vector<Converted> unreported;
        for (;;) {
            const std::size_t index = next_.fetch_add(1);
            if (index >= files_.size())
                break;
            OrderedSink unused(output_, index);  // --in-place writes nothing to the output
            unreported.push_back(Convert(index, unused, &batch));
            if (batch.size() >= commitFiles_ || batch.bytes() >= kCommitBytes ||
                unreported.size() >= kUnreportedFiles) {
                CommitAndReport(batch, unreported);
            }
        }
        CommitAndReport(batch, unreported);
    }

    // The waiting replacements committed together, then every file reported in order.
    void CommitAndReport(safe::CommitBatch& batch, std::vector<Converted>& unreported) {
        const std::size_t waiting = batch.size();
        std::vector<safe::WriteError> results;
        try {
            results = batch.Commit();
        } catch (const std::bad_alloc&) {
            // Every waiting file is said to have failed: none is reported as written unless it
            // is known to be. Each holds its old or its new text, as after any failure.
            results.assign(waiting, safe::WriteError{ENOMEM, std::strerror(ENOMEM)});
        }
        for (Converted& file : unreported) {
            if (file.report.awaitingCommit) {
                file.report = AfterCommit(files_[file.index].path, std::move(file.report),
                                          results[file.report.commitPlace]);
            }
            OrderedSink sink(output_, file.index);
            Finish(std::move(file), sink);
        }
        unreported.clear();
    }

    // The options for one file: the command line's, or its project's .editorconfig settings;
    // `said` gets what --verbose tells of the file.
    std::optional<FileTask> TaskFor(const FoundFile& file, std::string& said, FileReport& report) {
        FileTask task;
        task.name = file.path;
        task.listed = file.listed.get();
        task.options = TextOptionsOf(line_);
        const std::string byAttributes = LeftAloneByAttributes(AttributesOf(file), file.walked);
        if (!byAttributes.empty()) {
            said = byAttributes;
            return std::nullopt;
        }
        if (changes_) {
            const std::optional<std::string> below = BelowTop(file.path, changes_->top);
            if (!below) {
                report.failed = true;
                report.error = QuotedName(file.path) + ": not in the git work tree " +
                               QuotedName(changes_->top) + " that --changed-since looks at";
                return std::nullopt;
            }
            const auto changed = changes_->files.find(*below);
            if (changed == changes_->files.end()) {
                said = "not changed since " + line_.changedSince + "; left alone";
                return std::nullopt;
            }
            task.changedLines = &changed->second;
        }
        RuleSources sources;
        sources.directionGiven = line_.given.direction;
        sources.widthGiven = line_.given.width;
        sources.trimGiven = line_.given.trim;
        sources.eolGiven = line_.given.eol;
        said = LeftOutByDefault(file, line_);
        if (!said.empty())
            return std::nullopt;
        if (line_.editorConfig && file.path != "-") {
            const ResolvedSettings settings = resolver_.Resolve(file.path);
            if (!settings.error.empty()) {
                report.failed = true;
                report.error = QuotedName(file.path) + ": " + settings.error;
                return std::nullopt;
            }
            FileRules rules = RulesFor(settings, line_);
            if (rules.leaveAlone) {
                said = "no .editorconfig section matches; left alone";
                leftAlone_.fetch_add(1);
                return std::nullopt;
            }
            if (!rules.notText.empty()) {
                said = rules.notText;
                return std::nullopt;
            }
            if (!rules.problem.empty()) {
                report.failed = true;
                report.error = QuotedName(file.path) + ": " + rules.problem;
                return std::nullopt;
            }
            if (rules.options.keepIndentation)
                said = "no indent_style in .editorconfig; indentation left as it is";
            task.inferWidth = rules.inferWidth;
            task.options = rules.options;
            task.notes = rules.notes;
            if (line_.mode == OutputMode::Check || line_.mode == OutputMode::Diff)
                task.unfixable = rules.unfixable;
            sources.indentFromEditorConfig = !rules.notes.indent.empty();
            sources.widthFromEditorConfig = rules.widthSet;
            sources.trimFromEditorConfig = !rules.notes.trailing.empty();
            sources.eolFromEditorConfig = !rules.notes.eol.empty();
        }
        const AppliedAttributes applied =
            ApplyGitAttributes(AttributesOf(file), sources, task.options);
        if (!applied.said.empty())
            said = said.empty() ? applied.said : said + "; " + applied.said;
        if (applied.width)
            task.inferWidth = false;
        if (file_kinds::IsMarkdown(file.path))
            task.options.hygiene.keepHardLineBreaks = true;
        // A make file is known by its first line too, which is read from the open file.
        task.keepIndentationWhereTabsMatter = !line_.noDefaultExcludes && file.path != "-";
        return task;
    }

    // Converts one file; with a batch its replacement may be left waiting there.
    Converted Convert(std::size_t index, OrderedSink& sink, safe::CommitBatch* batch) {
        const FoundFile& file = files_[index];
        const std::string& name = file.path;
        if (lists_)
            sink.Frame(FileOpening(line_.format, name), FileClosing(line_.format));
        FileReport report;
        std::string said;
        if (!output_.failed() && !repeated_[index]) {
            try {
                if (std::optional<FileTask> task = TaskFor(file, said, report)) {
                    task->mode = line_.mode;
                    task->format = line_.format;
                    task->listChanges = !line_.quiet;
                    task->output = &sink;
                    task->bytesRead = &bytesRead_;
                    task->walked = file.walked;
                    task->split.threads = splitThreads_;
                    task->allowOwnerChange = line_.allowOwnerChange;
                    task->batch = batch;
                    report = ConvertFile(*task);
                }
            } catch (const std::bad_alloc&) {
                report.failed = true;
                report.error = QuotedName(name) + ": " + std::strerror(ENOMEM);
            }
        }
        return {index, std::move(report), std::move(said)};
    }

    // Tells what became of a converted file, in its turn.
    void Finish(Converted converted, OrderedSink& sink) {
        const std::size_t index = converted.index;
        const std::string& name = files_[index].path;
        const FoundFile& file = files_[index];
        FileReport& report = converted.report;
        std::string& said = converted.said;
        if (!report.passedOver.empty()) {
            // Not read: nothing of it is counted among the files looked at.
            said = report.passedOver + "; passed over";
            changedSinceListed_.fetch_add(1);
            passedOver_[index] = true;
        }
        if (!report.note.empty())
            said = said.empty() ? report.note : said + "; " + report.note;
        if (report.failed && report.zeroByte && file.walked) {
            report = FileReport();
            said = "holds a zero byte; passed over";
            notText_.fetch_add(1);
            passedOver_[index] = true;
        }
        const bool saysWhat = line_.verbose && !said.empty();
        const bool saysError = report.failed && !report.outputFailed;
        const bool saysConverted =
            line_.verbose && line_.mode == OutputMode::InPlace && report.changed && !report.failed;
        const bool listsName = (report.changed || (report.unfixableLines && !report.failed)) &&
                               line_.mode == OutputMode::Check && !line_.quiet &&
                               line_.format == FindingFormat::Names;
        // Most files of a walk write nothing: they do not wait for the files before them, which
        // would keep the workers taking turns with each other file by file.
        const bool writes = sink.wrote() || saysWhat || saysError || saysConverted || listsName;
        if (writes) {
            sink.TakeTurn();
            sink.Close();
        }
        if (saysWhat)
            console_.PrintLine(FileSaidLine(name, said));
        if (saysError) {
            anyFailed_ = true;
            console_.PrintLine(ErrorLine(report.error));
        }
        if (saysConverted)
            console_.PrintLine(ConvertedLine(name, report.links));
        if (report.unfixableLines && !report.failed) {
            unfixableFiles_.fetch_add(1);
            unfixableLines_.fetch_add(report.unfixableLines);
        }
        if (report.changed) {
            anyChanged_ = true;
            changed_[index] = report.regular ? kRewritable : kNotRewritable;
            changedLines_.fetch_add(report.changedLines);
        }
        if (listsName) {
            const std::string listed = NameRow(name, line_.nulSeparated);
            output_.Write(listed.data(), listed.size());
        }
        filesDone_.fetch_add(1);
        if (writes)
            output_.EndTurn(index);
        else
            output_.PassTurn(index);
    }

    void ShowProgressWhileRunning() {
        using namespace std::chrono_literals;
        std::unique_lock lock(doneMutex_);
        // Short batches show nothing.
        if (doneChanged_.wait_for(lock, 1s, [this] { return done_; }))
            return;
        do {
            console_.ShowProgress(
                ProgressText(filesDone_.load(), files_.size(), bytesRead_.load()));
        } while (!doneChanged_.wait_for(lock, 250ms, [this] { return done_; }));
    }

    const CommandLine& line_;
    const std::vector<FoundFile>& files_;
    const ChangesSince* changes_;  // --changed-since: what changed, by path below its top
    EditorConfigResolver resolver_;
    std::atomic<std::size_t> notText_{0};
    std::atomic<std::size_t> changedSinceListed_{0};
    std::atomic<std::size_t> leftAlone_{0};
    OrderedOutput output_;
    Console console_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> filesDone_{0};
    std::atomic<std::uint64_t> bytesRead_{0};
    std::atomic<bool> anyFailed_{false};
    std::atomic<bool> anyChanged_{false};
    std::vector<FileChange> changed_;        // by file index; each written by its file's own worker
    std::vector<unsigned char> passedOver_;  // by file index: not text, so not looked at
    std::atomic<std::uint64_t> changedLines_{0};
    // Files, and their lines, that break a rule no conversion fixes (max_line_length, charset).
    std::atomic<std::size_t> unfixableFiles_{0};
    std::atomic<std::uint64_t> unfixableLines_{0};
    std::mutex doneMutex_;
    std::condition_variable doneChanged_;
    bool done_ = false;
    const std::vector<bool> repeated_;
    unsigned splitThreads_ = 1;    // threads that one file's conversion may use
    std::size_t commitFiles_ = 0;  // --in-place: replacements a worker lets wait; 0: none
    std::optional<safe::BackgroundCloser> oldFileCloser_;                 // while batches commit
    const bool lists_ = line_.mode == OutputMode::Check && !line_.quiet;  // --check's rows
};

int Print(int fd, const std::string& text) {
    return WriteWhole(fd, text.data(), text.size());
}

// Reads the whole of a list of names: a file, or standard input for "-".
bool ReadNameList(const std::string& from, std::string& list, std::string& error) {
    const int fd = from == "-" ? STDIN_FILENO : ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = std::strerror(errno);
        if (got <= 0)
            break;
        list.append(buffer, static_cast<std::size_t>(got));
    }
    if (fd != STDIN_FILENO)
        ::close(fd);
    return error.empty();
}

// Where tabs are syntax (a make file's recipes, a .gitmodules, tab-separated values) turning
// them into spaces, or spaces into tabs, would change what the file means.
bool TabsAreSyntax(const std::string& path) {
    const std::string firstLine =
        file_kinds::FirstLineMatters(path) ? file_kinds::ReadFirstLine(path) : std::string();
    return file_kinds::TabsAreSyntax(path, firstLine);
}

// The indentation unit of the file at `path`, from its first megabytes (enough lines to tell).
InferredUnit InferredUnitOf(const std::string& path) {
    constexpr std::size_t kSample = 4u << 20;
    return InferIndentUnit(file_kinds::ReadStart(path, kSample));
}

// Where the attribute `name` of the file came from: the last line that names it, with a pattern
// that matches the file, in the first attributes file that has one (nearest first, as git reads
// them); otherwise (a macro, a quoted pattern, a file only in the index) the files it can have
// come from. The value itself is always git's.
std::string AttributeOrigin(const AttributesReport& git, const std::vector<std::string>& contents,
                            const std::string& name) {
    constexpr std::string_view kInTree = "/.gitattributes";
    for (std::size_t i = 0; i < git.sources.size(); ++i) {
        const std::string& source = git.sources[i];
        // A .gitattributes speaks of paths below its folder ("sub/"), the other files of the
        // whole tree.
        std::string folder;
        if (source.starts_with(git.top) && source.ends_with(kInTree))
            folder = source.substr(git.top.size(),
                                   source.size() - git.top.size() - (kInTree.size() - 1));
        if (!git.below.starts_with(folder))
            continue;
        const std::string below = git.below.substr(folder.size());
        std::vector<std::string_view> lines;
        for (std::string_view rest = contents[i]; !rest.empty();) {
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            lines.push_back(rest.substr(0, end));
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        for (std::size_t n = lines.size(); n-- > 0;) {
            std::vector<std::string> words;
            for (std::string_view line = lines[n]; !line.empty();) {
                const std::size_t start = line.find_first_not_of(" \t\r");
                if (start == std::string_view::npos)
                    break;
                line.remove_prefix(start);
                const std::size_t end = std::min(line.find_first_of(" \t\r"), line.size());
                words.emplace_back(line.substr(0, end));
                line.remove_prefix(end);
            }
            if (words.size() < 2 || words[0].starts_with('#') || words[0].starts_with('"'))
                continue;
            const bool names = std::any_of(words.begin() + 1, words.end(), [&](std::string word) {
                if (word.starts_with('-') || word.starts_with('!'))
                    word.erase(0, 1);
                word = word.substr(0, word.find('='));
                return word == name || (name == "text" && word == "binary");
            });
            if (names && PathGlob(words[0]).Matches(below, false))
                return QuotedName(ShownPath(source)) + ":" + std::to_string(n + 1);
        }
    }
    std::string from;
    for (const std::string& source : git.sources)
        from += (from.empty() ? "" : ", ") + QuotedName(ShownPath(source));
    return git.sources.size() > 1 ? "one of, nearest first: " + from : from;
}

// What --print-config tells of the file's git attributes: each one specified, the attributes
// files it can have come from, and what they make of the file's rules.
std::string DescribeAttributes(const CommandLine& line, const ResolvedSettings& settings) {
    if (line.noIgnore)
        return {};
    const AttributesReport git = AttributesOfNamedFile(line.printConfig);
    if (!git.attributes)
        return {};
    std::vector<std::string> contents;
    for (const std::string& source : git.sources)
        contents.push_back(file_kinds::ReadStart(source, 1u << 20));
    std::string text;
    for (const std::string& attribute : SpecifiedAttributes(*git.attributes)) {
        const bool unset = attribute.starts_with('-');
        const std::string name = attribute.substr(unset, attribute.find('=') - unset);
        text += "git attribute " + attribute + "  (" + AttributeOrigin(git, contents, name) + ")\n";
    }
    const std::string leftAlone = LeftAloneByAttributes(*git.attributes, false);
    if (!leftAlone.empty())
        return text + "vyn-convert: " + leftAlone + "\n";
    RuleSources sources;
    sources.directionGiven = line.given.direction;
    sources.widthGiven = line.given.width;
    sources.trimGiven = line.given.trim;
    sources.eolGiven = line.given.eol;
    TextOptions options = TextOptionsOf(line);
    if (settings.error.empty() && !settings.settings.empty()) {
        const FileRules rules = RulesFor(settings, line);
        options = rules.options;
        sources.indentFromEditorConfig = !rules.notes.indent.empty();
        sources.widthFromEditorConfig = rules.widthSet;
        sources.trimFromEditorConfig = !rules.notes.trailing.empty();
        sources.eolFromEditorConfig = !rules.notes.eol.empty();
    }
    const AppliedAttributes applied = ApplyGitAttributes(*git.attributes, sources, options);
    if (!applied.said.empty())
        text += "vyn-convert: " + applied.said + "\n";
    return text;
}

int PrintConfig(const CommandLine& line) {
    EditorConfigResolver resolver;
    const ResolvedSettings settings = resolver.Resolve(line.printConfig);
    std::string text = VisibleLines(DescribeSettings(QuotedName(line.printConfig), settings, line));
    if (settings.error.empty() && !line.noDefaultExcludes && TabsAreSyntax(line.printConfig))
        text += "vyn-convert: tabs are syntax here; indentation left as it is\n";
    else if (settings.error.empty() && !line.noDefaultExcludes &&
             file_kinds::TabsForbidden(line.printConfig) && !settings.settings.empty() &&
             RulesFor(settings, line).options.conversion.direction == SpacesToTabs &&
             !RulesFor(settings, line).options.keepIndentation)
        text += "vyn-convert: YAML allows no tab in indentation; indentation left as it is\n";
    else if (settings.error.empty() && RulesFor(settings, line).inferWidth) {
        const InferredUnit unit = InferredUnitOf(line.printConfig);
        if (unit.outcome == InferredUnit::Outcome::Inferred)
            text += "vyn-convert: the width is inferred from the file's indentation: -w" +
                    std::to_string(unit.width) + "\n";
        else if (unit.outcome == InferredUnit::Outcome::Unclear)
            text += "vyn-convert: not converted: " + unit.why + "\n";
    }
    text += VisibleLines(DescribeAttributes(line, settings));
    if (Print(STDOUT_FILENO, text))
        return kExitTrouble;
    return settings.error.empty() ? kExitSuccess : kExitTrouble;
}

int ConvertAll(const CommandLine& line) {
    FoundFiles found;
    // A folder's files written one after another to standard output would make one text of
    // many: only the modes that keep each file apart walk folders.
    if (!CollectCommandLineFiles(line, line.mode != OutputMode::StandardOutput, found))
        return kExitTrouble;
    std::string told;
    if (line.editorConfig) {
        const std::string overriding = OverridingOptions(line);
        if (!overriding.empty())
            told += OverrideWarningLine(overriding) + "\n";
    }
    if (line.verbose) {
        for (const auto& passed : found.passedOver)
            told += FileSaidLine(passed.path, passed.reason) + "\n";
    }
    for (const auto& error : found.errors)
        told += ErrorLine(error) + "\n";
    if (!told.empty())
        Print(STDERR_FILENO, told);
    if (found.files.empty()) {
        // A document is written even when there was nothing to look at: its readers expect one.
        if (line.mode == OutputMode::Check && !line.quiet)
            Print(STDOUT_FILENO, ReportOpening(line.format) + ReportClosing(line.format));
        return found.errors.empty() ? kExitSuccess : kExitTrouble;
    }
    // A project's rules are its .editorconfig and its git attributes together, for the files
    // named to it (as a pre-commit hook names them) as much as for those a walk finds.
    if (line.editorConfig && !line.noIgnore)
        ReadAttributesOfNamedFiles(found.files);
    ChangesSince changes;
    if (!line.changedSince.empty()) {
        // The work tree is the one the first argument lies in.
        const std::string first = line.files.empty() ? "." : line.files.front();
        struct stat status;
        const std::string folder = ::stat(first.c_str(), &status) == 0 && S_ISDIR(status.st_mode)
                                       ? first
                                       : FolderOf(first);
        changes = ChangesSinceRevision(folder, line.changedSince);
        if (!changes.error.empty()) {
            Print(STDERR_FILENO,
                  ErrorLine("--changed-since=" + line.changedSince + ": " + changes.error) + "\n");
            return kExitTrouble;
        }
    }
    const int status =
        Batch(line, found.files, line.changedSince.empty() ? nullptr : &changes).Run();
    return found.errors.empty() ? status : kExitTrouble;
}

}  // namespace

unsigned CoreCount() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

std::string_view BelowRoot(const FoundFile& file) {
    std::string_view path = file.path;
    if (!file.root.empty() && path.starts_with(file.root)) {
        path.remove_prefix(file.root.size());
        while (path.starts_with('/'))
            path.remove_prefix(1);
    }
    return path;
}

std::string LeftOutByDefault(const FoundFile& file, const CommandLine& line) {
    if (line.noDefaultExcludes || file.path == "-")
        return {};
    // Every byte of a patch is data, its context lines' blanks included, named or not.
    if (file_kinds::IsPatch(file.path))
        return "a patch, whose every byte is data; left alone";
    if (file.walked) {
        const std::string why = file_kinds::DataByConvention(BelowRoot(file));
        if (!why.empty())
            return why + "; passed over (--no-default-excludes takes it)";
    }
    return {};
}

bool CollectCommandLineFiles(const CommandLine& line, bool walkFolders, FoundFiles& found) {
    WalkRules rules;
    rules.useIgnoreFiles = !line.noIgnore;
    rules.excludes = line.excludes;
    rules.includes = line.includes;
    if (!line.filesFrom.empty()) {
        std::string list, error;
        if (!ReadNameList(line.filesFrom, list, error)) {
            const std::string shown =
                line.filesFrom == "-" ? "standard input" : QuotedName(line.filesFrom);
            Print(STDERR_FILENO, ErrorLine(shown + ": " + error) + "\n");
            return false;
        }
        // A list of changed files holds images too: what it names is taken as a walk takes
        // what it finds.
        for (const auto& name : SplitNames(list))
            CollectListedName(name, walkFolders, rules, found);
    } else {
        for (const auto& argument : line.files)
            CollectFiles(argument, walkFolders, rules, found);
    }
    return true;
}

bool ProgressLineFits(int output, int errors) {
    if (!::isatty(errors))
        return false;
    // A progress line on the terminal that also shows the converted text would mix into it.
    struct stat out, err;
    return !(::fstat(output, &out) == 0 && ::fstat(errors, &err) == 0 && S_ISCHR(out.st_mode) &&
             out.st_rdev == err.st_rdev);
}

int RunConvert(const std::vector<std::string>& arguments) {
    const CommandLine line = ParseCommandLine(arguments);
    switch (line.action) {
        case CommandAction::ShowHelp:
            return Print(STDOUT_FILENO, HelpText()) ? kExitTrouble : kExitSuccess;
        case CommandAction::ShowVersion:
            return Print(STDOUT_FILENO, VersionText()) ? kExitTrouble : kExitSuccess;
        case CommandAction::UsageError:
            Print(STDERR_FILENO, UsageErrorText(line.usageError));
            return kExitTrouble;
        case CommandAction::PrintConfig:
            return PrintConfig(line);
        case CommandAction::PrintCompletion:
            return Print(STDOUT_FILENO, CompletionScript(line.completionShell)) ? kExitTrouble
                                                                                : kExitSuccess;
        case CommandAction::InferConfig:
            return RunInferConfig(line);
        case CommandAction::Convert:
            break;
    }
    return ConvertAll(line);
}

}  // namespace cli
