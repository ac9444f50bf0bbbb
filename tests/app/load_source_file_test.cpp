// Loading a source file with the real window, dialogs and files: by the open dialog and by
// drops, the names that move between the dialogs, and every way a load can fail, which must
// leave both boxes empty, no source and no output, and never hang.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/LoadSourceFile.h"
#include "app/MainWindowProc.h"
#include "app/support/AppFixture.h"
#include "app/support/ModalDriver.h"
#include "platform/FileApi.h"
#include "platform/OurCalls.h"
#include "platform/ShellApi.h"
#include "platform/TestSeams.h"
#include "textview/TextViewer.h"

namespace fs = std::filesystem;

namespace {

class SourceFileTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        CreateMainWindow();
    }
    // A loaded file, so that a failed load shows it emptied everything.
    void LoadSomething() {
        Load(MakeFile("loaded.asm", "\told\r\n"));
        ASSERT_NE(State().session.OutputText(), nullptr);
        ASSERT_EQ(Text(kOutputBoxId), "        old\r\n");
    }
    // Opens by the "Open" button with a typed name.
    void OpenTyped(const std::string& path) {
        ModalDriver driver;
        driver.TypeName(QString::fromStdString(path));
        Click(kOpenButtonId);
        ASSERT_EQ(driver.seen().size(), 1u);
        EXPECT_EQ(driver.seen()[0].title, "Open Source File");
    }
};

TEST_F(SourceFileTest, OpenedFileIsShownConvertedAndProposedForSaving) {
    const std::string source = "a\tb\r\nc\n\td";
    const std::string path = MakeFile("a.asm", source);
    OpenTyped(path);
    EXPECT_EQ(State().session.SourceSize(), source.size() + 1);
    ASSERT_NE(State().session.SourceText(), nullptr);
    EXPECT_EQ(std::memcmp(State().session.SourceText(), source.c_str(), source.size() + 1), 0);
    EXPECT_EQ(Text(kSourceBoxId), source);
    EXPECT_EQ(Text(kOutputBoxId), Converted(source));
    EXPECT_STREQ(State().openFileName, path.c_str());
    EXPECT_STREQ(State().saveFileName, path.c_str());
}

TEST_F(SourceFileTest, EmptyFileAndFileWithAZeroByte) {
    Load(MakeFile("empty.asm", ""));
    EXPECT_EQ(State().session.SourceSize(), 1u);
    EXPECT_EQ(Text(kSourceBoxId), "");
    ASSERT_NE(State().session.OutputText(), nullptr);
    EXPECT_EQ(State().session.OutputText()[0], 0);
    EXPECT_EQ(Text(kOutputBoxId), "");

    Load(MakeFile("zero.asm", std::string("\tab\0cd", 6)));
    EXPECT_EQ(State().session.SourceSize(), 7u);
    EXPECT_EQ(std::memcmp(State().session.SourceText(), "\tab\0cd\0", 7), 0);
    EXPECT_EQ(Text(kSourceBoxId), "\tab");
    EXPECT_EQ(Text(kOutputBoxId), "        ab");
}

