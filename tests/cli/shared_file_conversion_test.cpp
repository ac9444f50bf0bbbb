// One large file to standard output shared by threads: chunks cut at line ends, converted each
// by its own thread's converter and written in order. With the chunk made tiny, every fixture
// spans many chunks and every kind of byte lands on a chunk boundary somewhere; the bytes must be
// those of the one-thread conversion, whatever the options. Then the zero-byte rule, a file that
// changes between the search for a zero byte and the conversion, a failing output, and the real
// binary on a file large enough to be shared. Last --check and --diff, whose listing runs beside
// their first pass.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/FileConversion.h"
#include "support/CliTestSupport.h"
#include "threads/HelperThreads.h"

using namespace cli;

using engine::ByteOrderMark;
using engine::ConversionDirection;
using engine::LineEndForm;
using engine::SpacesToTabs;
using engine::TabsToSpaces;
using engine::TextOptions;
using namespace clitest;

namespace {

struct Converted_ {
    FileReport report;
    std::string out;
    bool split = false;  // the shared path ran
};

// Converts `path` to a string; threads > 1 with `chunk` shares it among threads.
Converted_ ConvertToString(const std::string& path, const TextOptions& options, unsigned threads,
                           std::size_t chunk, std::function<void()> between = {},
                           std::size_t refuseAfter = std::string::npos, bool rotation = false) {
    StringSink sink(refuseAfter);
    Converted_ result;
    FileTask task = SharedTask(path, options, sink, threads, chunk);
    task.split.chunksInRotation = rotation;
    task.split.beforeConverting = [&] {
        result.split = true;
        if (between)
            between();
    };
    result.report = ConvertFile(task);
    result.out = sink.bytes;
    return result;
}

TextOptions Options(ConversionDirection direction, int width) {
    TextOptions options;
    options.conversion.direction = direction;
    options.conversion.tabWidth = static_cast<std::uint8_t>(width);
    return options;
}

struct OptionCase {
    const char* name;
    TextOptions options;
    // What one pass holds past a line end (line ends that may be the text's last, blank lines
    // that may be its end) or settles only at the text's start (a byte order mark) cannot be
    // cut into chunks: such a file is converted by one thread.
    bool shared = true;
};

std::vector<OptionCase> OptionCases() {
    std::vector<OptionCase> cases;
    cases.push_back({"expand 8", Options(TabsToSpaces, 8)});
    cases.push_back({"expand 3", Options(TabsToSpaces, 3)});
    TextOptions strip = Options(TabsToSpaces, 4);
    strip.conversion.stripExcessSpacing = 1;
    cases.push_back({"expand 4 strip", strip});
    cases.push_back({"compress 8", Options(SpacesToTabs, 8)});
    cases.push_back({"compress 5", Options(SpacesToTabs, 5)});
    TextOptions truncate = Options(SpacesToTabs, 4);
    truncate.conversion.truncateTrailingSpaces = 1;
    cases.push_back({"compress 4 truncate", truncate});
    TextOptions leading = Options(SpacesToTabs, 4);
    leading.leadingOnly = true;
    leading.fromWidth = 3;
    cases.push_back({"leading to tabs 4 from 3", leading});
    TextOptions leadingSpaces = Options(TabsToSpaces, 2);
    leadingSpaces.leadingOnly = true;
    cases.push_back({"leading to spaces 2", leadingSpaces});
    TextOptions tidy = Options(SpacesToTabs, 8);
    tidy.hygiene.trimTrailing = true;
    tidy.hygiene.lineEnds = LineEndForm::Lf;
    tidy.hygiene.addFinalNewline = true;
    cases.push_back({"compress 8, trim, LF, final newline", tidy});
    TextOptions crlf = Options(TabsToSpaces, 8);
    crlf.keepIndentation = true;
    crlf.hygiene.lineEnds = LineEndForm::CrLf;
    crlf.hygiene.trimTrailing = true;
    cases.push_back({"indentation kept, trim, CR LF", crlf});
    TextOptions final = Options(TabsToSpaces, 4);
    final.hygiene.addFinalNewline = true;
    cases.push_back({"expand 4, final newline", final});
    TextOptions removing = Options(TabsToSpaces, 4);
    removing.hygiene.removeFinalLineEnds = true;
    cases.push_back({"final line ends removed", removing});
    TextOptions single = Options(SpacesToTabs, 4);
    single.hygiene.addFinalNewline = true;
    single.hygiene.dropBlankLinesAtEnd = true;
    cases.push_back({"exactly one final line end", single});
    TextOptions singleTrimmed = single;
    singleTrimmed.hygiene.trimTrailing = true;
    singleTrimmed.hygiene.lineEnds = LineEndForm::CrLf;
    cases.push_back({"exactly one final line end, trim, CR LF", singleTrimmed});
    TextOptions both = Options(TabsToSpaces, 8);
    both.hygiene.dropBlankLinesAtEnd = true;
    both.hygiene.removeFinalLineEnds = true;
    cases.push_back({"blank lines at the end and final line ends removed", both});
    TextOptions marked = Options(TabsToSpaces, 4);
    marked.hygiene.byteOrderMark = ByteOrderMark::Add;
    cases.push_back({"byte order mark written", marked, false});
    return cases;
}

struct Fixture {
    const char* name;
    std::string text;
};

std::vector<Fixture> Fixtures() {
    std::string longLine = "x";
    for (int i = 0; i < 40; ++i)
        longLine += i % 3 ? "\t ab   " : "  \t\tc      ";
    return {
        {"empty", ""},
        {"CR LF lines of every length",
         [] {
             std::string text;
             for (int i = 0; i < 70; ++i)
                 text += std::string(static_cast<std::size_t>(i % 11), i % 2 ? ' ' : '\t') + "a" +
                         std::string(static_cast<std::size_t>(i % 5), ' ') + "\r\n";
             return text;
         }()},
        {"lone CRs", Repeated("\tab\r   c\r\r  \t d  \r", 25)},
        {"a line longer than many chunks", "\tfirst\n" + longLine + "\n\tlast\n"},
        {"no line end at all", longLine},
        {"no final newline", Repeated("\t a\n  b \t\n", 20) + "\t  end"},
        {"a trailing run of spaces", Repeated("a\tb   \n", 20) + "x" + std::string(37, ' ')},
        {"blank lines and a blank end", Repeated("    \n\t\n \t \n\n", 20) + "      "},
        // Runs of blank lines longer than a chunk, inside the text and at its end.
        {"long runs of blank lines", Repeated("x\n", 3) + std::string(100, '\n') + "\ty\r\n" +
                                         Repeated(" \n\r\n\t\n", 30) + "z\n" +
                                         std::string(150, '\n')},
        {"a blank line ending each chunk", Repeated("\ta\n\n", 40) + Repeated("b\n\n\n", 30) + "c"},
        {"tabs everywhere", Repeated("\t\t\tx\t\ty\t\n\t", 30)},
        {"runs of spaces everywhere", Repeated("        x       y   z \n   ", 30)},
        {"source-like text", SampleText(3000, 7)},
    };
}

class SharedFileConversionTest : public ::testing::Test {
  protected:
    TempFolder folder_;
};

// Every fixture, option set and tiny chunk size: the shared path gives the one-thread bytes.
TEST_F(SharedFileConversionTest, SharedConversionGivesTheOneThreadBytes) {
    const std::string path = folder_ / "text";
    for (const Fixture& fixture : Fixtures()) {
        WriteFile(path, fixture.text);
        for (const OptionCase& option : OptionCases()) {
            const Converted_ alone = ConvertToString(path, option.options, 1, 7);
            ASSERT_FALSE(alone.report.failed) << alone.report.error;
            ASSERT_FALSE(alone.split);
            for (const std::size_t chunk : {7u, 8u, 13u, 64u}) {
                for (const unsigned threads : {2u, 3u}) {
                    for (const bool rotation : {false, true}) {
                        const Converted_ shared = ConvertToString(
                            path, option.options, threads, chunk, {}, std::string::npos, rotation);
                        SCOPED_TRACE(std::string(fixture.name) + ", " + option.name + ", chunk " +
                                     std::to_string(chunk) + ", threads " +
                                     std::to_string(threads) + (rotation ? ", in rotation" : ""));
                        EXPECT_EQ(shared.split, option.shared);
                        EXPECT_FALSE(shared.report.failed) << shared.report.error;
                        EXPECT_EQ(shared.out, alone.out);
                    }
                }
            }
        }
    }
}

// The window's rules on text with no hygiene match the engine's whole-text answer as well, so
// both paths are held to something outside them.
TEST_F(SharedFileConversionTest, SharedConversionMatchesTheEnginesWholeText) {
    const std::string path = folder_ / "text";
    const std::string text = SampleText(20000, 3);
    WriteFile(path, text);
    const Converted_ expanded = ConvertToString(path, Options(TabsToSpaces, 8), 2, 29);
    EXPECT_EQ(expanded.out, Converted(text, Expand(8)));
    const Converted_ compressed = ConvertToString(path, Options(SpacesToTabs, 4), 2, 29);
    EXPECT_EQ(compressed.out, Converted(text, Compress(4)));
}

// Nothing is written for a file holding a zero byte, wherever the threads' parts fall.
TEST_F(SharedFileConversionTest, AZeroByteAnywhereWritesNothing) {
    const std::string path = folder_ / "text";
    const std::string text = SampleText(5000, 5);
    for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{2499},
                                 std::size_t{2500}, std::size_t{4999}}) {
        std::string held = text;
        held[at] = '\0';
        held[std::min<std::size_t>(at + 700, held.size() - 1)] = '\0';  // the first is told
        WriteFile(path, held);
        const Converted_ shared = ConvertToString(path, Options(TabsToSpaces, 8), 2, 64);
        SCOPED_TRACE(at);
        EXPECT_TRUE(shared.report.failed);
        EXPECT_TRUE(shared.report.zeroByte);
        EXPECT_EQ(shared.report.error,
                  path + ": holds a zero byte at offset " + std::to_string(at) + "; not converted");
        EXPECT_EQ(shared.out, "");
    }
}

