// Message boxes and the open and save dialogs on Qt's own widgets: their caption, text, buttons
// and answers; the dialogs' title, filters, initial folder and name, the names they hand back and
// the ones they refuse. The real dialogs run and are driven from inside their own event loops.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/support/ModalDriver.h"
#include "platform/ShellApi.h"

namespace fs = std::filesystem;
using namespace sys;

namespace {

// The filter list is pairs of a description and its patterns, each ending in a zero byte, and the
// literal's own terminator closes the list with a second zero. The open dialog test below expects
// the two pairs to become two Qt name filters: the semicolons become spaces and "*.*" becomes "*".
constexpr char kFilter[] = "Assembly Source Files\0*.asm;*.inc;*.rc;*.ecw;*.txt\0All Files\0*.*\0";

// Each case tells a fresh driver how to answer before MessageBoxA is called, because the call does
// not return until the modal box is closed. A box closed without pressing a button is expected to
// answer IDNO, the same as pressing No.
TEST(MessageBox, YesNoBoxAnswers) {
    struct Case {
        const char* how;
        std::function<void(ModalDriver&)> answer;
        int expected;
    } cases[] = {
        {"Yes", [](ModalDriver& d) { d.Answer(QMessageBox::Yes); }, IDYES},
        {"No", [](ModalDriver& d) { d.Answer(QMessageBox::No); }, IDNO},
        // Closed without an answer: no.
        {"closed", [](ModalDriver& d) { d.Cancel(); }, IDNO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ModalDriver driver;
        c.answer(driver);
        // MB_YESNO should give a box with exactly the Yes and No buttons, no icon, and the caption
        // and text passed here.
        EXPECT_EQ(MessageBoxA(nullptr, "The file already exists. Overwrite?", "Error!", MB_YESNO),
                  c.expected);
        ASSERT_EQ(driver.seen().size(), 1u);
        const ModalSeen& box = driver.seen()[0];
        EXPECT_EQ(box.className, "QMessageBox");
        EXPECT_EQ(box.title, "Error!");
        EXPECT_EQ(box.text, "The file already exists. Overwrite?");
        EXPECT_FALSE(box.hasIcon);
        ASSERT_EQ(box.buttons.size(), 2u);
        // The expected default label is taken from a standard Yes button on a throwaway
        // QMessageBox, so the check follows whatever text Qt gives that button rather than a fixed
        // string.
        EXPECT_EQ(box.defaultButton, QMessageBox().addButton(QMessageBox::Yes)->text());
    }
}

TEST(MessageBox, OkBoxHasOneButton) {
    ModalDriver driver;
    driver.Answer(QMessageBox::Ok);
    // With MB_OK the one button answers IDOK.
    EXPECT_EQ(MessageBoxA(nullptr, "There was an error saving the file.", "Error!", MB_OK), IDOK);
    ASSERT_EQ(driver.seen().size(), 1u);
    EXPECT_EQ(driver.seen()[0].text, "There was an error saving the file.");
    EXPECT_EQ(driver.seen()[0].buttons.size(), 1u);
    EXPECT_FALSE(driver.seen()[0].hasIcon);
}

// Each test gets its own temporary folder holding one existing file, source.asm, and a 256-byte
// name buffer that the dialog records point at.
class FileDialogTest : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vyn-dialog-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::ofstream(folder_ + "/source.asm") << "x";
        // The buffer starts zeroed, so a dialog with no proposed name starts empty; tests that
        // want a proposal copy a path into it first.
        std::memset(name_, 0, sizeof name_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // nMaxFile bounds what the dialog may write back into name_. That bound is 256 bytes,
    // terminator included, and the long-path test depends on it.
    OPENFILENAMEA Record(const char* title) {
        OPENFILENAMEA record{};
        record.lStructSize = 76;
        record.lpstrFilter = kFilter;
        record.lpstrFile = name_;
        record.nMaxFile = sizeof name_;
        record.lpstrTitle = title;
        return record;
    }
    // Paths are decoded the way Qt decodes file names, so they compare equal to what the dialog
    // reports for folders and typed names.
    QString Q(const std::string& s) const { return QFile::decodeName(s.c_str()); }

    std::string folder_;
    char name_[256];
};

TEST_F(FileDialogTest, OpenDialogShowsTitleFiltersAndTheProposedName) {
    std::strcpy(name_, (folder_ + "/source.asm").c_str());
    OPENFILENAMEA record = Record("Open Source File");
    ModalDriver driver;
    driver.AcceptProposed();
    EXPECT_TRUE(GetOpenFileNameA(&record));
    EXPECT_STREQ(name_, (folder_ + "/source.asm").c_str());
    // Both offsets index into name_. With a folder of 22 bytes, the name starts at 23, after the
    // slash, and the extension starts at 30, just past the dot of "source.".
    EXPECT_EQ(record.nFileOffset, folder_.size() + 1);
    EXPECT_EQ(record.nFileExtension, folder_.size() + 1 + 7);

    ASSERT_EQ(driver.seen().size(), 1u);
    const ModalSeen& dialog = driver.seen()[0];
    EXPECT_EQ(dialog.className, "QFileDialog");
    EXPECT_EQ(dialog.title, "Open Source File");
    EXPECT_TRUE(dialog.opening);
    EXPECT_EQ(
        dialog.nameFilters,
        QStringList({"Assembly Source Files (*.asm *.inc *.rc *.ecw *.txt)", "All Files (*)"}));
    // The first filter is the one preselected.
    EXPECT_EQ(dialog.selectedFilter, dialog.nameFilters.value(0));
    // The proposed full path is split: the dialog opens in its folder and shows only its file
    // name.
    EXPECT_EQ(dialog.directory, Q(folder_));
    EXPECT_EQ(dialog.name, "source.asm");
}

// The open dialog does not check that the file exists, so a typed name for a missing file comes
// back unchanged.
TEST_F(FileDialogTest, OpenDialogAcceptsATypedNameThatDoesNotExist) {
    OPENFILENAMEA record = Record("Open Source File");
    ModalDriver driver;
    driver.TypeName(Q(folder_ + "/nothing here.asm"));
    EXPECT_TRUE(GetOpenFileNameA(&record));
    EXPECT_STREQ(name_, (folder_ + "/nothing here.asm").c_str());
}

TEST_F(FileDialogTest, SaveDialogNeitherAsksNorAddsAnExtension) {
    std::strcpy(name_, (folder_ + "/source.asm").c_str());
    OPENFILENAMEA record = Record("Save Source File");
    {
        ModalDriver driver;
        driver.AcceptProposed();  // the file exists: the program asks, not the dialog
        EXPECT_TRUE(GetSaveFileNameA(&record));
        EXPECT_STREQ(name_, (folder_ + "/source.asm").c_str());
        ASSERT_EQ(driver.seen().size(), 1u);
        EXPECT_EQ(driver.seen()[0].title, "Save Source File");
        EXPECT_FALSE(driver.seen()[0].opening);
        // Overwrite confirmation is off, so accepting an existing name does not raise a second
        // question inside the dialog.
        EXPECT_FALSE(driver.seen()[0].confirmsOverwrite);
        // The driver's one scripted step was used up by the single dialog.
        EXPECT_EQ(driver.stepsLeft(), 0);
    }
    ModalDriver driver;
    driver.TypeName(Q(folder_ + "/plain"));
    EXPECT_TRUE(GetSaveFileNameA(&record));
    EXPECT_STREQ(name_, (folder_ + "/plain").c_str());
    // Without a dot, nFileExtension equals the path's length, which is the index of its zero byte.
    EXPECT_EQ(record.nFileExtension, folder_.size() + 1 + 5);  // at the terminator
}

// Cancelled, or a path longer than the record's buffer: 0, and the buffer as it was.
TEST_F(FileDialogTest, CancelAndTooLongPathLeaveTheNameAsItWas) {
    const std::string proposed = folder_ + "/source.asm";
    std::strcpy(name_, proposed.c_str());
    OPENFILENAMEA record = Record("Save Source File");
    {
        ModalDriver driver;
        driver.Cancel();
        EXPECT_FALSE(GetSaveFileNameA(&record));
        EXPECT_EQ(driver.seen().size(), 1u);
    }
    EXPECT_STREQ(name_, proposed.c_str());

    // The path is folder_.size() + 1 + (255 - folder_.size()) = 256 bytes, one more than the 255
    // that fit with a terminator in the 256-byte buffer.
    const std::string longName =
        folder_ + "/" + std::string(255 - folder_.size(), 'n');  // 256 bytes
    ModalDriver driver;
    driver.TypeName(Q(longName));
    // The record's title plays no part in the length check; the call fails and name_ keeps the
    // earlier proposal.
    EXPECT_FALSE(GetOpenFileNameA(&record));
    EXPECT_EQ(driver.seen().size(), 1u);
    EXPECT_STREQ(name_, proposed.c_str());

    // 255 bytes and the terminator fit exactly.
    const std::string fitting = longName.substr(0, 255);
    ModalDriver again;
    again.TypeName(Q(fitting));
    // Truncated to 255 bytes, the same name fits and is copied in whole.
    EXPECT_TRUE(GetOpenFileNameA(&record));
    EXPECT_STREQ(name_, fitting.c_str());
}

}  // namespace
