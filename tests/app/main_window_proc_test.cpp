// The main window's events with the real window, controls and files: what creation prepares,
// how option changes, the left box's notifications and closing reach the conversion, and the road
// of one file from a drop on the left box to the converted bytes saved over it.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "app/MainWindowProc.h"
#include "app/SaveConvertedText.h"
#include "app/support/AppFixture.h"
#include "app/support/ModalDriver.h"
#include "platform/FileApi.h"
#include "platform/OurCalls.h"
#include "platform/TestSeams.h"
#include "posix/LargeBlocks.h"
#include "textview/TextViewer.h"
#include "threads/HelperThreads.h"
#include "toolkit/Toolkit.h"

using engine::SpacesToTabs;
using engine::TabsToSpaces;

namespace {

constexpr char kIntro3[] = "; Drag a file here or click open to start.";
constexpr char kIntro4[] = "; Realtime conversion appears on the right.";

// Enough lines, with tabs and runs of spaces, that both boxes scroll.
std::string SampleSource(int lines = 120) {
    std::string text;
    for (int i = 0; i < lines; ++i)
        text +=
            "label" + std::to_string(i) + ":\tmov\tax,  " + std::to_string(i) + "    ; note\t \r\n";
    return text;
}

std::string ListItem(sys::HWND window, int id, int index) {
    char item[64] = {};
    sys::SendDlgItemMessageA(window, id, sys::CB_GETLBTEXT, static_cast<sys::WPARAM>(index),
                             reinterpret_cast<sys::LPARAM>(item));
    return item;
}

using MainWindowTest = AppFixture;

TEST_F(MainWindowTest, CreationFillsTheListsShowsTheIntroAndConvertsNothing) {
    CreateMainWindow();
    ASSERT_EQ(sys::SendDlgItemMessageA(window_, kDirectionBoxId, sys::CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(ListItem(window_, kDirectionBoxId, 0), "Convert Tabs to Spaces");
    EXPECT_EQ(ListItem(window_, kDirectionBoxId, 1), "Convert Spaces to Tabs");
    EXPECT_EQ(sys::SendDlgItemMessageA(window_, kDirectionBoxId, sys::CB_GETCURSEL, 0, 0), 0);
    ASSERT_EQ(sys::SendDlgItemMessageA(window_, kWidthBoxId, sys::CB_GETCOUNT, 0, 0), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ListItem(window_, kWidthBoxId, i), std::to_string(i + 2) + " Spaces per Tab");
    EXPECT_EQ(sys::SendDlgItemMessageA(window_, kWidthBoxId, sys::CB_GETCURSEL, 0, 0), 6);

    // Four lines joined by CR LF, none after the last, each opening with "; ".
    const std::string intro = Text(kSourceBoxId);
    EXPECT_EQ(intro.substr(intro.size() - std::strlen(kIntro4)), kIntro4);
    size_t start = 0;
    int lines = 0;
    std::string line;
    for (;;) {
        const size_t end = intro.find("\r\n", start);
        line = intro.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_EQ(line.rfind("; ", 0), 0u) << line;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        ++lines;
        if (lines == 3) {
            EXPECT_EQ(line, kIntro3);
        }
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    EXPECT_EQ(lines, 4);
    EXPECT_NE(intro.find("Vyn"), std::string::npos);
    EXPECT_NE(intro.find("C++"), std::string::npos);
    EXPECT_NE(intro.find("Qt"), std::string::npos);

    EXPECT_EQ(Text(kOutputBoxId), "");
    EXPECT_EQ(State().session.OutputText(), nullptr);
    EXPECT_EQ(State().session.SourceText(), nullptr);
    // The controls answer to the ids the program's description gives them, 1000 to 1007.
    const int ids[] = {kSourceBoxId, kOutputBoxId,   kOpenButtonId, kDirectionBoxId,
                       kStripBoxId,  kTruncateBoxId, kWidthBoxId,   kSaveButtonId};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ids[i], 1000 + i);
        EXPECT_NE(sys::GetDlgItem(window_, 1000 + i), nullptr) << 1000 + i;
    }
    EXPECT_TRUE(Enabled(kStripBoxId));
    EXPECT_FALSE(Enabled(kTruncateBoxId));

    // Both dialog records, prepared for this window.
    for (const sys::OPENFILENAMEA* record : {&State().openDialog, &State().saveDialog}) {
        EXPECT_EQ(record->lStructSize, 76u);
        EXPECT_EQ(record->hwndOwner, window_);
        EXPECT_EQ(record->hInstance, TheAppRecord().instance);
        EXPECT_EQ(record->nMaxFile, 256u);
        EXPECT_EQ(record->Flags, 0u);
        EXPECT_EQ(record->nFilterIndex, 0u);
        EXPECT_EQ(record->lpstrDefExt, nullptr);
        ASSERT_NE(record->lpstrFilter, nullptr);
        EXPECT_EQ(
            std::memcmp(record->lpstrFilter,
                        "Assembly Source Files\0*.asm;*.inc;*.rc;*.ecw;*.txt\0All Files\0*.*\0\0",
                        66),
            0);
    }
    EXPECT_EQ(State().openDialog.lpstrFile, State().openFileName);
    EXPECT_STREQ(State().openDialog.lpstrTitle, "Open Source File");
    EXPECT_EQ(State().saveDialog.lpstrFile, State().saveFileName);
    EXPECT_STREQ(State().saveDialog.lpstrTitle, "Save Source File");
}

TEST_F(MainWindowTest, OptionChangesBeforeALoadOnlySwitchTheCheckBoxes) {
    CreateMainWindow();
    ChooseFromList(kDirectionBoxId, 1);
    EXPECT_EQ(State().session.Options().direction, SpacesToTabs);
    EXPECT_FALSE(Enabled(kStripBoxId));
    EXPECT_TRUE(Enabled(kTruncateBoxId));
    ChooseFromList(kWidthBoxId, 0);
    EXPECT_EQ(State().session.Options().tabWidth, 2);
    Click(kTruncateBoxId);
    EXPECT_EQ(State().session.Options().truncateTrailingSpaces, 1);
    EXPECT_EQ(State().session.OutputText(), nullptr);
    EXPECT_EQ(Text(kOutputBoxId), "");
}

// Each change converts again at once; the check boxes follow the direction and keep their marks.
TEST_F(MainWindowTest, OptionChangesReconvertAtOnce) {
    CreateMainWindow();
    const std::string source = SampleSource(8);
    Load(MakeFile("a.asm", source));
    EXPECT_EQ(Text(kOutputBoxId), Converted(source, TabsToSpaces, 8, false, false));

    struct Step {
        const char* what;
        int control;
        int index;  // a list choice, or -1 for a click
        std::uint8_t direction, width;
        bool strip, truncate;
        bool check1Enabled;
    } steps[] = {
        {"width 3", kWidthBoxId, 1, TabsToSpaces, 3, false, false, true},
        {"strip", kStripBoxId, -1, TabsToSpaces, 3, true, false, true},
        {"spaces to tabs", kDirectionBoxId, 1, SpacesToTabs, 3, true, false, false},
        {"truncate", kTruncateBoxId, -1, SpacesToTabs, 3, true, true, false},
        {"width 2", kWidthBoxId, 0, SpacesToTabs, 2, true, true, false},
        {"tabs to spaces", kDirectionBoxId, 0, TabsToSpaces, 2, true, true, true},
        {"width 8", kWidthBoxId, 6, TabsToSpaces, 8, true, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.index >= 0)
            ChooseFromList(s.control, s.index);
        else
            Click(s.control);
        EXPECT_EQ(State().session.Options().direction, s.direction);
        EXPECT_EQ(State().session.Options().tabWidth, s.width);
        EXPECT_EQ(Text(kOutputBoxId), Converted(source, s.direction, s.width, s.strip, s.truncate));
        EXPECT_EQ(Enabled(kStripBoxId), s.check1Enabled);
        EXPECT_EQ(Enabled(kTruncateBoxId), !s.check1Enabled);
        // A disabled box keeps its mark.
        EXPECT_EQ(Checked(kStripBoxId), s.strip);
        EXPECT_EQ(Checked(kTruncateBoxId), s.truncate);
    }
}

// A large output is shown from the program's own buffer, which stays read-only while the right
// box holds it; an option change empties the box first and writes the new text into that same
// buffer, so no second buffer of the text's size is ever made.
TEST_F(MainWindowTest, OptionChangesWriteALargeOutputIntoTheBufferItWasShownFrom) {
    CreateMainWindow();
    std::string source;
    while (source.size() < (std::size_t{3} << 20))
        source += "\tmov eax, 1\t; one\r\n    ret\n";
    Load(MakeFile("large.asm", source));
    const unsigned char* output = State().session.OutputText();
    ASSERT_NE(output, nullptr);
    // Builds that take every block from the allocator (the sanitizers') map none, so the heap
    // keeps no read-only share; the box's loan still lets the same buffer be written again.
    const bool shares = largeblocks::IsMapped(source.size());
    EXPECT_EQ(sys::BlockIsShared(output), shares) << "the right box copied the output";

    ChooseFromList(kWidthBoxId, 2);  // width 4
    EXPECT_EQ(State().session.OutputText(), output);
    EXPECT_EQ(sys::BlockIsShared(output), shares);
    EXPECT_EQ(Text(kOutputBoxId), Converted(source, TabsToSpaces, 4, false, false));

    ChooseFromList(kDirectionBoxId, 1);  // compressing
    EXPECT_EQ(State().session.OutputText(), output);
    EXPECT_EQ(Text(kOutputBoxId), Converted(source, SpacesToTabs, 4, false, false));

    sys::SetDlgItemTextA(window_, kOutputBoxId, nullptr);
    EXPECT_FALSE(sys::BlockIsShared(output)) << "an emptied box still holds the buffer";
}

TEST_F(MainWindowTest, TypingInTheWidthFieldDoesNotReconvert) {
    CreateMainWindow();
    const std::string source = SampleSource(4);
    Load(MakeFile("a.asm", source));
    const unsigned char* output = State().session.OutputText();
    const std::uint64_t conversions = State().session.Conversions();
    auto* combo = qobject_cast<QComboBox*>(Widget(kWidthBoxId));
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(combo->lineEdit(), nullptr);
    combo->lineEdit()->setFocus();
    QTest::keyClicks(combo->lineEdit(), "3");
    QTest::keyClick(combo->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(State().session.OutputText(), output);  // the same buffer: no refresh ran
    EXPECT_EQ(State().session.Conversions(), conversions);
    EXPECT_EQ(State().session.Options().tabWidth, 8);
    EXPECT_EQ(Text(kOutputBoxId), Converted(source, TabsToSpaces, 8, false, false));
}

// A tab-width box that reports no choice must not hand the engine a width outside 2..8.
TEST_F(MainWindowTest, WidthWithoutAChoiceStaysAsItWas) {
    CreateMainWindow();
    const std::string source = "\tx\r\n\t\ty\r\n";
    Load(MakeFile("a.asm", source));
    ChooseFromList(kWidthBoxId, 2);
    ASSERT_EQ(State().session.Options().tabWidth, 4);
    sys::SendDlgItemMessageA(window_, kWidthBoxId, sys::CB_SETCURSEL, static_cast<sys::WPARAM>(-1),
                             0);
    ASSERT_EQ(sys::SendDlgItemMessageA(window_, kWidthBoxId, sys::CB_GETCURSEL, 0, 0), sys::CB_ERR);
    Click(kStripBoxId);
    EXPECT_EQ(State().session.Options().tabWidth, 4);
    EXPECT_EQ(Text(kOutputBoxId), Converted(source, TabsToSpaces, 4, true, false));
}

TEST_F(MainWindowTest, AllTabFileAtWidth8ConvertsWhole) {
    CreateMainWindow();
    const std::string tabs(1000, '\t');
    Load(MakeFile("tabs.asm", tabs));
    EXPECT_EQ(Text(kOutputBoxId), std::string(8000, ' '));
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(State().session.OutputText())), 8000u);
}

TEST_F(MainWindowTest, RightBoxFollowsTheLeftOnScrollAndFocus) {
    CreateMainWindow();
    const std::string source = SampleSource();
    Load(MakeFile("a.asm", source));
    TextViewer* left = Viewer(kSourceBoxId);
    TextViewer* right = Viewer(kOutputBoxId);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    ASSERT_EQ(FirstVisibleLine(kOutputBoxId), 0);

    // The scroll bar, as a person drags it.
    left->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    const int line = FirstVisibleLine(kSourceBoxId);
    ASSERT_GT(line, 0);
    EXPECT_EQ(State().firstVisibleLine, line);
    EXPECT_EQ(FirstVisibleLine(kOutputBoxId), line);

    // The wheel.
    QWheelEvent wheel(QPointF(20, 20), left->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(left->viewport(), &wheel);
    ASSERT_GT(FirstVisibleLine(kSourceBoxId), line);
    EXPECT_EQ(FirstVisibleLine(kOutputBoxId), FirstVisibleLine(kSourceBoxId));

    // The right box scrolled on its own goes back in step when the left box gets the focus, and
    // its sideways position returns to the left edge.
    right->scrollBy(3, 5);
    ASSERT_NE(FirstVisibleLine(kOutputBoxId), FirstVisibleLine(kSourceBoxId));
    Widget(kOpenButtonId)->setFocus();
    QTest::mouseClick(left->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(left->hasFocus());
    EXPECT_EQ(FirstVisibleLine(kOutputBoxId), FirstVisibleLine(kSourceBoxId));
    EXPECT_EQ(right->firstVisibleColumn(), 0);
    // Nothing converted meanwhile.
    EXPECT_EQ(Text(kOutputBoxId), Converted(source));

    // A new conversion starts at the left box's line too.
    const int before = FirstVisibleLine(kSourceBoxId);
    ChooseFromList(kWidthBoxId, 2);
    EXPECT_EQ(Text(kOutputBoxId), Converted(source, TabsToSpaces, 4, false, false));
    EXPECT_EQ(FirstVisibleLine(kSourceBoxId), before);
    EXPECT_EQ(FirstVisibleLine(kOutputBoxId), before);
}

// A file large enough for the boxes to index past their first lines on a helper thread: the
// right box still shows each new output whole, at the left box's line far down, with the lines,
// line count and scroll range of that output; so it does when no thread can be had.
TEST_F(MainWindowTest, ALargeFileStaysInStepWhileItsLinesAreIndexed) {
    CreateMainWindow();
    std::string source;
    for (int i = 0; source.size() < (std::size_t{6} << 20); ++i)
        source += "\tmov eax, " + std::to_string(i) + (i % 3 == 0 ? "\t; n\r\n" : "\n");
    // The line a bare split finds at `line` (every line here ends in LF).
    const auto lineOf = [](const std::string& text, int line) {
        std::size_t start = 0;
        for (int i = 0; i < line; ++i)
            start = text.find('\n', start) + 1;
        std::string found = text.substr(start, text.find('\n', start) - start);
        if (!found.empty() && found.back() == '\r')
            found.pop_back();
        return found;
    };
    const int lines = static_cast<int>(std::count(source.begin(), source.end(), '\n')) + 1;
    for (const bool threads : {true, false}) {
        SCOPED_TRACE(threads ? "threads" : "no thread to be had");
        std::optional<helperthreads::LimitStarts> noThread;
        if (!threads)
            noThread.emplace(0);
        Load(MakeFile("large.asm", source));
        TextViewer* left = Viewer(kSourceBoxId);
        TextViewer* right = Viewer(kOutputBoxId);
        ASSERT_EQ(left->lineCount(), lines);
        const int deep = lines - 1000;
        left->verticalScrollBar()->setValue(deep);  // as a drag of the scroll bar leaves it
        ASSERT_EQ(FirstVisibleLine(kOutputBoxId), deep);

        ChooseFromList(kWidthBoxId, 2);  // width 4
        const std::string output = Converted(source, TabsToSpaces, 4, false, false);
        EXPECT_EQ(FirstVisibleLine(kOutputBoxId), deep);
        EXPECT_EQ(right->line(deep), lineOf(output, deep));
        EXPECT_EQ(right->line(5), lineOf(output, 5));
        EXPECT_EQ(right->lineCount(), lines);
        EXPECT_EQ(right->verticalScrollBar()->maximum(), lines - 1);
        EXPECT_EQ(Text(kOutputBoxId), output);
        ChooseFromList(kWidthBoxId, 6);  // width 8 again
    }
}

// The right box is not copied again for an output it already holds; it must still look as if
// it had been given the text anew: caret and selection at the start, first column, the left
// box's line.
TEST_F(MainWindowTest, RightBoxShownAgainLosesItsSelectionAndSidewaysPlace) {
    CreateMainWindow();
    // One line wider than the box, so that the right box can be scrolled sideways.
    const std::string source = SampleSource() + "\t" + std::string(400, 'x') + "\r\n";
    Load(MakeFile("a.asm", source));
    TextViewer* left = Viewer(kSourceBoxId);
    TextViewer* right = Viewer(kOutputBoxId);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    for (int step = 0; step < 3; ++step) {
        right->select(5, 40);
        right->scrollBy(3, 2);
        ASSERT_GT(right->firstVisibleColumn(), 0);
        left->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(FirstVisibleLine(kOutputBoxId), FirstVisibleLine(kSourceBoxId));
        EXPECT_EQ(right->firstVisibleColumn(), 0);
        EXPECT_EQ(right->anchorOffset(), 0u);
        EXPECT_EQ(right->caretOffset(), 0u);
        EXPECT_EQ(Text(kOutputBoxId), Converted(source));
    }
}

TEST_F(MainWindowTest, NotificationsOfTheRightBoxAndOtherCodesChangeNothing) {
    CreateMainWindow();
    Load(MakeFile("a.asm", "\tx\r\n"));
    const unsigned char* output = State().session.OutputText();
    const std::uint64_t conversions = State().session.Conversions();
    const std::pair<int, sys::WORD> commands[] = {
        {kOutputBoxId, sys::EN_SETFOCUS},     {kOutputBoxId, sys::EN_VSCROLL},
        {kDirectionBoxId, sys::CBN_DROPDOWN}, {kWidthBoxId, sys::CBN_EDITCHANGE},
        {kStripBoxId, sys::BN_SETFOCUS},      {kOpenButtonId, sys::BN_SETFOCUS},
        {kSaveButtonId, sys::BN_KILLFOCUS},   {1234, sys::BN_CLICKED},
    };
    ModalDriver driver;  // no dialog may open
    driver.Cancel();
    for (const auto& [id, code] : commands) {
        SCOPED_TRACE(id);
        EXPECT_EQ(MainWindowProc(window_, sys::WM_COMMAND, sys::MAKEWPARAM(id, code), 0), 0);
        EXPECT_EQ(State().session.OutputText(), output);
        EXPECT_EQ(State().session.Conversions(), conversions);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(driver.seen().empty());
}

TEST_F(MainWindowTest, CloseReleasesBothTextsAndLaterNotificationsReadNothing) {
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "loaded" : "nothing loaded");
        CreateMainWindow();
        if (loaded)
            Load(MakeFile("a.asm", SampleSource(3)));
        ASSERT_EQ(State().session.OutputText() != nullptr, loaded);
        EXPECT_EQ(MainWindowProc(window_, sys::WM_CLOSE, 0, 0), 0);
        EXPECT_EQ(State().session.SourceText(), nullptr);
        EXPECT_EQ(State().session.OutputText(), nullptr);
        EXPECT_EQ(State().session.SourceSize(), 0u);
        // The left box may still notify while the window goes: it reads nothing.
        MainWindowProc(window_, sys::WM_COMMAND, sys::MAKEWPARAM(kSourceBoxId, sys::EN_KILLFOCUS),
                       0);
        EXPECT_EQ(Text(kOutputBoxId), "");
        // The toolkit then takes the window down and the loop is told to end with 0.
        sys::SendMessageA(window_, sys::WM_CLOSE, 0, 0);
        EXPECT_FALSE(sys::IsWindow(window_));
        sys::MSG quit{};
        ASSERT_TRUE(sys::PeekMessageA(&quit, nullptr, sys::WM_QUIT, sys::WM_QUIT, sys::PM_REMOVE));
        EXPECT_EQ(quit.wParam, 0u);
        window_ = nullptr;
    }
}

// The road of one file: dropped on the left box, loaded, converted, and saved over itself.
TEST_F(MainWindowTest, DroppedFileIsConvertedAndSavedOverItself) {
    CreateMainWindow();
    const std::string source = SampleSource(30);
    const std::string path = MakeFile("road.asm", source);
    DropOn(Viewer(kSourceBoxId)->viewport(), {path});
    EXPECT_EQ(State().session.SourceText(), nullptr);  // posted, not yet handled
    EXPECT_EQ(DispatchPosted(), 1);
    EXPECT_EQ(Text(kSourceBoxId), source);
    EXPECT_EQ(Text(kOutputBoxId), Converted(source, TabsToSpaces, 8, false, false));
    EXPECT_STREQ(State().saveFileName, path.c_str());

    ModalDriver driver;
    driver.AcceptProposed().Answer(QMessageBox::Yes);
    Click(kSaveButtonId);
    ASSERT_EQ(driver.seen().size(), 2u);
    EXPECT_EQ(driver.seen()[0].title, "Save Source File");
    EXPECT_EQ(driver.seen()[0].name, "road.asm");
    EXPECT_EQ(driver.seen()[0].parent, sys::WidgetOf(window_));
    EXPECT_EQ(driver.seen()[1].title, "Error!");
    EXPECT_EQ(driver.seen()[1].text, "The file already exists. Overwrite?");
    EXPECT_EQ(driver.seen()[1].parent, sys::WidgetOf(window_));
    EXPECT_EQ(Contents(path), Converted(source, TabsToSpaces, 8, false, false));
    EXPECT_EQ(EntryCount(), 1);
}

TEST_F(MainWindowTest, FailedOutputAllocationLeavesNoOutputAndSaveWritesNothing) {
    CreateMainWindow();
    // Tabs enough that the expanded text needs far more room than the compressed one: a change
    // back to expanding cannot write into the compressed text's buffer.
    const std::string source = "\t\t\t\t\t\t\t\tx\r\n";
    const std::string path = MakeFile("a.asm", source);
    Load(path);
    ChooseFromList(kDirectionBoxId, 1);
    ASSERT_NE(Text(kOutputBoxId), "");
    // The source's own block still fits; the expanded text's does not.
    sys::SetHeapLimitForTests(source.size() + 1);
    ChooseFromList(kDirectionBoxId, 0);
    EXPECT_EQ(State().session.OutputText(), nullptr);
    EXPECT_EQ(Text(kOutputBoxId), "");
    EXPECT_EQ(State().session.Options().direction, TabsToSpaces);
    ChooseFromList(kWidthBoxId, 3);  // nor at another width
    EXPECT_EQ(State().session.OutputText(), nullptr);
    EXPECT_EQ(Text(kOutputBoxId), "");
    EXPECT_EQ(State().session.Options().tabWidth, 5);

    ModalDriver driver;
    driver.AcceptProposed().Answer(QMessageBox::Yes).Answer(QMessageBox::Ok);
    Click(kSaveButtonId);
    ASSERT_EQ(driver.seen().size(), 3u);
    EXPECT_EQ(driver.seen()[2].text, "There was an error saving the file.");
    EXPECT_EQ(driver.seen()[2].title, "Error!");
    EXPECT_EQ(Contents(path), source);
    EXPECT_EQ(EntryCount(), 1);
}

}  // namespace