// The file changes after the search for a zero byte: a zero byte that appears stops the output
// before it, ended as the conversion of the text before it; a file cut short or grown is
// converted as it is then read.
TEST_F(SharedFileConversionTest, AFileThatChangesAfterTheSearchEndsCleanly) {
    const std::string path = folder_ / "text";
    // A zero byte right after a run of spaces: the run is still open when the text stops there.
    const std::string text = Repeated("\tab      cd\n", 400);
    const std::string other = folder_ / "other";
    const auto oneThread = [&](const std::string& bytes) {
        WriteFile(other, bytes);
        return ConvertToString(other, Options(SpacesToTabs, 8), 1, 64).out;
    };
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{1000}, std::size_t{3999}}) {
        WriteFile(path, text);
        const Converted_ shared = ConvertToString(path, Options(SpacesToTabs, 8), 2, 64, [&] {
            std::string changed = text;
            changed[at] = '\0';
            WriteFile(path, changed);
        });
        SCOPED_TRACE(at);
        EXPECT_TRUE(shared.report.zeroByte);
        EXPECT_EQ(shared.report.error, path + ": holds a zero byte at offset " +
                                           std::to_string(at) + "; output stops before it");
        EXPECT_EQ(shared.out, oneThread(text.substr(0, at)));
    }

    WriteFile(path, text);
    const Converted_ shrunk = ConvertToString(path, Options(SpacesToTabs, 8), 2, 64, [&] {
        ASSERT_EQ(::truncate(path.c_str(), 1500), 0);
    });
    EXPECT_FALSE(shrunk.report.failed) << shrunk.report.error;
    EXPECT_EQ(shrunk.out, oneThread(text.substr(0, 1500)));

    WriteFile(path, text);
    const Converted_ grown = ConvertToString(path, Options(SpacesToTabs, 8), 2, 64,
                                             [&] { WriteFile(path, text + text); });
    EXPECT_FALSE(grown.report.failed) << grown.report.error;
    EXPECT_EQ(grown.out, oneThread(text + text));
}

