// --check and --diff of a large file listed by threads: the file cut at LFs into chunks, each
// listed on its own, its lines numbered on from the chunks before it (the diff's are told to one
// diff in the file's order). With the chunk made tiny, every kind of byte (CR LF, a lone CR, the
// LF that ends a chunk, a line over many chunks) lands on a chunk boundary somewhere; the count,
// the rows, the diff, the exit report and what is written must be those of one thread, which
// lists the whole text in one pass beside its first pass.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <atomic>
#include <string>
#include <vector>

#include "cli/FileConversion.h"
#include "cli/Reporter.h"
#include "cli/SharedListing.h"
#include "support/CliTestSupport.h"

using namespace cli;
using namespace clitest;

using engine::LineEndForm;
using engine::TextOptions;

namespace {

// Reads made by the threads' path (the one-thread listing reads with read and pread itself).
std::atomic<int> sharedReads{0};
ssize_t CountedRead(int fd, void* data, std::size_t size, off_t offset) {
    ++sharedReads;
    return ::pread(fd, data, size, offset);
}

struct Listed {
    FileReport report;
    std::string out;
    bool shared = false;  // the threads' path read the file
};

// --check in `format`, or --diff with FindingFormat::Names.
Listed Check(const std::string& path, const TextOptions& options, FindingFormat format,
             unsigned threads, std::size_t chunk, std::size_t refuseAfter = std::string::npos,
             OutputMode mode = OutputMode::Check) {
    StringSink sink(refuseAfter);
    FileTask task = SharedTask(path, options, sink, threads, chunk);
    task.mode = mode;
    task.format = format;
    task.listChanges = true;
    task.split.pread = CountedRead;
    sharedReads = 0;
    Listed listed;
    listed.report = ConvertFile(task);
    listed.out = sink.bytes;
    listed.shared = sharedReads > 0;
    return listed;
}

TextOptions Options(const engine::ConversionOptions& conversion) {
    TextOptions options;
    options.conversion = conversion;
    return options;
}

struct Text {
    const char* name;
    std::string text;
};

std::vector<Text> Texts() {
    const std::string changing = Repeated("\tx = 1;\n    y\r\n", 12);
    const std::string alike = Repeated("x\n  y\r\n", 12);
    std::string longLine = "\t";
    for (int i = 0; i < 30; ++i)
        longLine += i % 3 ? "\t ab   " : "  \t\tc      ";
    return {
        {"empty", ""},
        {"one tab", "\t"},
        {"changing", changing},
        {"not changing", alike},
        {"a change only in the second half", alike + "\tz\n" + alike},
        {"a change only at the end, without a line end", alike + "\tz"},
        {"CR LF lines of every length",
         [] {
             std::string text;
             for (int i = 0; i < 30; ++i)
                 text += std::string(static_cast<std::size_t>(i % 7), i % 2 ? ' ' : '\t') + "a" +
                         std::string(static_cast<std::size_t>(i % 3), '\t') + "\r\n";
             return text;
         }()},
        {"lone CRs", Repeated("\tab\r   c\r\r\n  \t d  \r", 8) + "\r"},
        {"a CR at the very end", changing + "\t\r"},
        {"empty lines", Repeated("\n\n\t\n\r\n\r", 10)},
        {"a line longer than many chunks", "\tfirst\n" + longLine + "\r\n" + longLine + "\tlast\n"},
        {"no line end at all", longLine},
        {"source-like text", SampleText(2000, 3)},
        {"a zero byte in the second half", changing + std::string(1, '\0') + changing},
        {"a zero byte at the end", changing + std::string(1, '\0')},
        {"a comment that keeps a line, in the second half",
         changing + "\tkept // vyn-convert: disable-line\n\tz\n"},
        {"a comment that keeps a line, text alike", alike + "// vyn-convert: disable-line\n"},
    };
}

class SharedListingTest : public ::testing::Test {
  protected:
    TempFolder folder_;
};

// Every text, format and tiny chunk: the threads give the one-thread answer, byte for byte.
TEST_F(SharedListingTest, ThreadsGiveTheOneThreadListing) {
    const std::string path = folder_ / "text.txt";
    const struct {
        const char* name;
        TextOptions options;
    } optionSets[] = {
        {"expand 4", Options(Expand(4))},
        {"compress 3", Options(Compress(3))},
    };
    const struct {
        OutputMode mode;
        FindingFormat format;
    } outputs[] = {
        {OutputMode::Check, FindingFormat::Names}, {OutputMode::Check, FindingFormat::Gcc},
        {OutputMode::Check, FindingFormat::Json},  {OutputMode::Check, FindingFormat::Sarif},
        {OutputMode::Diff, FindingFormat::Names},
    };
    for (const Text& text : Texts()) {
        WriteFile(path, text.text);
        for (const auto& set : optionSets) {
            for (const auto& [mode, format] : outputs) {
                const Listed alone =
                    Check(path, set.options, format, 1, 1, std::string::npos, mode);
                ASSERT_FALSE(alone.shared);
                for (const std::size_t chunk : {1u, 2u, 3u, 5u, 8u, 13u, 64u, 4096u}) {
                    for (const unsigned threads : {2u, 3u}) {
                        SCOPED_TRACE(std::string(text.name) + ", " + set.name +
                                     (mode == OutputMode::Diff ? ", diff" : ", format ") +
                                     std::to_string(static_cast<int>(format)) + ", chunk " +
                                     std::to_string(chunk) + ", threads " +
                                     std::to_string(threads));
                        const Listed shared = Check(path, set.options, format, threads, chunk,
                                                    std::string::npos, mode);
                        EXPECT_TRUE(shared.shared);
                        EXPECT_EQ(shared.out, alone.out);
                        EXPECT_EQ(shared.report.failed, alone.report.failed);
                        EXPECT_EQ(shared.report.zeroByte, alone.report.zeroByte);
                        EXPECT_EQ(shared.report.error, alone.report.error);
                        EXPECT_EQ(shared.report.changed, alone.report.changed);
                        EXPECT_EQ(shared.report.changedLines, alone.report.changedLines);
                    }
                }
            }
        }
    }
}

// The one-thread answers themselves, for the texts whose answer is plain to see: rows numbered
// through CR LF, lone CRs and lines longer than a chunk; nothing listed past a zero byte or for a
// text with a comment that keeps a line.
TEST_F(SharedListingTest, TheAnswersAreThoseOfTheText) {
    const std::string path = folder_ / "text.txt";
    const struct {
        std::string text;
        std::vector<std::string> rows;  // line:column of each gcc row
        bool zeroByte;
    } cases[] = {
        {"a\r\n\tb\r\rc\r\n\td\n", {":2:1:", ":5:1:"}, false},
        {"x\rx\r\ry\n" + std::string(40, 'z') + "\r\n  \tq\n", {":6:3:"}, false},
        {"a\n\tb\n" + std::string(1, '\0') + "\tc\n", {}, true},
        {"\ta\n\tb // vyn-convert: disable-line\n", {":1:1:"}, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text);
        WriteFile(path, each.text);
        const Listed listed = Check(path, Options(Expand(4)), FindingFormat::Gcc, 2, 3);
        EXPECT_EQ(listed.report.zeroByte, each.zeroByte);
        std::size_t rows = 0;
        for (std::size_t at = 0; (at = listed.out.find('\n', at)) != std::string::npos; ++at)
            ++rows;
        EXPECT_EQ(rows, each.rows.size()) << listed.out;
        for (const std::string& row : each.rows)
            EXPECT_NE(listed.out.find(path + row), std::string::npos) << listed.out;
    }
}

// Each row whole, as the threads write it: the line, the column, the words and the kind, and the
// project's rule in the words when one asks for the change (a row then built another way).
TEST_F(SharedListingTest, RowsAreWholeWithOrWithoutTheRule) {
    const std::string path = folder_ / "text.txt";
    WriteFile(path, "\ta\n  b\t c\n\r\n" + Repeated("x\n", 40) + "\tend");
    const std::string name = RowPath(FindingFormat::Gcc, path);
    const struct {
        const char* rule;
        std::string rows;
    } cases[] = {
        {"", name + ":1:1: warning: tab in indentation [indent]\n" + name +
                 ":2:4: warning: tab to expand into spaces [tabs]\n" + name +
                 ":44:1: warning: tab in indentation [indent]\n"},
        {"indent_style = space, .editorconfig:7",
         name +
             ":1:1: warning: tab in indentation (indent_style = space, .editorconfig:7) "
             "[indent]\n" +
             name + ":2:4: warning: tab to expand into spaces [tabs]\n" + name +
             ":44:1: warning: tab in indentation (indent_style = space, .editorconfig:7) "
             "[indent]\n"},
    };
    for (const auto& each : cases) {
        for (const unsigned threads : {1u, 2u}) {
            SCOPED_TRACE(std::string(each.rule) + ", threads " + std::to_string(threads));
            StringSink sink;
            FileTask task = SharedTask(path, Options(Expand(4)), sink, threads, 5);
            task.mode = OutputMode::Check;
            task.format = FindingFormat::Gcc;
            task.listChanges = true;
            task.notes.indent = each.rule;
            const FileReport report = ConvertFile(task);
            EXPECT_EQ(sink.bytes, each.rows);
            EXPECT_EQ(report.changedLines, 3u);
        }
    }
}

// An output that refuses its bytes stops every thread, and the report says so.
TEST_F(SharedListingTest, AFailingOutputEndsTheListing) {
    const std::string path = folder_ / "text.txt";
    WriteFile(path, Repeated("\ta\n", 400));
    for (const OutputMode mode : {OutputMode::Check, OutputMode::Diff}) {
        const Listed listed = Check(path, Options(Expand(4)), FindingFormat::Gcc, 2, 16, 100, mode);
        EXPECT_TRUE(listed.report.failed);
        EXPECT_TRUE(listed.report.outputFailed);
        EXPECT_LE(listed.out.size(), 100u);
    }
}

// Only a conversion that holds nothing past a line end nor at the text's start is shared.
TEST_F(SharedListingTest, HygieneKeepsTheListingOnOneThread) {
    FileTask task;
    task.mode = OutputMode::Check;
    task.listChanges = true;
    EXPECT_TRUE(ListingMayBeShared(task));
    task.options.hygiene.lineEnds = LineEndForm::CrLf;
    EXPECT_FALSE(ListingMayBeShared(task));
    task.options.hygiene = {};
    task.options.hygiene.byteOrderMark = engine::ByteOrderMark::Remove;
    EXPECT_FALSE(ListingMayBeShared(task));
    task.options.hygiene = {};
    task.mode = OutputMode::Diff;
    EXPECT_TRUE(ListingMayBeShared(task));
    task.options.hygiene.trimTrailing = true;
    EXPECT_FALSE(ListingMayBeShared(task));
    task.options.hygiene = {};
    task.mode = OutputMode::InPlace;
    EXPECT_FALSE(ListingMayBeShared(task));
}

}  // namespace

