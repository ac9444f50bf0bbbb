// Saving the converted text with the real window, dialogs, message boxes and files: the question
// before an existing file is replaced, names typed and declined, the empty save with nothing
// loaded, and failures at each step of the replacement, which must leave the old file as it was.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/MainWindowProc.h"
#include "app/support/AppFixture.h"
#include "app/support/ModalDriver.h"
#include "platform/OurCalls.h"
#include "platform/ShellApi.h"
#include "posix/FileSystemCalls.h"
#include "posix/SafeReplace.h"

using engine::SpacesToTabs;

namespace fs = std::filesystem;

namespace {

class SaveTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        CreateMainWindow();
    }
    static QString Q(const std::string& s) { return QString::fromStdString(s); }
    std::vector<QString> Texts(const ModalDriver& driver) const {
        std::vector<QString> texts;
        for (const ModalSeen& seen : driver.seen())
            texts.push_back(seen.className == "QMessageBox" ? seen.text : seen.title);
        return texts;
    }
    const std::string source_ = "start:\tmov\tax, 1\r\n\tret\r\n";
};

TEST_F(SaveTest, NewNameIsWrittenWithoutAQuestionAndTheSecondTimeAsks) {
    Load(MakeFile("a.asm", source_));
    const std::string target = PathOf("out.asm");
    {
        ModalDriver driver;
        driver.TypeName(Q(target));
        Click(kSaveButtonId);
        EXPECT_EQ(Texts(driver), std::vector<QString>({"Save Source File"}));
    }
    EXPECT_EQ(Contents(target), Converted(source_));
    EXPECT_STREQ(State().saveFileName, target.c_str());
    ChooseFromList(kDirectionBoxId, 1);  // something else to write
    ModalDriver driver;
    driver.AcceptProposed().Answer(QMessageBox::Yes);
    Click(kSaveButtonId);
    EXPECT_EQ(Texts(driver), std::vector<QString>({"Save Source File", kOverwriteQuestion}));
    EXPECT_EQ(driver.seen()[1].title, "Error!");
    EXPECT_EQ(driver.seen()[1].buttons.size(), 2u);
    EXPECT_FALSE(driver.seen()[1].hasIcon);
    EXPECT_EQ(Contents(target), Converted(source_, SpacesToTabs, 8, false, false));
    EXPECT_EQ(EntryCount(), 2);
}

TEST_F(SaveTest, NameWithoutExtensionIsWrittenWithoutOne) {
    Load(MakeFile("a.asm", source_));
    ModalDriver driver;
    driver.TypeName(Q(PathOf("plain")));
    Click(kSaveButtonId);
    EXPECT_TRUE(fs::exists(PathOf("plain")));
    EXPECT_EQ(EntryCount(), 2);
}

TEST_F(SaveTest, NoKeepsTheFileAndTheNextSaveProposesTheDeclinedName) {
    const std::string path = MakeFile("a.asm", source_);
    const std::string other = MakeFile("other.asm", "keep me");
    Load(path);
    {
        ModalDriver driver;
        driver.TypeName(Q(other)).Answer(QMessageBox::No);
        Click(kSaveButtonId);
        EXPECT_EQ(Texts(driver), std::vector<QString>({"Save Source File", kOverwriteQuestion}));
    }
    EXPECT_EQ(Contents(other), "keep me");
    ModalDriver driver;
    driver.Cancel();
    Click(kSaveButtonId);
    ASSERT_EQ(driver.seen().size(), 1u);
    EXPECT_EQ(driver.seen()[0].name, "other.asm");
    EXPECT_EQ(Contents(other), "keep me");
    EXPECT_EQ(Contents(path), source_);
}