TEST_F(SourceFileTest, CancelledOpenChangesNothingAndOtherCodesAreIgnored) {
    LoadSomething();
    const unsigned char* source = State().session.SourceText();
    {
        ModalDriver driver;
        driver.Cancel();
        Click(kOpenButtonId);
        EXPECT_EQ(driver.seen().size(), 1u);
    }
    EXPECT_EQ(State().session.SourceText(), source);
    EXPECT_EQ(Text(kSourceBoxId), "\told\r\n");
    EXPECT_EQ(Text(kOutputBoxId), "        old\r\n");
    EXPECT_STREQ(State().openFileName, PathOf("loaded.asm").c_str());

    ModalDriver driver;
    driver.Cancel();
    for (const sys::WORD code : {sys::BN_SETFOCUS, sys::BN_KILLFOCUS, sys::BN_DOUBLECLICKED})
        MainWindowProc(window_, sys::WM_COMMAND, sys::MAKEWPARAM(kOpenButtonId, code), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(driver.seen().empty());
    EXPECT_EQ(State().session.SourceText(), source);
}

TEST_F(SourceFileTest, NextOpenStartsWithTheLastNameOpenedOrDropped) {
    const std::string first = MakeFile("first.asm", "1");
    const std::string dropped = MakeFile("dropped.inc", "2");
    OpenTyped(first);
    {
        ModalDriver driver;
        driver.Cancel();
        Click(kOpenButtonId);
        ASSERT_EQ(driver.seen().size(), 1u);
        EXPECT_EQ(driver.seen()[0].directory, QString::fromStdString(folder_));
        EXPECT_EQ(driver.seen()[0].name, "first.asm");
    }
    DropOn(Viewer(kOutputBoxId)->viewport(), {dropped});
    DispatchPosted();
    EXPECT_EQ(Text(kSourceBoxId), "2");
    ModalDriver driver;
    driver.Cancel();
    Click(kOpenButtonId);
    ASSERT_EQ(driver.seen().size(), 1u);
    EXPECT_EQ(driver.seen()[0].name, "dropped.inc");
}

TEST_F(SourceFileTest, OfSeveralDroppedFilesTheFirstIsLoaded) {
    LoadSomething();
    const std::string first = MakeFile("one.asm", "one\r\n");
    DropOn(Widget(kSaveButtonId),
           {first, MakeFile("two.asm", "two"), MakeFile("three.asm", "three")});
    EXPECT_EQ(DispatchPosted(), 1);
    EXPECT_EQ(Text(kSourceBoxId), "one\r\n");
    EXPECT_STREQ(State().saveFileName, first.c_str());
}

TEST_F(SourceFileTest, TheSameFileOpenedTwiceIsReadAfresh) {
    const std::string path = MakeFile("a.asm", "first");
    Load(path);
    std::ofstream(path, std::ios::binary) << "second\tversion";
    Load(path);
    EXPECT_EQ(Text(kSourceBoxId), "second\tversion");
    EXPECT_EQ(State().session.SourceSize(), 15u);
}

// A name that does not name a loadable regular file: the load fails whole and never waits.
TEST_F(SourceFileTest, WhatIsNotARegularFileDoesNotLoad) {
    ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);  // no writer: a blocking open would hang
    fs::create_directory(PathOf("folder"));
    for (const std::string& path : {PathOf("fifo"), PathOf("folder"), std::string("/dev/zero"),
                                    std::string("/dev/null"), PathOf("missing.asm")}) {
        SCOPED_TRACE(path);
        LoadSomething();
        Load(path);
        ExpectFailedLoad(path);
    }
}

TEST_F(SourceFileTest, DevicesAndFifosChosenOrDroppedDoNotLoad) {
    ASSERT_EQ(::mkfifo(PathOf("fifo.asm").c_str(), 0600), 0);
    LoadSomething();
    OpenTyped(PathOf("fifo.asm"));
    ExpectFailedLoad(PathOf("fifo.asm"));

    LoadSomething();
    OpenTyped("/dev/zero");
    ExpectFailedLoad("/dev/zero");

    fs::create_directory(PathOf("folder"));
    LoadSomething();
    DropOn(Viewer(kSourceBoxId)->viewport(), {PathOf("folder")});
    DispatchPosted();
    ExpectFailedLoad(PathOf("folder"));
}

// Opening a FIFO releases a writer waiting on it, and a device may act on the open itself: the
// type is checked first and such a name is never opened. An inotify watch on the FIFO sees every
// open of it, by anyone.
TEST_F(SourceFileTest, FifoChosenInTheDialogIsNeverOpened) {
    const std::string fifo = PathOf("pipe.asm");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE), 0);
    char events[4096];
    LoadSomething();
    OpenTyped(fifo);
    ExpectFailedLoad(fifo);
    errno = 0;
    EXPECT_EQ(::read(watch, events, sizeof events), -1) << "the FIFO was opened";
    EXPECT_EQ(errno, EAGAIN);

    // The watch does see an open of it.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_GT(::read(watch, events, sizeof events), 0);
    ::close(watch);
}

