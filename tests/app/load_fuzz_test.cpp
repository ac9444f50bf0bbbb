// A short fuzz of the whole road of a file through the working program, from fixed seeds so that
// it runs the same in every build: random files (bytes biased toward tabs, spaces, line ends,
// zero bytes and high bytes; empty to a few KB) are loaded into the real window, by the load
// behind the open dialog or by a drop, with random options set through the real controls, then
// saved over a copy through the real save dialog and question. The left box must show the file's
// bytes up to the first zero byte, and the saved file must hold exactly the engine's conversion
// of those bytes. The engine's own fuzzing against the reference converter is left to fuzz/.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "app/support/AppFixture.h"
#include "app/support/ModalDriver.h"
#include "engine/ConversionOptions.h"
#include "textview/TextViewer.h"

using engine::SpacesToTabs;
using engine::TabsToSpaces;

namespace {

class LoadFuzzTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        CreateMainWindow();
    }

    // The options as the person set them, kept apart from the program's own record.
    struct Options {
        std::uint8_t direction = TabsToSpaces;
        std::uint8_t width = 8;
        bool strip = false, truncate = false;
    };

    static std::string RandomBytes(std::mt19937& random) {
        static const char kSpacing[] = {' ', ' ', ' ', ' ', '\t', '\t', '\t', '\r', '\n'};
        std::size_t length = 0;
        switch (random() % 8) {
            case 0:
                length = 0;
                break;
            case 1:
            case 2:
                length = 1 + random() % 16;
                break;
            default:
                length = random() % 4096;
                break;
        }
        // A zero byte ends the text, so only one file in four holds any.
        const bool zeros = random() % 4 == 0;
        std::string bytes(length, '\0');
        for (char& byte : bytes) {
            const unsigned kind = random() % 200;
            if (kind < 90)
                byte = kSpacing[random() % sizeof kSpacing];
            else if (kind < 91 && zeros)
                byte = '\0';
            else if (kind < 120)
                byte = static_cast<char>(0x80 + random() % 0x80);
            else
                byte = static_cast<char>(0x21 + random() % 0x5E);
        }
        return bytes;
    }

    // One random change through the real controls; a click on a disabled check box does nothing.
    void ChangeAnOption(std::mt19937& random, Options& options) {
        switch (random() % 4) {
            case 0: {
                const int index = static_cast<int>(random() % 2);
                ChooseFromList(kDirectionBoxId, index);
                options.direction = index == 0 ? TabsToSpaces : SpacesToTabs;
                break;
            }
            case 1: {
                const int index = static_cast<int>(random() % 7);
                ChooseFromList(kWidthBoxId, index);
                options.width = static_cast<std::uint8_t>(index + 2);
                break;
            }
            case 2:
                Click(kStripBoxId);
                if (options.direction == TabsToSpaces)
                    options.strip = !options.strip;
                break;
            default:
                Click(kTruncateBoxId);
                if (options.direction == SpacesToTabs)
                    options.truncate = !options.truncate;
                break;
        }
    }

    void RunSeed(unsigned seed, int files) {
        std::mt19937 random(seed);
        Options options;
        const std::string copy = PathOf("copy.asm");
        for (int i = 0; i < files && !HasFailure(); ++i) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", file " + std::to_string(i));
            const std::string bytes = RandomBytes(random);
            const std::string shown = bytes.c_str();  // up to the first zero byte
            const std::string path = MakeFile("source.asm", bytes);
            MakeFile("copy.asm", bytes);

            for (int changes = static_cast<int>(random() % 3); changes > 0; --changes)
                ChangeAnOption(random, options);
            if (random() % 2 == 0) {
                Load(path);
            } else {
                DropOn(Viewer(random() % 2 ? kSourceBoxId : kOutputBoxId)->viewport(), {path});
                ASSERT_EQ(DispatchPosted(), 1);
            }
            EXPECT_TRUE(Text(kSourceBoxId) == shown) << "the left box differs";

            // A text cut at a zero byte of its file is saved only after its own question.
            const bool cut = shown.size() != bytes.size();
            ModalDriver driver;
            driver.TypeName(QString::fromStdString(copy)).Answer(QMessageBox::Yes);
            if (cut)
                driver.Answer(QMessageBox::Yes);
            Click(kSaveButtonId);
            ASSERT_EQ(driver.seen().size(), cut ? 3u : 2u);
            if (cut) {
                EXPECT_EQ(driver.seen()[2].text, kZeroByteQuestion);
            }
            const std::string expected =
                Converted(shown, options.direction, options.width, options.strip, options.truncate);
            EXPECT_TRUE(Contents(copy) == expected) << "the saved file differs";
            EXPECT_TRUE(Text(kOutputBoxId) == expected) << "the right box differs";
            EXPECT_TRUE(Contents(path) == bytes) << "the source changed";
        }
        EXPECT_EQ(EntryCount(), 2);  // no temporary file left behind
    }
};

TEST_F(LoadFuzzTest, Seed1) {
    RunSeed(1, 100);
}
TEST_F(LoadFuzzTest, Seed2) {
    RunSeed(2, 100);
}
TEST_F(LoadFuzzTest, Seed3) {
    RunSeed(3, 100);
}

}  // namespace
