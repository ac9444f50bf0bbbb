// Turn-taking on a shared output: files write in their order whatever order they finish in, a
// file whose turn has not come holds its bytes, and a file that writes nothing passes its turn
// without waiting, also before the files ahead of it have had theirs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli/OrderedOutput.h"

using cli::OrderedOutput;
using cli::OrderedSink;

namespace {

// Standard output's stand-in: a temporary file, read back whole.
class OutputFile {
  public:
    OutputFile() : file_(std::tmpfile()) {}
    ~OutputFile() { std::fclose(file_); }
    int fd() const { return fileno(file_); }
    std::string Text() const {
        std::string text;
        char buffer[4096];
        for (off_t at = 0;;) {
            const ssize_t got = ::pread(fd(), buffer, sizeof buffer, at);
            if (got <= 0)
                return text;
            text.append(buffer, static_cast<std::size_t>(got));
            at += got;
        }
    }

  private:
    std::FILE* file_;
};

bool Put(OrderedSink& sink, const std::string& text) {
    return sink.Put(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

}  // namespace

TEST(OrderedOutput, FilesThatWriteNothingPassTheirTurnsAheadOfTime) {
    OutputFile out;
    OrderedOutput output(out.fd(), 1 << 20);
    // Files 1 and 2 end first, having written nothing; file 3 writes before its turn and holds.
    output.PassTurn(1);
    output.PassTurn(2);
    OrderedSink third(output, 3);
    ASSERT_TRUE(Put(third, "three\n"));
    EXPECT_EQ(out.Text(), "");
    EXPECT_FALSE(output.IsTurnOf(3));
    // File 0 writes in its turn; ending it hands the turn on past the files that passed.
    OrderedSink first(output, 0);
    ASSERT_TRUE(Put(first, "zero\n"));
    output.EndTurn(0);
    EXPECT_TRUE(output.IsTurnOf(3));
    ASSERT_TRUE(third.TakeTurn());  // does not wait: its turn has come
    output.EndTurn(3);
    // A file passing in its own turn hands it on at once.
    output.PassTurn(4);
    EXPECT_TRUE(output.IsTurnOf(5));
    EXPECT_EQ(out.Text(), "zero\nthree\n");
}

// Two workers taking files as they come: every third file writes, the others pass. The output
// is in the files' order, and no worker waits for ever.
TEST(OrderedOutput, TwoWorkersWriteInTheFilesOrder) {
    for (const std::size_t holdLimit : {std::size_t{1}, std::size_t{1} << 20}) {
        OutputFile out;
        OrderedOutput output(out.fd(), holdLimit);
        constexpr std::size_t kFiles = 3000;
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            for (std::size_t index; (index = next.fetch_add(1)) < kFiles;) {
                OrderedSink sink(output, index);
                if (index % 3 != 0) {
                    output.PassTurn(index);
                    continue;
                }
                EXPECT_TRUE(Put(sink, std::to_string(index) + "\n"));
                EXPECT_TRUE(sink.TakeTurn());
                output.EndTurn(index);
            }
        };
        std::thread other(work);
        work();
        other.join();
        std::string expected;
        for (std::size_t index = 0; index < kFiles; index += 3)
            expected += std::to_string(index) + "\n";
        EXPECT_EQ(out.Text(), expected) << "hold limit " << holdLimit;
    }
}