// The file is rewritten between the threads' reads, its line ends moved one byte on: the chunk
// read afterwards does not begin where the one before it ended, and the output stops there.
// Through the read seam, the rewrite waits until chunks 0 to 2 were read and happens right
// before chunk 3's first read, whichever thread makes it.
namespace rewrite {
std::string path, text;
std::atomic<bool> converting{false};
std::mutex mutex;
std::condition_variable readDone;
std::set<off_t> readAt;

ssize_t Pread(int fd, void* data, std::size_t size, off_t offset) {
    if (converting.load() && offset == 3 * 64 - 1) {
        std::unique_lock lock(mutex);
        readDone.wait(lock,
                      [] { return readAt.count(0) && readAt.count(63) && readAt.count(127); });
        WriteFile(path, "x" + text);
    }
    const ssize_t got = ::pread(fd, data, size, offset);
    if (converting.load()) {
        std::lock_guard lock(mutex);
        readAt.insert(offset);
        readDone.notify_all();
    }
    return got;
}
}  // namespace rewrite

TEST_F(SharedFileConversionTest, AFileRewrittenBetweenReadsStopsWhereItsChunksNoLongerMeet) {
    rewrite::path = folder_ / "text";
    rewrite::text = Repeated("\tab    cd   efg\n", 30);  // 16 bytes a line: chunks end at LFs
    WriteFile(rewrite::path, rewrite::text);
    StringSink sink;
    FileTask task;
    task.name = rewrite::path;
    task.options = Options(SpacesToTabs, 8);
    task.output = &sink;
    task.split.threads = 2;
    task.split.chunk = 64;
    task.split.minimumSize = 0;
    task.split.beforeConverting = [] { rewrite::converting = true; };
    task.split.pread = rewrite::Pread;
    const FileReport report = ConvertFile(task);
    rewrite::converting = false;
    EXPECT_TRUE(report.failed);
    EXPECT_EQ(report.error,
              rewrite::path + ": changed while it was read; output stops at offset 192");
    const std::string other = folder_ / "other";
    WriteFile(other, rewrite::text.substr(0, 192));
    EXPECT_EQ(sink.bytes, ConvertToString(other, Options(SpacesToTabs, 8), 1, 64).out);
}

