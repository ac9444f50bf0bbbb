// The working program under faults, with the real window, dialogs and files: names that do not
// lead to a loadable file, files that vanish or cannot be written, and a long run of loads and
// option changes. Each test shows that nothing is lost (the files on disk stay as they were) and
// that the program goes on (the next load or save works). The faults already shown elsewhere
// (FIFOs and devices chosen or typed, a folder dropped, files of 4 GiB and more, a file that grows
// or shrinks while it is read, every failing step of a replacement, a save through a symlink) are
// not repeated here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QPalette>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/support/AppFixture.h"
#include "app/support/ModalDriver.h"
#include "platform/DrawingApi.h"
#include "platform/FileApi.h"
#include "platform/TestSeams.h"
#include "posix/FileSystemCalls.h"
#include "posix/SafeReplace.h"
#include "textview/TextViewer.h"

namespace fs = std::filesystem;

namespace {

class FaultsTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        CreateMainWindow();
    }
    static QString Q(const std::string& s) { return QString::fromStdString(s); }
    static std::vector<QString> Texts(const ModalDriver& driver) {
        std::vector<QString> texts;
        for (const ModalSeen& seen : driver.seen())
            texts.push_back(seen.className == "QMessageBox" ? seen.text : seen.title);
        return texts;
    }
    void LoadSomething() {
        Load(MakeFile("loaded.asm", source_));
        ASSERT_EQ(Text(kOutputBoxId), Converted(source_));
    }
    // The program goes on: a file loads and saves over itself as usual.
    void ExpectLoadAndSaveStillWork() {
        const std::string path = MakeFile("next.asm", source_);
        Load(path);
        EXPECT_EQ(Text(kSourceBoxId), source_);
        ModalDriver driver;
        driver.AcceptProposed().Answer(QMessageBox::Yes);
        Click(kSaveButtonId);
        EXPECT_EQ(Texts(driver), std::vector<QString>({"Save Source File", kOverwriteQuestion}));
        EXPECT_EQ(Contents(path), Converted(source_));
    }
    // Saves by the "Save" button with a typed name, answering Yes to the question and OK to a
    // failure, whichever come; returns what was shown.
    std::vector<QString> SaveAs(const std::string& path) {
        const auto confirm = [](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                QAbstractButton* yes = box->button(QMessageBox::Yes);
                (yes != nullptr ? yes : box->button(QMessageBox::Ok))->click();
            }
        };
        ModalDriver driver;
        driver.TypeName(Q(path)).Then(confirm).Then(confirm);
        Click(kSaveButtonId);
        return Texts(driver);
    }

    const std::string source_ = "start:\tmov\tax, 1\r\n\tret    \r\n";
};