// A name is bytes: one that is not valid UTF-8, dropped as a file manager drops it (its bytes
// percent-encoded in the URL), loads that very file, and Save's proposal writes that very file
// back, with no other file made beside it.
TEST_F(SourceFileTest, DroppedNameThatIsNotUtf8LoadsAndSavesUnderItsOwnBytes) {
    const std::string source = "\tcaf\xE9\r\n";
    const std::string path = MakeFile("caf\xE9.asm", source);
    MakeFile("caf\xEF\xBF\xBD.asm", "the name as text would read it");
    LoadSomething();
    DropOn(Viewer(kSourceBoxId)->viewport(), {path});
    ASSERT_EQ(DispatchPosted(), 1);
    EXPECT_EQ(Text(kSourceBoxId), source);
    EXPECT_EQ(Text(kOutputBoxId), Converted(source));
    EXPECT_STREQ(State().openFileName, path.c_str());
    EXPECT_STREQ(State().saveFileName, path.c_str());

    ModalDriver driver;
    driver.AcceptProposed().Answer(QMessageBox::Yes);
    Click(kSaveButtonId);
    ASSERT_EQ(driver.seen().size(), 2u);
    EXPECT_EQ(driver.seen()[1].text, kOverwriteQuestion);
    EXPECT_EQ(Contents(path), Converted(source));
    EXPECT_EQ(Contents(PathOf("caf\xEF\xBF\xBD.asm")), "the name as text would read it");
    EXPECT_EQ(EntryCount(), 3);  // loaded.asm, and the two above
}

// The dialog shows such a name with a replacement character; choosing it opens the one file of
// the folder shown so. Two files shown alike cannot be told apart: the dialog fails and nothing
// changes.
TEST_F(SourceFileTest, NameShownWithAReplacementCharacterOpensTheFileItShows) {
    const QString shown = QString::fromUtf8("caf\xEF\xBF\xBD.asm");
    const std::string path = MakeFile("caf\xE9.asm", "\tone");
    OpenTyped(PathOf(shown.toStdString()));
    EXPECT_EQ(Text(kSourceBoxId), "\tone");
    EXPECT_STREQ(State().openFileName, path.c_str());

    MakeFile("caf\xE8.asm", "\ttwo");
    LoadSomething();
    OpenTyped(PathOf(shown.toStdString()));
    EXPECT_EQ(Text(kSourceBoxId), "\told\r\n");
    EXPECT_STREQ(State().openFileName, PathOf("loaded.asm").c_str());
    EXPECT_EQ(sys::CommDlgExtendedError(), sys::FNERR_INVALIDFILENAME);
}

// `vyn FILE`: the file named at start reaches the window as a drop of it. A relative name is
// taken from the current folder; a name that does not load leaves the window as a failed load
// does; an empty name or one too long for the name buffer changes nothing.
TEST_F(SourceFileTest, FileNamedAtStartLoadsAsADropWould) {
    const fs::path before = fs::current_path();
    fs::current_path(folder_);
    const std::string source = "\tnamed\r\n";
    MakeFile("named.asm", source);
    OpenFileNamedAtStart(window_, "named.asm");
    EXPECT_EQ(State().session.SourceText(), nullptr);  // posted, not yet handled
    EXPECT_EQ(DispatchPosted(), 1);
    EXPECT_EQ(Text(kSourceBoxId), source);
    EXPECT_EQ(Text(kOutputBoxId), Converted(source));
    EXPECT_STREQ(State().saveFileName, PathOf("named.asm").c_str());

    OpenFileNamedAtStart(window_, PathOf("missing.asm").c_str());
    EXPECT_EQ(DispatchPosted(), 1);
    ExpectFailedLoad(PathOf("missing.asm"));

    LoadSomething();
    for (const std::string& name : {std::string(), std::string(300, 'n')}) {
        SCOPED_TRACE(name.size());
        OpenFileNamedAtStart(window_, name.c_str());
        DispatchPosted();
        EXPECT_EQ(Text(kSourceBoxId), "\told\r\n");
        EXPECT_STREQ(State().openFileName, PathOf("loaded.asm").c_str());
    }
    fs::current_path(before);
}

TEST_F(SourceFileTest, FileOf4GiBLess1OrMoreIsRefused) {
    for (const long long size : {(4ll << 30) - 1, 4ll << 30, (4ll << 30) + 10}) {
        SCOPED_TRACE(size);
        const std::string path = MakeFile("huge.asm", "");
        ASSERT_EQ(::truncate(path.c_str(), size), 0);  // sparse: no disk used
        LoadSomething();
        Load(path);
        ExpectFailedLoad(path);
    }
}