// An output that refuses bytes ends the conversion on every thread, with nothing more written.
TEST_F(SharedFileConversionTest, AFailingOutputStopsEveryThread) {
    const std::string path = folder_ / "text";
    WriteFile(path, SampleText(20000, 4));
    for (const std::size_t refuseAfter : {std::size_t{0}, std::size_t{100}, std::size_t{9000}}) {
        const Converted_ shared =
            ConvertToString(path, Options(TabsToSpaces, 8), 2, 64, {}, refuseAfter);
        EXPECT_TRUE(shared.report.failed);
        EXPECT_TRUE(shared.report.outputFailed);
        EXPECT_LE(shared.out.size(), refuseAfter);
    }
}

// The real binary on a file large enough to be shared: the same bytes as with one job, which
// converts it on one thread, in both directions.
TEST_F(SharedFileConversionTest, TheBinaryGivesTheSameBytesOnOneThreadAndOnMany) {
    const std::string path = folder_ / "large.c";
    const std::string text = SampleText(kSplitMinimum + 3 * kSplitChunk + 12345, 11);
    WriteFile(path, text);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--to-spaces", "-w", "8"},
          std::vector<std::string>{"--to-tabs", "-w", "4"},
          std::vector<std::string>{"--to-tabs", "--trim-trailing", "--eol=lf"}}) {
        std::vector<std::string> shared = options;
        shared.push_back(path);
        std::vector<std::string> alone = options;
        alone.insert(alone.end(), {"-j", "1", path});
        const ProcessResult many = RunProcess(VYN_CONVERT_PATH, shared);
        const ProcessResult one = RunProcess(VYN_CONVERT_PATH, alone);
        EXPECT_EQ(many.exitCode, 0) << many.err;
        EXPECT_EQ(one.exitCode, 0) << one.err;
        EXPECT_EQ(many.out.size(), one.out.size());
        EXPECT_TRUE(many.out == one.out);
    }
    EXPECT_EQ(RunProcess(VYN_CONVERT_PATH, {"--to-spaces", path}).out, Converted(text, Expand(8)));
}

}  // namespace