// A file too large to load, and what is not a regular file, chosen in the open dialog or dropped:
// the load fails at once, and saving under the proposed name after one Yes leaves the file as it
// was instead of emptying it. A 5 GB sparse file uses no disk.
TEST_F(FaultsTest, FailedLoadIsNeverSavedOverTheFileThatFailed) {
    const std::string huge = MakeFile("huge.asm", "");
    ASSERT_EQ(::truncate(huge.c_str(), 5'000'000'000ll), 0);
    ASSERT_EQ(::mkfifo(PathOf("fifo.asm").c_str(), 0600), 0);
    for (const std::string& path : {huge, PathOf("fifo.asm"), std::string("/dev/zero")}) {
        for (const bool dropped : {false, true}) {
            SCOPED_TRACE(path + (dropped ? " dropped" : " chosen"));
            LoadSomething();
            if (dropped) {
                DropOn(Viewer(kSourceBoxId)->viewport(), {path});
                EXPECT_EQ(DispatchPosted(), 1);
            } else {
                ModalDriver driver;
                driver.TypeName(Q(path));
                Click(kOpenButtonId);
                EXPECT_EQ(driver.seen().size(), 1u);
            }
            ExpectFailedLoad(path);

            ModalDriver driver;
            driver.AcceptProposed().Answer(QMessageBox::Yes).Answer(QMessageBox::Ok);
            Click(kSaveButtonId);
            EXPECT_EQ(Texts(driver),
                      std::vector<QString>({"Save Source File", kOverwriteQuestion, kSaveFailed}));
            EXPECT_EQ(driver.seen().back().title, "Error!");
        }
    }
    struct stat status;
    ASSERT_EQ(::stat(huge.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 5'000'000'000ll);
    EXPECT_TRUE(fs::is_fifo(PathOf("fifo.asm")));
    EXPECT_EQ(EntryCount(), 3);  // huge.asm, fifo.asm, loaded.asm: no temporary file left
    ExpectLoadAndSaveStillWork();
}

// After a failed load nothing is saved under any name; with nothing ever loaded (a cancelled open
// dialog included) the chosen file is still made empty, as before.
TEST_F(FaultsTest, OnlyAFailedLoadKeepsSaveFromWritingAnEmptyFile) {
    {
        ModalDriver driver;
        driver.Cancel();
        Click(kOpenButtonId);
    }
    EXPECT_EQ(SaveAs(PathOf("first.asm")), std::vector<QString>({"Save Source File"}));
    ASSERT_TRUE(fs::exists(PathOf("first.asm")));
    EXPECT_EQ(fs::file_size(PathOf("first.asm")), 0u);

    Load(PathOf("missing.asm"));
    ExpectFailedLoad(PathOf("missing.asm"));
    EXPECT_EQ(SaveAs(PathOf("other.asm")), std::vector<QString>({"Save Source File", kSaveFailed}));
    EXPECT_FALSE(fs::exists(PathOf("other.asm")));
    EXPECT_FALSE(fs::exists(PathOf("missing.asm")));
    EXPECT_EQ(EntryCount(), 1);

    // A successful load lifts it; an empty file loaded saves as an empty file.
    Load(MakeFile("empty.asm", ""));
    EXPECT_EQ(SaveAs(PathOf("other.asm")), std::vector<QString>({"Save Source File"}));
    ASSERT_TRUE(fs::exists(PathOf("other.asm")));
    EXPECT_EQ(fs::file_size(PathOf("other.asm")), 0u);
}

// A folder typed into the open dialog is opened by the dialog itself, never handed to the load.
TEST_F(FaultsTest, FolderTypedInTheOpenDialogIsNotLoaded) {
    LoadSomething();
    fs::create_directory(PathOf("folder.asm"));
    QString shownFolder;
    ModalDriver driver;
    driver.Then([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(Q(PathOf("folder.asm")));
        static_cast<QDialog*>(dialog)->accept();
        shownFolder = dialog->directory().absolutePath();
        EXPECT_TRUE(dialog->isVisible());
        dialog->reject();
    });
    Click(kOpenButtonId);
    EXPECT_EQ(driver.stepsLeft(), 0);
    EXPECT_EQ(shownFolder, Q(PathOf("folder.asm")));
    EXPECT_EQ(Text(kSourceBoxId), source_);
    EXPECT_STREQ(State().openFileName, PathOf("loaded.asm").c_str());
}

// The file goes between the dialog and the read: deleted after it was chosen, the load fails;
// deleted after it was opened (the read seam acts just before the read), the open file still
// reads whole.
std::string vanishingFile;
long DeleteThenRead(int fd, void* buffer, std::size_t bytes) {
    ::unlink(vanishingFile.c_str());
    return ::read(fd, buffer, bytes);
}

TEST_F(FaultsTest, FileDeletedBetweenTheDialogAndTheRead) {
    const std::string path = MakeFile("gone.asm", source_);
    LoadSomething();
    {
        ModalDriver driver;
        driver.Then([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->selectFile(Q(path));
            ASSERT_EQ(::unlink(path.c_str()), 0);
            static_cast<QDialog*>(dialog)->accept();
        });
        Click(kOpenButtonId);
        EXPECT_EQ(driver.stepsLeft(), 0);
    }
    ExpectFailedLoad(path);

    vanishingFile = MakeFile("gone.asm", source_);
    sys::SetFileCallsForTests(sys::WithRead(DeleteThenRead));
    Load(vanishingFile);
    sys::SetFileCallsForTests(sys::SystemFileCalls());
    EXPECT_FALSE(fs::exists(vanishingFile));
    EXPECT_EQ(Text(kSourceBoxId), source_);
    EXPECT_EQ(Text(kOutputBoxId), Converted(source_));
    ExpectLoadAndSaveStillWork();
}

// A disk that fills after part of the text was written, through a symlink: the link's target
// keeps its old bytes and no temporary file is left beside it.
std::size_t roomLeft = 0;
ssize_t WriteUntilFull(int fd, const void* data, size_t size) {
    if (roomLeft == 0) {
        errno = ENOSPC;
        return -1;
    }
    const ssize_t written = ::write(fd, data, std::min(size, roomLeft));
    if (written > 0)
        roomLeft -= static_cast<std::size_t>(written);
    return written;
}

TEST_F(FaultsTest, SavesThatCannotBeMadeLeaveEverythingAsItWas) {
    std::string big;
    while (big.size() < 300'000)
        big += source_;
    const std::string real = MakeFile("real.asm", big);
    fs::create_symlink("real.asm", PathOf("link.asm"));
    fs::create_symlink("no-such-folder/x.asm", PathOf("dangling.asm"));
    fs::create_symlink("loop.asm", PathOf("loop.asm"));
    Load(PathOf("link.asm"));
    ASSERT_EQ(Text(kSourceBoxId), big);

    EXPECT_EQ(SaveAs(PathOf("no-such-folder/out.asm")),
              std::vector<QString>({"Save Source File", kSaveFailed}));
    EXPECT_FALSE(fs::exists(PathOf("no-such-folder")));
    EXPECT_EQ(SaveAs(PathOf("dangling.asm")),
              std::vector<QString>({"Save Source File", kOverwriteQuestion, kSaveFailed}));
    EXPECT_TRUE(fs::is_symlink(PathOf("dangling.asm")));
    EXPECT_EQ(SaveAs(PathOf("loop.asm")),
              std::vector<QString>({"Save Source File", kOverwriteQuestion, kSaveFailed}));
    EXPECT_TRUE(fs::is_symlink(PathOf("loop.asm")));

    safe::FileSystemCalls calls = safe::SystemFileCalls();
    calls.write = WriteUntilFull;
    roomLeft = 100'000;
    safe::SetFileSystemCalls(calls);
    EXPECT_EQ(SaveAs(PathOf("link.asm")),
              std::vector<QString>({"Save Source File", kOverwriteQuestion, kSaveFailed}));
    safe::SetFileSystemCalls(safe::SystemFileCalls());
    EXPECT_EQ(roomLeft, 0u) << "the disk never filled";
    EXPECT_TRUE(Contents(real) == big) << "the link's target changed";
    EXPECT_TRUE(fs::is_symlink(PathOf("link.asm")));
    EXPECT_EQ(EntryCount(), 4);

    // The same save with room to spare goes through.
    EXPECT_EQ(SaveAs(PathOf("link.asm")),
              std::vector<QString>({"Save Source File", kOverwriteQuestion}));
    EXPECT_TRUE(Contents(real) == Converted(big)) << "not saved";
}

// A thousand loads and option changes through the real controls. Leaks are found by the
// sanitizer build's leak check at exit; in a plain build the peak memory after 1000 rounds must
// stay near the peak after 100 (a source or output buffer lost per round would add 60 MB).
long PeakKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(FaultsTest, AThousandLoadsAndOptionChangesHoldNoMoreMemory) {
    std::string text;
    while (text.size() < 64 * 1024)
        text += source_;
    const std::string paths[] = {MakeFile("a.asm", text), MakeFile("b.asm", text + "\tend\r\n"),
                                 PathOf("missing.asm")};
    [[maybe_unused]] long peakAfter100 = 0;
    for (int round = 1; round <= 1000; ++round) {
        Load(paths[round % 10 == 0 ? 2 : round % 2]);
        switch (round % 4) {
            case 0:
                ChooseFromList(kDirectionBoxId, (round / 4) % 2);
                break;
            case 1:
                ChooseFromList(kWidthBoxId, round % 7);
                break;
            case 2:
                Click(kStripBoxId);
                break;
            default:
                Click(kTruncateBoxId);
                break;
        }
        if (round == 100)
            peakAfter100 = PeakKilobytes();
    }
    // The program goes on: a load shows the file, converted under the options on screen.
    Load(paths[1]);
    EXPECT_EQ(Text(kSourceBoxId), text + "\tend\r\n");
    EXPECT_EQ(Text(kOutputBoxId), Converted(text + "\tend\r\n"));
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator holds freed blocks back on purpose, so only a plain build's peak
    // says anything.
    EXPECT_LT(PeakKilobytes() - peakAfter100, 24 * 1024);
#endif
}

}  // namespace