// The file changes between its size and its read (through the read seam, which acts just before
// the real read): grown, the text keeps its terminator; shrunk or failing, the load fails.
std::string changingFile;
long AppendThenRead(int fd, void* buffer, std::size_t bytes) {
    std::ofstream(changingFile, std::ios::binary | std::ios::app) << "GROWN";
    return ::read(fd, buffer, bytes);
}
long TruncateThenRead(int fd, void* buffer, std::size_t bytes) {
    ::truncate(changingFile.c_str(), 3);
    return ::read(fd, buffer, bytes);
}
long FailRead(int, void*, std::size_t) {
    errno = EIO;
    return -1;
}

TEST_F(SourceFileTest, FileThatGrewMeanwhileKeepsItsTerminator) {
    changingFile = MakeFile("growing.asm", "\tline\r\n");
    sys::SetFileCallsForTests(sys::WithRead(AppendThenRead));
    Load(changingFile);
    sys::SetFileCallsForTests(sys::SystemFileCalls());
    EXPECT_EQ(State().session.SourceSize(), 8u);
    EXPECT_EQ(std::memcmp(State().session.SourceText(), "\tline\r\n\0", 8), 0);
    EXPECT_EQ(Text(kSourceBoxId), "\tline\r\n");
    EXPECT_EQ(Text(kOutputBoxId), "        line\r\n");
}

TEST_F(SourceFileTest, ShortOrFailedReadIsAFailedLoad) {
    for (const auto read : {TruncateThenRead, FailRead}) {
        changingFile = MakeFile("changing.asm", "\tsome text\r\n");
        LoadSomething();
        sys::SetFileCallsForTests(sys::WithRead(read));
        Load(changingFile);
        sys::SetFileCallsForTests(sys::SystemFileCalls());
        ExpectFailedLoad(changingFile);
    }
}

TEST_F(SourceFileTest, SourceThatCannotBeHadInMemoryIsAFailedLoad) {
    const std::string path = MakeFile("big.asm", std::string(4096, 'x'));
    LoadSomething();
    sys::SetHeapLimitForTests(4096);  // one byte short of the file and its terminator
    Load(path);
    sys::SetHeapLimitForTests(SIZE_MAX);
    ExpectFailedLoad(path);
}

// A dropped path that does not fit the 256-byte name buffer would arrive cut short and name some
// other file: the drop changes nothing. 255 bytes still fit.
TEST_F(SourceFileTest, DroppedPathTooLongForTheNameBufferChangesNothing) {
    LoadSomething();
    const std::string tooLong =
        MakeFile(std::string(255 - folder_.size(), 'n'), "long");  // 256 bytes
    ASSERT_EQ(tooLong.size(), 256u);
    const std::string cutShort = MakeFile(std::string(254 - folder_.size(), 'n'), "cut");
    const unsigned char* source = State().session.SourceText();
    DropOn(Viewer(kSourceBoxId)->viewport(), {tooLong});
    EXPECT_EQ(DispatchPosted(), 1);
    EXPECT_EQ(State().session.SourceText(), source);
    EXPECT_EQ(Text(kSourceBoxId), "\told\r\n");
    EXPECT_STREQ(State().openFileName, PathOf("loaded.asm").c_str());
    EXPECT_STREQ(State().saveFileName, PathOf("loaded.asm").c_str());

    DropOn(Viewer(kSourceBoxId)->viewport(), {cutShort});
    EXPECT_EQ(DispatchPosted(), 1);
    EXPECT_EQ(Text(kSourceBoxId), "cut");
    EXPECT_STREQ(State().saveFileName, cutShort.c_str());
}

// The drop is released whether or not its name fits: a released drop lists no files any more.
TEST_F(SourceFileTest, DropIsReleasedWhetherOrNotItsNameFits) {
    const std::string tooLong = PathOf(std::string(300, 'x'));
    const std::string fits = MakeFile("fits.asm", "x");
    for (const std::string& path : {tooLong, fits}) {
        SCOPED_TRACE(path.size());
        const char* paths[] = {path.c_str()};
        sys::HDROP drop = sys::CreateDropForPaths(paths, 1);
        ASSERT_EQ(sys::DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 1u);
        AcceptDroppedFile(window_, State(), drop);
        EXPECT_EQ(sys::DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 0u);
    }
    EXPECT_STREQ(State().openFileName, fits.c_str());
}

}  // namespace