namespace {

// Cut the file to half its size on the second read from its start, which is the listing's own
// read of its first chunk after the search.
std::atomic<int> readsFromStart{0};
ssize_t ShrinkingRead(int fd, void* data, std::size_t size, off_t offset) {
    if (offset == 0 && ++readsFromStart == 2) {
        struct stat status;
        if (::fstat(fd, &status) == 0) {
            EXPECT_EQ(
                ::truncate(("/proc/self/fd/" + std::to_string(fd)).c_str(), status.st_size / 2), 0);
        }
    }
    return ::pread(fd, data, size, offset);
}

// A file that shrinks between the search and the listing ends the listing where it now ends:
// the rows of what is left, as far as it goes, and no read past it.
TEST_F(SharedListingTest, AFileThatShrinksWhileListedEndsWhereItEnds) {
    const std::string path = folder_ / "text.txt";
    const std::string text = Repeated("\ta\n", 400);
    for (const OutputMode mode : {OutputMode::Check, OutputMode::Diff}) {
        WriteFile(path, text);
        StringSink sink;
        FileTask task;
        task.name = path;
        task.options = Options(Expand(4));
        task.mode = mode;
        task.format = FindingFormat::Gcc;
        task.listChanges = true;
        task.output = &sink;
        task.split.threads = 2;
        task.split.chunk = 64;
        task.split.minimumSize = 0;
        task.split.pread = ShrinkingRead;
        readsFromStart = 0;
        const FileReport report = ConvertFile(task);
        EXPECT_EQ(readsFromStart, 2);
        EXPECT_FALSE(report.failed);
        EXPECT_LE(report.changedLines, 200u);
        EXPECT_GT(report.changedLines, 0u);
        if (mode == OutputMode::Check) {
            EXPECT_EQ(sink.bytes.rfind(path + ":1:1:", 0), 0u) << sink.bytes.substr(0, 80);
        }
    }
}

}  // namespace
