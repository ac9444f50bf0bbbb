// The fixture of the toolkit's tests: a started toolkit, the main window from its description
// with a recording procedure, real key events, and a clean queue and toolkit after each test.
#include "toolkit/support/ToolkitFixture.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "app/DescribeMainWindow.h"
#include "app/ProgramIcon.h"
#include "platform/OurCalls.h"

// Counts recorded messages with this code, so two recorded WM_CLOSE messages give 2.
int ProgramSide::Count(sys::UINT message) const {
    int count = 0;
    for (const auto& m : messages)
        count += m.message == message ? 1 : 0;
    return count;
}

// Counts WM_COMMAND messages whose wParam carries this control id in its low word and this
// notification code in its high word.
int ProgramSide::CommandCount(int id, sys::WORD code) const {
    int count = 0;
    for (const auto& m : messages) {
        count += m.message == sys::WM_COMMAND && sys::LOWORD(m.wParam) == id &&
                         sys::HIWORD(m.wParam) == code
                     ? 1
                     : 0;
    }
    return count;
}

// A function-local static, because RecordingProc is a plain procedure with no other way to reach
// test state; SetUp resets it before each test.
ProgramSide& Program() {
    static ProgramSide side;
    return side;
}

// Records every message before answering it, so the counts include WM_CREATE, WM_DESTROY and
// WM_CLOSE.
sys::LRESULT RecordingProc(sys::HWND window, sys::UINT message, sys::WPARAM wParam,
                           sys::LPARAM lParam) {
    ProgramSide& side = Program();
    side.messages.push_back({window, message, wParam, lParam});
    // At creation, notes whether controls 1000 through 1007 already exist, whether the window is
    // still hidden and whether the app record already names it. It returns createResult, so a test
    // can make creation succeed or fail.
    if (message == sys::WM_CREATE) {
        bool all = true;
        for (int id = 1000; id <= 1007; ++id)
            all = all && sys::GetDlgItem(window, id) != nullptr;
        side.controlsExistedAtCreate = all;
        side.hiddenAtCreate = !sys::IsWindowVisible(window);
        side.mainWindowKnownAtCreate = TheAppRecord().mainWindow == window;
        return side.createResult;
    }
    // At destruction, notes whether all eight controls are already gone.
    if (message == sys::WM_DESTROY) {
        bool gone = true;
        for (int id = 1000; id <= 1007; ++id)
            gone = gone && sys::GetDlgItem(window, id) == nullptr;
        side.controlsGoneAtDestroy = gone;
    }
    if (message == sys::WM_CLOSE)
        return side.closeResult;
    return 0;
}

void ToolkitFixture::SetUp() {
    // Clears the recorded messages and the results the procedure returns, so nothing set by one
    // test reaches the next.
    Program() = ProgramSide{};
    sys::AttachModuleResources(&ProgramResources());
    TheAppRecord() = AppRecord{};
    TheAppRecord().instance = sys::GetModuleHandleA(nullptr);
    ASSERT_TRUE(InitToolkit(TheAppRecord().instance, 96, "Vyn", 3));
}

// Destroys the window only if it still exists, since a test may already have destroyed it.
// Afterwards it drains the queue so that a quit posted during this test is not taken by the next
// one.
void ToolkitFixture::TearDown() {
    if (window_ != nullptr && sys::IsWindow(window_))
        sys::DestroyWindow(window_);
    CloseToolkit();
    sys::WPARAM ignored = 0;
    while (TakeQuitMessage(&ignored)) {
    }
}

sys::HWND ToolkitFixture::CreateMainWindow() {
    ObjectRecord* record = NewObjectRecord();
    DescribeMainWindow(record, nullptr);
    // Set after the description is filled in, so the window is created with the recording
    // procedure.
    record->windowProcedure = RecordingProc;
    window_ = CreateObjectWindow(record, nullptr, 0, 0);
    // Making the top widget active and processing events gives it the focus that PressKey relies
    // on.
    if (window_ != nullptr) {
        QWidget* top = sys::WidgetOf(window_);
        QApplication::setActiveWindow(top);
        QCoreApplication::processEvents();
    }
    return window_;
}

QWidget* ToolkitFixture::Widget(int id) const {
    return sys::WidgetOf(Control(id));
}

void ToolkitFixture::PressKey(int qtKey, bool shift) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no widget has the focus";
    QTest::keyClick(target, Qt::Key(qtKey), shift ? Qt::ShiftModifier : Qt::NoModifier);
    // Lets the toolkit handle the key before the test checks its effect.
    QCoreApplication::processEvents();
}

// Walks up from the focused window to the child directly under the main window and returns that
// child's id. It returns 0 when nothing has the focus or the focus lies outside the main window.
int ToolkitFixture::FocusedId() const {
    sys::HWND focus = sys::GetFocus();
    while (focus != nullptr && sys::GetParent(focus) != window_)
        focus = sys::GetParent(focus);
    return focus != nullptr ? sys::GetDlgCtrlID(focus) : 0;
}

bool ToolkitFixture::TakeQuitMessage(sys::WPARAM* exitCode) {
    sys::MSG message{};
    // Removes pending messages until a WM_QUIT is found. Messages ahead of it are discarded, and
    // false is returned once the queue is empty.
    while (sys::PeekMessageA(&message, nullptr, 0, 0, sys::PM_REMOVE)) {
        if (message.message == sys::WM_QUIT) {
            *exitCode = message.wParam;
            return true;
        }
    }
    return false;
}
