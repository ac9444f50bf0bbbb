// The window's life as the toolkit runs it: built hidden with its controls before the program
// hears WM_CREATE, the main window recorded at its first message, an aborted creation leaving
// nothing, WM_CLOSE and WM_DESTROY in the described order, the quit message with 0, the release
// of everything by CloseToolkit, and start-up's RunApplication ending with 0.
#include <QTimer>

#include "app/RunApplication.h"
#include "toolkit/support/ToolkitFixture.h"

using namespace sys;

namespace {

class ToolkitLifecycleTest : public ToolkitFixture {};

TEST_F(ToolkitLifecycleTest, ControlsExistAndTheWindowIsHiddenWhenTheProgramHearsWmCreate) {
    ASSERT_NE(CreateMainWindow(), nullptr);
    EXPECT_EQ(Program().Count(WM_CREATE), 1);
    EXPECT_TRUE(Program().controlsExistedAtCreate);
    EXPECT_TRUE(Program().hiddenAtCreate);
    EXPECT_TRUE(Program().mainWindowKnownAtCreate);
    EXPECT_EQ(TheAppRecord().mainWindow, window_);
    EXPECT_TRUE(IsWindowVisible(window_));
    EXPECT_EQ(FocusedId(), kEdit1) << "the first control in tab order has the focus";
}

TEST_F(ToolkitLifecycleTest, MinusOneFromWmCreateGivesNoWindowAndNoQuit) {
    Program().createResult = -1;
    EXPECT_EQ(CreateMainWindow(), nullptr);
    ASSERT_FALSE(Program().messages.empty());
    HWND attempted = Program().messages.front().window;
    EXPECT_FALSE(IsWindow(attempted));
    for (int id = 1000; id <= 1007; ++id)
        EXPECT_EQ(GetDlgItem(attempted, id), nullptr);
    WPARAM code = 99;
    EXPECT_FALSE(TakeQuitMessage(&code)) << "an aborted creation ends no loop";
}

TEST_F(ToolkitLifecycleTest, DestroyingTheMainWindowPostsQuitWithZeroAfterItsControlsAreGone) {
    ASSERT_NE(CreateMainWindow(), nullptr);
    std::vector<HWND> controls;
    for (int id = 1000; id <= 1007; ++id)
        controls.push_back(Control(id));
    ASSERT_TRUE(DestroyWindow(window_));
    EXPECT_EQ(Program().Count(WM_DESTROY), 1);
    EXPECT_TRUE(Program().controlsGoneAtDestroy);
    for (HWND control : controls)
        EXPECT_FALSE(IsWindow(control));
    WPARAM code = 99;
    ASSERT_TRUE(TakeQuitMessage(&code));
    EXPECT_EQ(code, 0u);
}

TEST_F(ToolkitLifecycleTest, WmCloseDestroysTheWindowOnlyWhenTheProgramAnswersZero) {
    ASSERT_NE(CreateMainWindow(), nullptr);
    Program().closeResult = 1;
    EXPECT_EQ(SendMessageA(window_, WM_CLOSE, 0, 0), 1);
    EXPECT_TRUE(IsWindow(window_));
    Program().closeResult = 0;
    SendMessageA(window_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_EQ(Program().Count(WM_CLOSE), 2);
    WPARAM code = 99;
    ASSERT_TRUE(TakeQuitMessage(&code));
    EXPECT_EQ(code, 0u);
}

TEST_F(ToolkitLifecycleTest, CloseToolkitTakesDownWhatIsLeftWithoutEndingALoop) {
    ASSERT_NE(CreateMainWindow(), nullptr);
    HWND edit = Control(kEdit1);
    CloseToolkit();
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_FALSE(IsWindow(edit));
    WPARAM code = 99;
    EXPECT_FALSE(TakeQuitMessage(&code));
    // A second start and window after closing works from a clean slate.
    ASSERT_TRUE(InitToolkit(TheAppRecord().instance, 96, "Vyn", 3));
    ASSERT_NE(CreateMainWindow(), nullptr);
    EXPECT_EQ(TheAppRecord().mainWindow, window_);
}

TEST_F(ToolkitLifecycleTest, RunApplicationEndsWithZeroWhenTheWindowIsClosed) {
    // Closing as a person would, once the loop runs: the real window procedure releases nothing
    // it does not hold and lets the toolkit destroy the window.
    QTimer::singleShot(0, [] { PostMessageA(TheAppRecord().mainWindow, WM_CLOSE, 0, 0); });
    EXPECT_EQ(RunApplication(), 0u);
    EXPECT_EQ(TheAppRecord().acceleratorTable, nullptr);
    // RunApplication has released the toolkit; the fixture's own release finds nothing left.
    ASSERT_TRUE(InitToolkit(TheAppRecord().instance, 96, "Vyn", 3));
}

}  // namespace