namespace {

// --check with its count or rows, and --diff, of a file large enough to share: the first pass
// runs on a thread of its own beside the listing, and the listing is written only once that pass
// clears it. Rows, diff text and reports are those of one thread, also when no thread can be
// had: for a text that changes, one that does not, one with a zero byte at its end (nothing
// written), and one with a comment that keeps a line near its end (that line not listed).
TEST_F(SharedFileConversionTest, ListingBesideTheFirstPassGivesTheOneThreadAnswer) {
    const std::string path = folder_ / "text.txt";
    const std::string changing = Repeated("\tx = 1;\n    y\r\n", 3000);
    const std::string keptLine = "\tkept // vyn-convert: disable-line\n";
    const struct {
        const char* name;
        std::string text;
    } texts[] = {
        {"changing", changing},
        {"not changing", Repeated("x\n  y\r\n", 3000)},
        {"a zero byte at the end", changing + std::string(1, '\0')},
        {"a comment that keeps a line", changing + keptLine + "\tz\n"},
    };
    const struct {
        const char* name;
        OutputMode mode;
        FindingFormat format;
    } modes[] = {
        {"check count", OutputMode::Check, FindingFormat::Names},
        {"check gcc", OutputMode::Check, FindingFormat::Gcc},
        {"check json", OutputMode::Check, FindingFormat::Json},
        {"diff", OutputMode::Diff, FindingFormat::Names},
    };
    const auto run = [&](OutputMode mode, FindingFormat format, unsigned threads) {
        StringSink sink(std::string::npos);
        FileTask task;
        task.name = path;
        task.options = Options(TabsToSpaces, 4);
        task.mode = mode;
        task.format = format;
        task.listChanges = true;
        task.output = &sink;
        task.split.threads = threads;
        task.split.minimumSize = 0;
        Converted_ result;
        result.report = ConvertFile(task);
        result.out = sink.bytes;
        return result;
    };
    for (const auto& text : texts) {
        WriteFile(path, text.text);
        for (const auto& mode : modes) {
            SCOPED_TRACE(std::string(text.name) + ", " + mode.name);
            const Converted_ alone = run(mode.mode, mode.format, 1);
            for (const bool threadsToHave : {true, false}) {
                std::optional<helperthreads::LimitStarts> none;
                if (!threadsToHave)
                    none.emplace(0);
                const Converted_ beside = run(mode.mode, mode.format, 2);
                EXPECT_EQ(beside.out, alone.out) << threadsToHave;
                EXPECT_EQ(beside.report.failed, alone.report.failed);
                EXPECT_EQ(beside.report.zeroByte, alone.report.zeroByte);
                EXPECT_EQ(beside.report.error, alone.report.error);
                EXPECT_EQ(beside.report.changed, alone.report.changed);
                EXPECT_EQ(beside.report.changedLines, alone.report.changedLines);
            }
            if (text.text == changing && mode.mode == OutputMode::Check) {
                EXPECT_EQ(alone.report.changedLines, 3000u);
            }
            if (text.text.back() == '\0') {
                EXPECT_EQ(alone.out, "");
            }
            if (text.text.find(keptLine) != std::string::npos &&
                mode.format == FindingFormat::Gcc) {
                EXPECT_NE(alone.out.find(":5999:"), std::string::npos);  // listed as it changes
                EXPECT_EQ(alone.out.find(":6001:"), std::string::npos);  // kept
            }
        }
    }
}

}  // namespace
