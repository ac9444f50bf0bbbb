// The converter session without any window: what loads and what does not, the conversion of
// each option set, when the output buffer is written again and when a box's loan keeps it, and
// what a save asks, refuses and writes. Real files in a temporary folder; no Qt application.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ConverterSession.h"
#include "engine/ConvertText.h"
#include "platform/TestSeams.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
using engine::ConversionOptions;
using engine::ConvertedSizeBound;
using engine::ConvertText;
using engine::SpacesToTabs;
using engine::TabsToSpaces;
using testfiles::ReadFile;
using testfiles::TempFolder;
using testfiles::WriteFile;

namespace {

const std::string kSource = "start:\tmov\tax,  1    ; one\t \r\n\tret\n    done";

ConversionOptions Options(std::uint8_t direction, std::uint8_t width, bool strip, bool truncate) {
    ConversionOptions options;
    options.direction = direction;
    options.tabWidth = width;
    options.stripExcessSpacing = strip ? 1 : 0;
    options.truncateTrailingSpaces = truncate ? 1 : 0;
    return options;
}

// What the engine alone makes of the text up to its first zero byte.
std::string Converted(const std::string& text, const ConversionOptions& options) {
    const std::string source = text.c_str();
    const auto* bytes = reinterpret_cast<const unsigned char*>(source.c_str());
    std::vector<unsigned char> output(ConvertedSizeBound(options, bytes, source.size()) + 16, 0);
    std::uint8_t column = 0;
    const std::size_t length = ConvertText(options, bytes, output.data(), column);
    return std::string(reinterpret_cast<const char*>(output.data()), length);
}

std::string OutputOf(const ConverterSession& session) {
    return reinterpret_cast<const char*>(session.OutputText());
}

class ConverterSessionTest : public testing::Test {
  protected:
    void TearDown() override { sys::SetHeapLimitForTests(SIZE_MAX); }
    std::string Make(const std::string& name, const std::string& bytes) {
        WriteFile(folder_ / name, bytes);
        return folder_ / name;
    }
    TempFolder folder_;
};

TEST_F(ConverterSessionTest, OnlyARegularFileReadWholeLoads) {
    const struct {
        const char* what;
        std::string path;
        bool loads;
        std::uint32_t size;  // the file's length and the terminator
    } cases[] = {
        {"a text", Make("a.asm", kSource), true, static_cast<std::uint32_t>(kSource.size() + 1)},
        {"an empty file", Make("empty.asm", ""), true, 1},
        {"a zero byte inside", Make("zero.asm", std::string("ab\0cd", 5)), true, 6},
        {"a missing file", folder_ / "missing.asm", false, 0},
        {"a folder", folder_.path(), false, 0},
        {"a device", "/dev/null", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConverterSession session;
        ASSERT_TRUE(session.Load(Make("before.asm", "\tbefore\n").c_str()));
        EXPECT_EQ(session.Load(c.path.c_str()), c.loads);
        EXPECT_EQ(session.HasSource(), c.loads);
        EXPECT_EQ(session.SourceSize(), c.size);
        if (c.loads) {
            const std::string bytes = ReadFile(c.path);
            ASSERT_NE(session.SourceText(), nullptr);
            EXPECT_EQ(std::memcmp(session.SourceText(), bytes.c_str(), bytes.size() + 1), 0);
        } else {
            EXPECT_EQ(session.SourceText(), nullptr) << "the old source stayed";
        }
    }
}

TEST_F(ConverterSessionTest, EachOptionSetConvertsTheSourceAsTheEngineDoes) {
    ConverterSession session;
    ASSERT_TRUE(session.Load(Make("a.asm", kSource).c_str()));
    for (const std::uint8_t direction : {TabsToSpaces, SpacesToTabs})
        for (std::uint8_t width = 2; width <= 8; ++width)
            for (const bool strip : {false, true})
                for (const bool truncate : {false, true}) {
                    const ConversionOptions options = Options(direction, width, strip, truncate);
                    SCOPED_TRACE(testing::Message()
                                 << int(direction) << " width " << int(width) << " strip " << strip
                                 << " truncate " << truncate);
                    ASSERT_TRUE(session.Refresh(options));
                    EXPECT_EQ(std::memcmp(&session.Options(), &options, sizeof options), 0);
                    EXPECT_EQ(OutputOf(session), Converted(kSource, options));
                    EXPECT_EQ(session.LendOutput().length, OutputOf(session).size())
                        << "a loan tells the output's length";
                }
}

TEST_F(ConverterSessionTest, WithoutASourceTheOptionsAreKeptAndTheOutputGoes) {
    ConverterSession session;
    const ConversionOptions options = Options(SpacesToTabs, 5, false, true);
    EXPECT_FALSE(session.Refresh(options));
    EXPECT_EQ(session.Options().tabWidth, 5);
    EXPECT_EQ(session.OutputText(), nullptr);

    ASSERT_TRUE(session.Load(Make("a.asm", kSource).c_str()));
    ASSERT_TRUE(session.Refresh(options));
    ASSERT_FALSE(session.Load(folder_.path().c_str()));
    EXPECT_FALSE(session.Refresh(options));
    EXPECT_EQ(session.OutputText(), nullptr) << "an output outlived its source";
    EXPECT_EQ(session.LendOutput().bytes, nullptr);
}

// The contract between the session and the boxes: a buffer no box holds is written again in
// place; one a box holds a loan of is left as the box shows it, and the new text goes elsewhere.
// A loan outlives the session's own hold (the window closing while a box still shows the text).
TEST_F(ConverterSessionTest, ALentOutputIsNeverWrittenAgain) {
    ConverterSession session;
    ASSERT_TRUE(session.Load(Make("a.asm", kSource).c_str()));
    const ConversionOptions wide = Options(TabsToSpaces, 8, false, false);
    const ConversionOptions narrow = Options(TabsToSpaces, 4, false, false);
    ASSERT_TRUE(session.Refresh(wide));
    const unsigned char* first = session.OutputText();
    ASSERT_TRUE(session.Refresh(narrow));
    EXPECT_EQ(session.OutputText(), first) << "a buffer no box held was not reused";
    EXPECT_EQ(OutputOf(session), Converted(kSource, narrow));

    sys::SharedText shown = session.LendOutput();
    ASSERT_NE(shown.bytes, nullptr);
    EXPECT_EQ(shown.bytes.get(), reinterpret_cast<const char*>(first));
    EXPECT_GE(shown.room, Converted(kSource, narrow).size() + 1);
    const std::uint64_t conversions = session.Conversions();
    ASSERT_TRUE(session.Refresh(wide));
    EXPECT_EQ(session.Conversions(), conversions + 1);
    EXPECT_NE(session.OutputText(), first) << "a lent buffer was written again";
    EXPECT_EQ(std::string(shown.bytes.get()), Converted(kSource, narrow));
    EXPECT_EQ(OutputOf(session), Converted(kSource, wide));

    sys::SharedText source = session.LendSource();
    session.Close();
    EXPECT_EQ(session.OutputText(), nullptr);
    EXPECT_EQ(session.SourceText(), nullptr);
    EXPECT_EQ(std::string(shown.bytes.get()), Converted(kSource, narrow));
    EXPECT_EQ(std::string(source.bytes.get()), kSource);
}

TEST_F(ConverterSessionTest, NoOutputWhenItsBufferCannotBeHad) {
    ConverterSession session;
    ASSERT_TRUE(session.Load(Make("a.asm", kSource).c_str()));
    sys::SetHeapLimitForTests(kSource.size() + 1);
    EXPECT_TRUE(session.Refresh(Options(TabsToSpaces, 8, false, false)));
    EXPECT_EQ(session.OutputText(), nullptr);
    EXPECT_EQ(session.LendOutput().bytes, nullptr);
    const std::string target = Make("target.asm", "kept");
    EXPECT_FALSE(session.Save(target.c_str())) << "an empty file was saved in place of a text";
    EXPECT_EQ(ReadFile(target), "kept");
}

TEST_F(ConverterSessionTest, WhatASaveAsksBeforeReplacingAFile) {
    const std::string other = Make("other.asm", "other");
    const struct {
        const char* what;
        void (*change)(const std::string& loaded);
        bool overLoaded;  // asked about the loaded file's own name, or another file
        ConverterSession::Question question;
    } cases[] = {
        {"another file", [](const std::string&) {}, false, ConverterSession::Question::Overwrite},
        {"the loaded file as it was", [](const std::string&) {}, true,
         ConverterSession::Question::Overwrite},
        {"the loaded file, appended to",
         [](const std::string& loaded) {
             std::FILE* file = std::fopen(loaded.c_str(), "ab");
             std::fputs("\tnop\r\n", file);
             std::fclose(file);
         },
         true, ConverterSession::Question::OverwriteChangedFile},
        {"another file in the loaded file's place",
         [](const std::string& loaded) {
             WriteFile(loaded + ".new", kSource);
             fs::rename(loaded + ".new", loaded);
         },
         true, ConverterSession::Question::OverwriteChangedFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string loaded = Make("loaded.asm", kSource);
        ConverterSession session;
        ASSERT_TRUE(session.Load(loaded.c_str()));
        c.change(loaded);
        EXPECT_EQ(session.QuestionBeforeReplacing((c.overLoaded ? loaded : other).c_str()),
                  c.question);
    }
}

TEST_F(ConverterSessionTest, ASourceCutAtAZeroByteIsToldApart) {
    const struct {
        const char* what;
        std::string bytes;
        bool cut;
    } cases[] = {
        {"plain text", kSource, false},
        {"empty", "", false},
        {"a zero byte inside", std::string("\tab\0cd", 6), true},
        {"a zero byte last", std::string("\tab\0", 4), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConverterSession session;
        EXPECT_FALSE(session.SourceCutAtZeroByte());
        ASSERT_TRUE(session.Load(Make("a.asm", c.bytes).c_str()));
        EXPECT_EQ(session.SourceCutAtZeroByte(), c.cut);
        // The box shows the text up to the zero byte, and a loan says where that is.
        const sys::SharedText source = session.LendSource();
        EXPECT_EQ(source.length, std::strlen(c.bytes.c_str()));
        EXPECT_LT(source.length, source.room);
    }
}

TEST_F(ConverterSessionTest, WhatASaveWritesAndWhatItRefuses) {
    // Nothing ever loaded: the chosen file is made empty, as the window has always done.
    {
        ConverterSession session;
        const std::string target = Make("target.asm", "old");
        EXPECT_TRUE(session.Save(target.c_str()));
        EXPECT_EQ(ReadFile(target), "");
    }
    // A converted text goes to a new file, and over the loaded file itself.
    {
        ConverterSession session;
        const std::string loaded = Make("loaded.asm", kSource);
        ASSERT_TRUE(session.Load(loaded.c_str()));
        const ConversionOptions options = Options(SpacesToTabs, 4, false, true);
        ASSERT_TRUE(session.Refresh(options));
        EXPECT_TRUE(session.Save((folder_ / "new.asm").c_str()));
        EXPECT_EQ(ReadFile(folder_ / "new.asm"), Converted(kSource, options));
        EXPECT_TRUE(session.Save(loaded.c_str()));
        EXPECT_EQ(ReadFile(loaded), Converted(kSource, options));
    }
    // A load that failed is never saved over anything: the file it failed on may hold a text
    // too large to load.
    {
        ConverterSession session;
        ASSERT_TRUE(session.Load(Make("first.asm", kSource).c_str()));
        ASSERT_TRUE(session.Refresh(Options(TabsToSpaces, 8, false, false)));
        ASSERT_FALSE(session.Load((folder_ / "gone.asm").c_str()));
        const std::string target = Make("target.asm", "kept");
        EXPECT_FALSE(session.Save(target.c_str()));
        EXPECT_EQ(ReadFile(target), "kept");
        EXPECT_FALSE(fs::exists(folder_ / "gone.asm"));
    }
    // Over the loaded file's name only the loaded file is replaced, never one put in its place.
    {
        ConverterSession session;
        const std::string loaded = Make("swapped.asm", kSource);
        ASSERT_TRUE(session.Load(loaded.c_str()));
        ASSERT_TRUE(session.Refresh(Options(TabsToSpaces, 8, false, false)));
        WriteFile(loaded + ".new", "another text");
        fs::rename(loaded + ".new", loaded);
        EXPECT_FALSE(session.Save(loaded.c_str()));
        EXPECT_EQ(ReadFile(loaded), "another text");
    }
}

}  // namespace
