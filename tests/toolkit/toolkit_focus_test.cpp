// Moving the focus as the toolkit does it, with real key events: Tab and Shift+Tab by tab index,
// wrapping and passing over what cannot take the focus; arrows on buttons and check boxes; Enter
// pressing a push button and doing nothing elsewhere; WM_ENABLE turned into a real change of the
// enabled state; the focus returning on activation.
#include <QWidget>

#include "toolkit/support/ToolkitFixture.h"

using namespace sys;

namespace {

class ToolkitFocusTest : public ToolkitFixture {
  protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        ASSERT_NE(CreateMainWindow(), nullptr);
    }
    void FocusOn(int id) {
        SetFocus(Control(id));
        ASSERT_EQ(FocusedId(), id);
    }
};

struct Step {
    int from;
    int key;
    bool shift;
    int to;
};

TEST_F(ToolkitFocusTest, KeysMoveTheFocusByTabIndex) {
    const Step steps[] = {
        {kButton2, Qt::Key_Tab, false, kEdit1},     // wraps from the last to the first
        {kEdit1, Qt::Key_Tab, true, kButton2},      // and back
        {kEdit1, Qt::Key_Tab, false, kEdit2},       //
        {kEdit2, Qt::Key_Tab, false, kButton1},     //
        {kButton1, Qt::Key_Tab, false, kCombo1},    //
        {kCombo1, Qt::Key_Tab, false, kCheck1},     //
        {kCheck1, Qt::Key_Tab, false, kCombo2},     // Check2 is disabled: passed over
        {kCombo2, Qt::Key_Tab, true, kCheck1},      // in both directions
        {kCombo2, Qt::Key_Tab, false, kButton2},    // from the combo's edit field too
        {kButton1, Qt::Key_Right, false, kCombo1},  // arrows on a push button
        {kButton1, Qt::Key_Down, false, kCombo1},   //
        {kButton1, Qt::Key_Left, false, kEdit2},    //
        {kButton2, Qt::Key_Up, false, kCombo2},     //
        {kButton2, Qt::Key_Right, false, kEdit1},   // wrapping
        {kCheck1, Qt::Key_Up, false, kCombo1},      // and on a check box
        {kCheck1, Qt::Key_Down, false, kCombo2},    //
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.from << " key " << s.key << " shift " << s.shift);
        FocusOn(s.from);
        PressKey(s.key, s.shift);
        EXPECT_EQ(FocusedId(), s.to);
    }
}

TEST_F(ToolkitFocusTest, EnterPressesAFocusedPushButtonAndNothingElse) {
    FocusOn(kButton1);
    PressKey(Qt::Key_Return);
    EXPECT_EQ(Program().CommandCount(kButton1, BN_CLICKED), 1);
    FocusOn(kButton2);
    PressKey(Qt::Key_Enter);
    EXPECT_EQ(Program().CommandCount(kButton2, BN_CLICKED), 1);

    for (int id : {kCheck1, kEdit1, kCombo1, kCombo2}) {
        SCOPED_TRACE(id);
        FocusOn(id);
        PressKey(Qt::Key_Return);
        PressKey(Qt::Key_Escape);
        EXPECT_EQ(FocusedId(), id);
    }
    EXPECT_EQ(Program().CommandCount(kCheck1, BN_CLICKED), 0);
    EXPECT_EQ(SendMessageA(Control(kCheck1), BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
    EXPECT_EQ(Program().CommandCount(kButton1, BN_CLICKED), 1);
    EXPECT_EQ(Program().CommandCount(kButton2, BN_CLICKED), 1);
}

TEST_F(ToolkitFocusTest, TabNeverReachesAControlAsACharacter) {
    SendDlgItemMessageA(window_, kCombo2, CB_ADDSTRING, 0, LPARAM("8 Spaces per Tab"));
    SendDlgItemMessageA(window_, kCombo2, CB_SETCURSEL, 0, 0);
    FocusOn(kCombo2);
    PressKey(Qt::Key_Tab, true);
    char text[64] = {};
    GetWindowTextA(Control(kCombo2), text, sizeof text);
    EXPECT_STREQ(text, "8 Spaces per Tab");
}

TEST_F(ToolkitFocusTest, WmEnableChangesTheStyleTheStateAndPassesTheFocusOn) {
    HWND check1 = Control(kCheck1);
    HWND check2 = Control(kCheck2);
    SendMessageA(check2, WM_ENABLE, TRUE, 0);
    EXPECT_EQ(DWORD(GetWindowLongPtrA(check2, GWL_STYLE)) & WS_DISABLED, 0u);
    EXPECT_TRUE(IsWindowEnabled(check2));
    EXPECT_TRUE(Widget(kCheck2)->isEnabled());
    FocusOn(kCheck1);
    PressKey(Qt::Key_Tab);
    EXPECT_EQ(FocusedId(), kCheck2) << "an enabled Check2 takes its turn";

    // Disabling the control with the focus passes the focus on and keeps its check mark.
    FocusOn(kCheck1);
    SendMessageA(check1, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageA(check1, WM_ENABLE, FALSE, 0);
    EXPECT_NE(DWORD(GetWindowLongPtrA(check1, GWL_STYLE)) & WS_DISABLED, 0u);
    EXPECT_FALSE(IsWindowEnabled(check1));
    EXPECT_FALSE(Widget(kCheck1)->isEnabled());
    EXPECT_EQ(FocusedId(), kCheck2);
    EXPECT_EQ(SendMessageA(check1, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
    EXPECT_EQ(Program().CommandCount(kCheck1, BN_CLICKED), 0);

    // Disabling a control without the focus leaves the focus where it is.
    SendMessageA(check1, WM_ENABLE, TRUE, 0);
    FocusOn(kEdit2);
    SendMessageA(check2, WM_ENABLE, FALSE, 0);
    EXPECT_EQ(FocusedId(), kEdit2);
    EXPECT_FALSE(IsWindowEnabled(check2));
}

TEST_F(ToolkitFocusTest, ActivationReturnsTheFocusToTheControlThatHadItLast) {
    FocusOn(kCombo1);
    SendMessageA(window_, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    SetFocus(nullptr);  // another window has taken the keyboard
    ASSERT_EQ(FocusedId(), 0);
    SendMessageA(window_, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    EXPECT_EQ(FocusedId(), kCombo1);
    EXPECT_GE(Program().Count(WM_ACTIVATE), 2) << "the program hears activation first";

    // A control disabled meanwhile is not given the focus back: the next one in tab order is.
    FocusOn(kCheck1);
    SendMessageA(window_, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    SetFocus(nullptr);
    SendMessageA(Control(kCheck1), WM_ENABLE, FALSE, 0);
    SendMessageA(window_, WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 0), 0);
    EXPECT_EQ(FocusedId(), kCombo2);
}

}  // namespace