TEST_F(SaveTest, CancelledSaveAndOtherCodesWriteNothing) {
    const std::string path = MakeFile("a.asm", source_);
    Load(path);
    {
        ModalDriver driver;
        driver.Cancel();
        Click(kSaveButtonId);
        EXPECT_EQ(driver.seen().size(), 1u);
    }
    ModalDriver driver;
    driver.Cancel();
    for (const sys::WORD code : {sys::BN_SETFOCUS, sys::BN_KILLFOCUS, sys::BN_DOUBLECLICKED})
        MainWindowProc(window_, sys::WM_COMMAND, sys::MAKEWPARAM(kSaveButtonId, code), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(driver.seen().empty());
    EXPECT_EQ(Contents(path), source_);
    EXPECT_EQ(EntryCount(), 1);
}

// Nothing loaded: the chosen file is made empty, after the question when it exists.
TEST_F(SaveTest, WithNothingLoadedTheChosenFileIsMadeEmpty) {
    {
        ModalDriver driver;
        driver.TypeName(Q(PathOf("new.asm")));
        Click(kSaveButtonId);
        EXPECT_EQ(driver.seen().size(), 1u);
    }
    ASSERT_TRUE(fs::exists(PathOf("new.asm")));
    EXPECT_EQ(fs::file_size(PathOf("new.asm")), 0u);

    const std::string existing = MakeFile("old.asm", "old");
    ModalDriver driver;
    driver.TypeName(Q(existing)).Answer(QMessageBox::Yes);
    Click(kSaveButtonId);
    EXPECT_EQ(Texts(driver), std::vector<QString>({"Save Source File", kOverwriteQuestion}));
    EXPECT_EQ(fs::file_size(existing), 0u);
}

TEST_F(SaveTest, OutputWithAZeroByteIsWrittenUpToItAfterTheQuestion) {
    Load(MakeFile("a.asm", std::string("\tab\0cd", 6)));
    ModalDriver driver;
    driver.TypeName(Q(PathOf("out.asm"))).Answer(QMessageBox::Yes);
    Click(kSaveButtonId);
    EXPECT_EQ(Texts(driver), std::vector<QString>({"Save Source File", kZeroByteQuestion}));
    EXPECT_EQ(Contents(PathOf("out.asm")), "        ab");
}

// The window shows a file that holds a zero byte only up to it, and Save proposes that file's own
// name: one Yes to the overwrite question would cut the file there. A second question comes
// first; No leaves the file byte for byte, Yes writes the text that is shown, converted.
TEST_F(SaveTest, FileWithAZeroByteIsCutOnlyAfterASecondYes) {
    struct Case {
        const char* name;
        std::string bytes;
        QMessageBox::StandardButton answer;
    } cases[] = {
        {"No", std::string("\tkeep\r\n\0\tthe tail\r\n", 19), QMessageBox::No},
        {"Yes", std::string("\tkeep\r\n\0\tthe tail\r\n", 19), QMessageBox::Yes},
        // UTF-16: the zero byte comes right after the first character.
        {"UTF-16 No", std::string("\xFF\xFE\t\0x\0\r\0\n\0", 10), QMessageBox::No},
        {"UTF-16 Yes", std::string("\xFF\xFE\t\0x\0\r\0\n\0", 10), QMessageBox::Yes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeFile("zero.asm", c.bytes);
        Load(path);
        const unsigned char* output = State().session.OutputText();
        const std::uint64_t conversions = State().session.Conversions();
        ModalDriver driver;
        driver.AcceptProposed().Answer(QMessageBox::Yes).Answer(c.answer);
        Click(kSaveButtonId);
        ASSERT_EQ(Texts(driver), std::vector<QString>(
                                     {"Save Source File", kOverwriteQuestion, kZeroByteQuestion}));
        const ModalSeen& question = driver.seen()[2];
        EXPECT_EQ(question.title, "Error!");
        EXPECT_EQ(question.buttons.size(), 2u);
        EXPECT_EQ(question.defaultButton, QMessageBox().addButton(QMessageBox::Yes)->text());
        EXPECT_FALSE(question.hasIcon);
        EXPECT_EQ(question.parent, sys::WidgetOf(window_));
        const std::string shown = c.bytes.c_str();
        EXPECT_EQ(Contents(path), c.answer == QMessageBox::No ? c.bytes : Converted(shown));
        EXPECT_EQ(EntryCount(), 1);
        // Nothing else changed: the same text, shown the same.
        EXPECT_EQ(State().session.OutputText(), output);
        EXPECT_EQ(State().session.Conversions(), conversions);
        EXPECT_EQ(Text(kSourceBoxId), shown);
        EXPECT_STREQ(State().saveFileName, path.c_str());
    }
}

// A path too long for the 256-byte name buffer cannot be handed over by the dialog: that is a
// failed save, said so, not a cancel. Nothing is written and the proposal stays as it was.
TEST_F(SaveTest, SavePathTooLongForTheNameBufferShowsTheFailure) {
    const std::string path = MakeFile("a.asm", source_);
    Load(path);
    const std::string tooLong = PathOf(std::string(256 - folder_.size(), 'n'));  // 257 bytes
    ASSERT_EQ(tooLong.size(), 257u);
    ModalDriver driver;
    driver.TypeName(Q(tooLong)).Answer(QMessageBox::Ok);
    Click(kSaveButtonId);
    EXPECT_EQ(Texts(driver), std::vector<QString>({"Save Source File", kSaveFailed}));
    EXPECT_EQ(driver.seen()[1].title, "Error!");
    EXPECT_EQ(driver.seen()[1].buttons.size(), 1u);
    EXPECT_FALSE(fs::exists(tooLong));
    EXPECT_EQ(EntryCount(), 1);
    EXPECT_EQ(Contents(path), source_);
    EXPECT_STREQ(State().saveFileName, path.c_str());
    EXPECT_EQ(sys::CommDlgExtendedError(), sys::FNERR_BUFFERTOOSMALL);

    // 255 bytes still fit, and a cancel is still no failure.
    const std::string longest = PathOf(std::string(254 - folder_.size(), 'n'));
    {
        ModalDriver fits;
        fits.TypeName(Q(longest));
        Click(kSaveButtonId);
        EXPECT_EQ(Texts(fits), std::vector<QString>({"Save Source File"}));
    }
    EXPECT_EQ(Contents(longest), Converted(source_));
    ModalDriver cancelled;
    cancelled.Cancel();
    Click(kSaveButtonId);
    EXPECT_EQ(Texts(cancelled), std::vector<QString>({"Save Source File"}));
    EXPECT_EQ(sys::CommDlgExtendedError(), 0u);
}

// Each step of the replacement made to fail: the message, and the old file byte for byte.
TEST_F(SaveTest, FailedSaveShowsTheMessageAndLeavesTheOldFile) {
    struct Case {
        const char* step;
        void (*breakIt)(safe::FileSystemCalls&);
    } cases[] = {
        {"create",
         [](safe::FileSystemCalls& c) {
             c.openat = [](int, const char*, int, mode_t) {
                 errno = EROFS;
                 return -1;
             };
         }},
        {"write",
         [](safe::FileSystemCalls& c) {
             c.write = [](int, const void*, size_t) -> ssize_t {
                 errno = ENOSPC;
                 return -1;
             };
         }},
        {"flush",
         [](safe::FileSystemCalls& c) {
             c.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         }},
        {"rename",
         [](safe::FileSystemCalls& c) {
             c.renameat2 = [](int, const char*, int, const char*, unsigned) {
                 errno = EXDEV;
                 return -1;
             };
         }},
    };
    const std::string path = MakeFile("a.asm", source_);
    Load(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        safe::FileSystemCalls calls = safe::SystemFileCalls();
        c.breakIt(calls);
        safe::SetFileSystemCalls(calls);
        ModalDriver driver;
        driver.AcceptProposed().Answer(QMessageBox::Yes).Answer(QMessageBox::Ok);
        Click(kSaveButtonId);
        safe::SetFileSystemCalls(safe::SystemFileCalls());
        EXPECT_EQ(Texts(driver),
                  std::vector<QString>({"Save Source File", kOverwriteQuestion, kSaveFailed}));
        EXPECT_EQ(driver.seen().back().title, "Error!");
        EXPECT_EQ(driver.seen().back().buttons.size(), 1u);
        EXPECT_EQ(Contents(path), source_);
        EXPECT_EQ(EntryCount(), 1);
    }
    // The program goes on as before: the next save succeeds.
    ModalDriver driver;
    driver.AcceptProposed().Answer(QMessageBox::Yes);
    Click(kSaveButtonId);
    EXPECT_EQ(Contents(path), Converted(source_));
}

TEST_F(SaveTest, SaveThroughASymlinkReplacesItsTargetAndKeepsTheLinkAndMode) {
    const std::string real = MakeFile("real.asm", source_);
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    fs::create_symlink("real.asm", PathOf("link.asm"));
    Load(PathOf("link.asm"));
    ModalDriver driver;
    driver.AcceptProposed().Answer(QMessageBox::Yes);
    Click(kSaveButtonId);
    EXPECT_EQ(driver.seen().size(), 2u);
    EXPECT_TRUE(fs::is_symlink(PathOf("link.asm")));
    EXPECT_EQ(Contents(real), Converted(source_));
    struct stat status;
    ASSERT_EQ(::stat(real.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(EntryCount(), 2);
}

TEST_F(SaveTest, ExistingTargetThatIsNotARegularFileIsNotReplaced) {
    ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
    Load(MakeFile("a.asm", source_));
    ModalDriver driver;
    driver.TypeName(Q(PathOf("fifo"))).Answer(QMessageBox::Yes).Answer(QMessageBox::Ok);
    Click(kSaveButtonId);
    EXPECT_EQ(Texts(driver),
              std::vector<QString>({"Save Source File", kOverwriteQuestion, kSaveFailed}));
    EXPECT_TRUE(fs::is_fifo(PathOf("fifo")));
    EXPECT_EQ(EntryCount(), 2);
}

// Between Open and Save the loaded file's name becomes a symlink to another file, or another file
// is put in its place: the person is told that the file changed, and even after Yes saving over
// the loaded name writes to neither and shows the one message. A read-only file is not replaced
// either.
TEST_F(SaveTest, OnlyTheLoadedFileIsReplacedAndNeverAReadOnlyOne) {
    const std::string victim = MakeFile("victim.txt", "victim's text");
    const struct {
        const char* what;
        void (*change)(const std::string& path, const std::string& victim);
        std::string kept;  // what stays at the loaded name
    } cases[] = {
        {"swapped for a symlink",
         [](const std::string& path, const std::string& victim) {
             fs::remove(path);
             fs::create_symlink(victim, path);
         },
         "victim's text"},
        {"another file put in its place",
         [](const std::string& path, const std::string&) {
             // Made before the old one goes, so that it cannot take the old one's inode.
             std::FILE* other = std::fopen((path + ".new").c_str(), "w");
             std::fputs("another text", other);
             std::fclose(other);
             fs::rename(path + ".new", path);
         },
         "another text"},
        {"made read-only",
         [](const std::string& path, const std::string&) {
             ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = MakeFile("loaded.asm", source_);
        Load(path);
        c.change(path, victim);
        ModalDriver driver;
        driver.AcceptProposed().Answer(QMessageBox::Yes).Answer(QMessageBox::Ok);
        Click(kSaveButtonId);
        EXPECT_EQ(Texts(driver),
                  std::vector<QString>({"Save Source File", kChangedQuestion, kSaveFailed}));
        EXPECT_EQ(Contents(victim), "victim's text");
        EXPECT_EQ(Contents(path), c.kept.empty() ? source_ : c.kept);
        EXPECT_EQ(EntryCount(), 2);
        fs::remove(path);
    }
}

// The loaded file was written to elsewhere (a line appended) before Save: the converted text
// lacks that line, so the question says the file changed, in place of the ordinary one. No keeps
// the file with its new line; Yes replaces it. A file left as it was loaded gets the ordinary
// question.
TEST_F(SaveTest, SavingOverAFileChangedSinceItWasLoadedSaysSo) {
    const struct {
        const char* what;
        bool append;
        QMessageBox::StandardButton answer;
        const char* question;
        bool replaced;
    } cases[] = {
        {"appended to, No", true, QMessageBox::No, kChangedQuestion, false},
        {"appended to, Yes", true, QMessageBox::Yes, kChangedQuestion, true},
        {"as it was loaded, Yes", false, QMessageBox::Yes, kOverwriteQuestion, true},
    };
    const std::string added = "\tnop\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = MakeFile("edited.asm", source_);
        Load(path);
        if (c.append) {
            std::FILE* file = std::fopen(path.c_str(), "ab");
            ASSERT_NE(file, nullptr);
            std::fputs(added.c_str(), file);
            std::fclose(file);
        }
        const std::string onDisk = Contents(path);
        ModalDriver driver;
        driver.AcceptProposed().Answer(c.answer);
        Click(kSaveButtonId);
        EXPECT_EQ(Texts(driver), std::vector<QString>({"Save Source File", c.question}));
        EXPECT_EQ(Contents(path), c.replaced ? Converted(source_) : onDisk);
        EXPECT_EQ(EntryCount(), 1);
        fs::remove(path);
    }
}

}  // namespace
