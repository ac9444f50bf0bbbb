// The built-in controls driven by real Qt input: push buttons, owner-drawn buttons and check
// boxes; drop-down lists and drop-down combo boxes (only list choices and Up/Down change the
// selection); the read-only multi-line edit box over the text viewer.
#include "platform/WindowTestSupport.h"
#include "textview/TextViewer.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include <string>

using namespace windowtest;

namespace {

class Controls : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        window = Keep(MakeTopLevel());
    }
    HWND window = nullptr;
};

// A single real click must yield exactly one BN_CLICKED in WM_COMMAND to the parent, sent with the
// button's handle in lParam.
TEST_F(Controls, PushButtonClickNotifiesAndADoubleClickCountsTwice) {
    HWND button = MakeControl(window, "BUTTON", BS_PUSHBUTTON, 1002, 4, 4, 64, 20, 0, "Open");
    ShowWindow(window, SW_SHOWNORMAL);
    QWidget* widget = WidgetOf(button);
    EXPECT_EQ(static_cast<QPushButton*>(widget)->text(), "Open");
    QTest::mouseClick(widget, Qt::LeftButton);
    EXPECT_EQ(Notifications(window, 1002), (std::vector<WORD>{BN_CLICKED}));
    ASSERT_FALSE(Log().empty());
    // WM_COMMAND carries the control's handle in lParam. Reading Log().back() assumes the
    // notification was the last message recorded after the click.
    const Recorded& command = Log().back();
    EXPECT_EQ(command.lParam, reinterpret_cast<LPARAM>(button));
    Log().clear();
    // A double click as the window system delivers it: click, then press, double click, release.
    QTest::mouseClick(widget, Qt::LeftButton);
    // The press, double click and release after the first click must add exactly one BN_CLICKED,
    // so the pair of clicks reports two notifications in all.
    QTest::mousePress(widget, Qt::LeftButton);
    QTest::mouseDClick(widget, Qt::LeftButton);
    QTest::mouseRelease(widget, Qt::LeftButton);
    EXPECT_EQ(Notifications(window, 1002), (std::vector<WORD>{BN_CLICKED, BN_CLICKED}));
    Log().clear();
    // A click made by the program with BM_CLICK notifies the parent just as a mouse click does.
    SendMessageA(button, BM_CLICK, 0, 0);
    EXPECT_EQ(Notifications(window, 1002), (std::vector<WORD>{BN_CLICKED}));
    // BM_SETSTATE with TRUE only shows the button as pushed. BM_GETSTATE reports this through the
    // BST_PUSHED bit.
    SendMessageA(button, BM_SETSTATE, TRUE, 0);
    EXPECT_TRUE(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
}

TEST_F(Controls, CheckBoxTogglesBeforeItNotifiesAndSetCheckIsSilent) {
    HWND check = MakeControl(window, "BUTTON", BS_AUTOCHECKBOX | BS_NOTIFY, 1004, 4, 4, 120, 16, 0,
                             "Strip excess spacing");
    ShowWindow(window, SW_SHOWNORMAL);
    LRESULT stateWhenNotified = -1;
    // The hook reads the check state while the BN_CLICKED notification is being handled. Seeing
    // BST_CHECKED there proves the box toggles before it notifies.
    Hook() = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            stateWhenNotified = SendMessageA(check, BM_GETCHECK, 0, 0);
        }
        return std::nullopt;
    };
    // The point (6, 8) lies inside the 120 by 16 control, so the click lands on it.
    QTest::mouseClick(WidgetOf(check), Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_EQ(stateWhenNotified, LRESULT(BST_CHECKED));
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));

    Log().clear();
    // Setting the state by program changes it but sends no WM_COMMAND, unlike a click or BM_CLICK.
    SendMessageA(check, BM_SETCHECK, BST_UNCHECKED, 0);
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), 0);
    EXPECT_TRUE(Notifications(window, 1004).empty());

    // Once disabled, a real click must neither notify nor change the unchecked state.
    EnableWindow(check, FALSE);
    QTest::mouseClick(WidgetOf(check), Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_TRUE(Notifications(window, 1004).empty()) << "a disabled check box ignores clicks";
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), 0);
}

TEST_F(Controls, OwnerDrawnButtonIsPaintedByItsParentInsideAStaticEdge) {
    // WS_EX_STATICEDGE takes one pixel from each side. The 64 by 20 control therefore has a 62 by
    // 18 face, which the rcItem and GetClientRect checks below expect.
    HWND button = MakeControl(window, "BUTTON", BS_OWNERDRAW | BS_NOTIFY, 1007, 10, 10, 64, 20,
                              WS_EX_STATICEDGE, "Save");
    ASSERT_TRUE(ShowAndActivate(window));
    DRAWITEMSTRUCT seen{};
    int paints = 0;
    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    // The hook answers WM_DRAWITEM by filling the item rectangle green and returning TRUE. It
    // keeps a copy of the DRAWITEMSTRUCT so later checks can read the state the parent was told.
    Hook() = [&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_DRAWITEM)
            return std::nullopt;
        seen = *reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        ++paints;
        FillRect(seen.hDC, &seen.rcItem, green);
        return TRUE;
    };
    QWidget* widget = WidgetOf(button);
    // Grabbing the widget paints it. That painting must reach the parent as WM_DRAWITEM before
    // grab returns, which is why paints is checked right after.
    const QImage image = widget->grab().toImage();
    ASSERT_GT(paints, 0);
    EXPECT_EQ(seen.CtlType, ODT_BUTTON);
    EXPECT_EQ(seen.CtlID, 1007u);
    EXPECT_EQ(seen.hwndItem, button);
    EXPECT_EQ(seen.rcItem.right, 62);
    EXPECT_EQ(seen.rcItem.bottom, 18);
    EXPECT_FALSE(seen.itemState & (ODS_SELECTED | ODS_DISABLED));
    // The grabbed image includes the edge, so (1, 1) is the face's first pixel and (0, 0) belongs
    // to the edge.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(0, 200, 0));
    EXPECT_NE(image.pixelColor(0, 0), QColor(0, 200, 0)) << "the edge is outside the face";
    RECT client{};
    GetClientRect(button, &client);
    EXPECT_EQ(client.right, 62);

    // With focus and the pushed state together, itemState must be exactly ODS_FOCUS |
    // ODS_SELECTED, with no other bits.
    SetFocus(button);
    SendMessageA(button, BM_SETSTATE, TRUE, 0);
    // Each grab repaints, so the hook's copy of itemState catches up with the latest state change.
    widget->grab();
    EXPECT_EQ(seen.itemState, ODS_FOCUS | ODS_SELECTED);
    SendMessageA(button, BM_SETSTATE, FALSE, 0);
    EnableWindow(button, FALSE);
    widget->grab();
    EXPECT_TRUE(seen.itemState & ODS_DISABLED);
    // The hook still refers to this brush until TearDown clears it, and TearDown does so before
    // destroying the windows.
    DeleteObject(green);
}

// A combo box handle together with the QComboBox behind it. The widget is null if WidgetOf does
// not yield a QComboBox.
struct Combo {
    HWND window;
    QComboBox* widget;
};

// Items are labelled from 2 upward. With items = 3 they are "2 Spaces per Tab", "3 Spaces per Tab"
// and "4 Spaces per Tab" at indices 0 to 2. No selection is made.
Combo MakeCombo(HWND parent, DWORD kind, int id, int items) {
    HWND combo =
        MakeControl(parent, "COMBOBOX", WS_VSCROLL | kind | CBS_AUTOHSCROLL | CBS_HASSTRINGS, id,
                    10, 10, 144, 21);
    for (int i = 0; i < items; ++i) {
        const std::string text = std::to_string(i + 2) + " Spaces per Tab";
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    return {combo, qobject_cast<QComboBox*>(WidgetOf(combo))};
}

TEST_F(Controls, ComboBoxItemsAndProgramSelectionNotifyNothing) {
    Combo combo = MakeCombo(window, CBS_DROPDOWNLIST, 1003, 0);
    // CB_ADDSTRING returns the new item's index. Without CBS_SORT in the style, items keep the
    // order they were added in, so the indices are 0 and 1.
    EXPECT_EQ(SendMessageA(combo.window, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>("Convert Tabs to Spaces")),
              0);
    EXPECT_EQ(SendMessageA(combo.window, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>("Convert Spaces to Tabs")),
              1);
    EXPECT_EQ(SendMessageA(combo.window, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(combo.window, CB_GETCURSEL, 0, 0), CB_ERR) << "adding is not choosing";
    EXPECT_EQ(SendMessageA(combo.window, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendMessageA(combo.window, CB_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(Notifications(window, 1003).empty());
    char text[64];
    // CB_GETLBTEXT returns the length without the terminator. "Convert Tabs to Spaces" has 22
    // characters.
    EXPECT_EQ(SendMessageA(combo.window, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text)), 22);
    EXPECT_STREQ(text, "Convert Tabs to Spaces");
    // An index past the two items fails with CB_ERR, both when reading text and when selecting.
    EXPECT_EQ(SendMessageA(combo.window, CB_GETLBTEXT, 5, reinterpret_cast<LPARAM>(text)), CB_ERR);
    EXPECT_EQ(SendMessageA(combo.window, CB_SETCURSEL, 9, 0), CB_ERR);
}

// The program's bytes become what Qt shows by the text view's rule, character by character: a
// byte that is not part of valid UTF-8 shows as its Latin-1 character without spoiling the
// valid sequences beside it, and the program reads back its own bytes.
TEST_F(Controls, ItemTextsShowValidUtf8AndEveryOtherByteAsLatin1) {
    struct Case {
        const char* bytes;
        const char16_t* shown;
    };
    // The fourth case puts a lone invalid byte before valid sequences in one string. It checks
    // that each part is shown by its own rule.
    const Case cases[] = {
        {"plain", u"plain"},           {"caf\xC3\xA9", u"caf\u00E9"},
        {"caf\xE9", u"caf\u00E9"},     {"caf\xE9 \xC3\xA9t\xC3\xA9", u"caf\u00E9 \u00E9t\u00E9"},
        {"\xC0\xAF", u"\u00C0\u00AF"},  // an overlong form is two Latin-1 characters
    };
    Combo combo = MakeCombo(window, CBS_DROPDOWNLIST, 1003, 0);
    // Each item is checked two ways: the text Qt shows, and the exact bytes CB_GETLBTEXT gives
    // back.
    for (const Case& c : cases) {
        const LRESULT index =
            SendMessageA(combo.window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.bytes));
        EXPECT_EQ(combo.widget->itemText(static_cast<int>(index)), QString::fromUtf16(c.shown))
            << c.bytes;
        char back[64];
        SendMessageA(combo.window, CB_GETLBTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(back));
        EXPECT_STREQ(back, c.bytes);
    }
}

TEST_F(Controls, ComboBoxListChoiceNotifiesSelectionChange) {
    Combo combo = MakeCombo(window, CBS_DROPDOWNLIST, 1003, 7);
    // The last of the seven items is selected first, so choosing row 1 from the list is a real
    // change.
    SendMessageA(combo.window, CB_SETCURSEL, 6, 0);
    ASSERT_TRUE(ShowAndActivate(window));
    SetFocus(combo.window);
    Log().clear();
    SendMessageA(combo.window, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_TRUE(SendMessageA(combo.window, CB_GETDROPPEDSTATE, 0, 0));
    QAbstractItemView* list = combo.widget->view();
    // Moving the list's current row only highlights it. The Return key is what chooses it and
    // closes the list.
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(SendMessageA(combo.window, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(combo.window, CB_GETCURSEL, 0, 0), 1);
    const std::vector<WORD> codes = Notifications(window, 1003);
    EXPECT_TRUE(Contains(codes, CBN_DROPDOWN));
    EXPECT_TRUE(Contains(codes, CBN_CLOSEUP));
    EXPECT_TRUE(Contains(codes, CBN_SELENDOK));
    // The choice must report exactly one CBN_SELCHANGE, alongside the drop-down, close-up and
    // SELENDOK notifications.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_SELCHANGE), 1);
    // Pending events are delivered first, so a late CBN_SELENDCANCEL would show up in the log.
    QCoreApplication::processEvents();
    EXPECT_FALSE(Contains(Notifications(window, 1003), CBN_SELENDCANCEL));

    // Escape closes the list and chooses nothing.
    Log().clear();
    SendMessageA(combo.window, CB_SHOWDROPDOWN, TRUE, 0);
    list->setCurrentIndex(list->model()->index(4, 0));
    // Escape leaves the selection at 1 from the earlier choice, even though row 4 was highlighted.
    QTest::keyClick(list, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(SendMessageA(combo.window, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(combo.window, CB_GETCURSEL, 0, 0), 1);
    // Cancelling reports exactly this sequence, with no CBN_SELCHANGE and no CBN_SELENDOK.
    EXPECT_EQ(Notifications(window, 1003),
              (std::vector<WORD>{CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELENDCANCEL}));
}

TEST_F(Controls, UpAndDownInAClosedComboStepWithoutWrappingAndNotify) {
    // Both closed kinds must step the same way. The keys go to whichever Qt widget holds focus,
    // which may be the list box itself or its editable field.
    for (DWORD kind : {CBS_DROPDOWNLIST, CBS_DROPDOWN}) {
        SCOPED_TRACE(kind == CBS_DROPDOWN ? "drop-down" : "drop-down list");
        Combo combo = MakeCombo(window, kind, 1006, 3);
        SendMessageA(combo.window, CB_SETCURSEL, 1, 0);
        ASSERT_TRUE(ShowAndActivate(window));
        SetFocus(combo.window);
        Log().clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(SendMessageA(combo.window, CB_GETCURSEL, 0, 0), 2);
        // From index 1, the first Down moves to 2. This Down, at the last of three items, changes
        // nothing and notifies nothing, so only one CBN_SELCHANGE is expected.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);  // the last: stays
        EXPECT_EQ(SendMessageA(combo.window, CB_GETCURSEL, 0, 0), 2);
        EXPECT_EQ(Notifications(window, 1006), (std::vector<WORD>{CBN_SELCHANGE}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);  // the first: stays
        EXPECT_EQ(SendMessageA(combo.window, CB_GETCURSEL, 0, 0), 0);
        // Up from 2 gives 1 and then 0, and the third Up does nothing. That adds two
        // notifications, for three in all.
        EXPECT_EQ(Notifications(window, 1006),
                  (std::vector<WORD>{CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELCHANGE}));
        if (kind == CBS_DROPDOWN) {
            // In the drop-down kind, stepping also writes the chosen item's text into the field.
            // Index 0 is "2 Spaces per Tab".
            EXPECT_EQ(combo.widget->lineEdit()->text(), "2 Spaces per Tab");
        }
        // Destroying this combo leaves the next kind's combo as the only one with id 1006 under
        // the window.
        DestroyWindow(combo.window);
    }
}

TEST_F(Controls, TypingInTheDropDownFieldNeverChangesTheSelectionNorTheItems) {
    Combo combo = MakeCombo(window, CBS_DROPDOWN, 1006, 7);
    // This button exists only so focus has somewhere to go when it leaves the field.
    HWND other = MakeControl(window, "BUTTON", BS_PUSHBUTTON, 1007, 200, 10);
    SendMessageA(combo.window, CB_SETCURSEL, 6, 0);
    ASSERT_TRUE(ShowAndActivate(window));
    SetFocus(combo.window);
    Log().clear();
    QWidget* focused = QApplication::focusWidget();
    // Ctrl+A selects the field's text, so the typed words replace it.
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focused, "3 Spaces per Tab");
    EXPECT_EQ(combo.widget->lineEdit()->text(), "3 Spaces per Tab");
    QTest::keyClick(focused, Qt::Key_Return);
    QTest::keyClicks(focused, "x");
    QTest::keyClick(focused, Qt::Key_Enter);
    SetFocus(other);  // leaving the field accepts nothing either
    // The typed text matches item 1, and Return and Enter were pressed. Even so, the selection
    // stays at 6 and no item was added.
    EXPECT_EQ(SendMessageA(combo.window, CB_GETCURSEL, 0, 0), 6);
    EXPECT_EQ(SendMessageA(combo.window, CB_GETCOUNT, 0, 0), 7);
    const std::vector<WORD> codes = Notifications(window, 1006);
    EXPECT_FALSE(Contains(codes, CBN_SELCHANGE));
    EXPECT_TRUE(Contains(codes, CBN_EDITCHANGE));
    EXPECT_TRUE(Contains(codes, CBN_KILLFOCUS));
    char text[64];
    GetWindowTextA(combo.window, text, sizeof text);
    // The combo's window text is the field's content: the typed text plus the "x" typed after
    // Return.
    EXPECT_STREQ(text, "3 Spaces per Tabx");
}

// The procedure put in front of a drop-down combo's edit field.
struct FieldSpy {
    // This holds the field's original procedure so Proc can pass messages on. It is static because
    // Proc is a plain function pointer and cannot capture anything.
    static inline WNDPROC previous = nullptr;
    static inline std::vector<WPARAM> keys;
    // Proc records the virtual key of each WM_KEYDOWN. It answers Tab, Return and Escape itself by
    // returning 0, so the field never sees them, and forwards every other message to the previous
    // procedure.
    static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_KEYDOWN) {
            keys.push_back(wParam);
            if (wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_ESCAPE)
                return 0;
        }
        return CallWindowProcA(previous, window, message, wParam, lParam);
    }
};

TEST_F(Controls, TheDropDownFieldIsAChildWindowWhoseKeysCanBeTakenFirst) {
    Combo list = MakeCombo(window, CBS_DROPDOWNLIST, 1003, 2);
    Combo combo = MakeCombo(window, CBS_DROPDOWN, 1006, 7);
    // A drop-down list has no edit field, so only the drop-down kind yields one.
    EXPECT_EQ(GetComboEditField(list.window), nullptr);
    HWND field = GetComboEditField(combo.window);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(GetParent(field), combo.window);
    EXPECT_EQ(GetDlgItem(combo.window, 1001), field);
    // SetWindowLongPtrA installs the spy and returns the procedure it replaces, which the spy then
    // calls.
    FieldSpy::previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FieldSpy::Proc)));
    FieldSpy::keys.clear();
    ASSERT_TRUE(ShowAndActivate(window));
    SetFocus(field);
    // Focusing the field reports the combo box as the focus window.
    EXPECT_EQ(GetFocus(), combo.window) << "the focus belongs to the box";
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused, Qt::Key_Tab);
    QTest::keyClick(focused, Qt::Key_Return);
    QTest::keyClick(focused, Qt::Key_Escape);
    QTest::keyClick(focused, Qt::Key_Z);
    EXPECT_EQ(FieldSpy::keys, (std::vector<WPARAM>{VK_TAB, VK_RETURN, VK_ESCAPE, 'Z'}));
    // Only Z was passed on, and without a Shift modifier it types a lowercase "z". Because Tab was
    // swallowed, focus stays where it was.
    EXPECT_EQ(combo.widget->lineEdit()->text(), "z");
    EXPECT_EQ(QApplication::focusWidget(), focused);
}

TEST_F(Controls, EditBoxTakesTextSilentlyAndScrollsByLines) {
    // This box has WS_VSCROLL and the right one does not. The checks below show the style chooses
    // the viewer's always-on or always-off vertical scroll bar policy.
    HWND edit = MakeControl(window, "EDIT",
                            WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY, 1000,
                            4, 4, 364, 200);
    HWND right = MakeControl(window, "EDIT", WS_BORDER | WS_HSCROLL | ES_MULTILINE | ES_READONLY,
                             1001, 372, 4, 347, 200);
    auto* viewer = qobject_cast<TextViewer*>(WidgetOf(edit));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(qobject_cast<TextViewer*>(WidgetOf(right))->verticalScrollBarPolicy(),
              Qt::ScrollBarAlwaysOff);
    ShowWindow(window, SW_SHOWNORMAL);

    std::string text;
    // There are 200 lines ending in "\r\n" and a final "last" with no line end, so there are 201
    // lines. The length counts every byte, including each CR and LF.
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    text += "last";
    Log().clear();
    EXPECT_TRUE(SetWindowTextA(edit, text.c_str()));
    EXPECT_TRUE(Notifications(window, 1000).empty()) << "setting the text notifies nothing";
    EXPECT_EQ(SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0), LRESULT(text.size()));
    EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 201);
    char start[8];
    EXPECT_EQ(GetWindowTextA(edit, start, sizeof start), 7);
    EXPECT_STREQ(start, "line 0\r");

    // Scrolling is relative: down 50 lands on 50, and up 20 lands on 30. A scroll past the top
    // clamps at 0.
    EXPECT_EQ(SendMessageA(edit, EM_LINESCROLL, 0, 50), TRUE);
    EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 50);
    SendMessageA(edit, EM_LINESCROLL, 0, -20);
    EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 30);
    SendMessageA(edit, EM_LINESCROLL, 0, -1000);
    EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0) << "clamped at the top";
    EXPECT_TRUE(Notifications(window, 1000).empty()) << "program scrolling notifies nothing";

    // EM_GETSEL writes the start and end offsets through the two pointers and gives back what
    // EM_SETSEL set.
    SendMessageA(edit, EM_SETSEL, 5, 11);
    DWORD from = 0;
    DWORD to = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 5u);
    EXPECT_EQ(to, 11u);

    // A null lParam to WM_SETTEXT clears the text rather than failing.
    SendMessageA(edit, WM_SETTEXT, 0, 0);
    EXPECT_EQ(SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0), 0) << "null text empties the box";
}

TEST_F(Controls, WheelOnTheEditBoxNotifiesVerticalScroll) {
    HWND edit = MakeControl(window, "EDIT", WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY,
                            1000, 4, 4, 300, 120);
    std::string text;
    // A hundred rows in a 120-pixel-high box leave room to scroll.
    for (int i = 0; i < 100; ++i)
        text += "row\n";
    SetWindowTextA(edit, text.c_str());
    ShowWindow(window, SW_SHOWNORMAL);
    Log().clear();
    QWidget* viewport = qobject_cast<TextViewer*>(WidgetOf(edit))->viewport();
    const QPointF at(20, 20);
    // An angle delta of -120 on y is one wheel notch toward the user, which scrolls the view down.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_GT(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    EXPECT_TRUE(Contains(Notifications(window, 1000), EN_VSCROLL));
}

TEST_F(Controls, ColoursFromTheParentReachTheControlsPalettes) {
    HWND edit =
        MakeControl(window, "EDIT", WS_BORDER | ES_MULTILINE | ES_READONLY, 1000, 4, 4, 200, 80);
    HWND check = MakeControl(window, "BUTTON", BS_AUTOCHECKBOX, 1004, 4, 100, 120, 16, 0, "Box");
    Combo combo = MakeCombo(window, CBS_DROPDOWN, 1006, 2);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 250));
    HBRUSH yellow = CreateSolidBrush(RGB(250, 250, 0));
    std::vector<UINT> asked;
    // The hook answers the colour questions. The device context arrives in wParam. Edit and list
    // parts get red text on a blue brush with a transparent background. Static parts, such as the
    // check box, get green text on a yellow brush.
    Hook() = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        HDC context = reinterpret_cast<HDC>(wParam);
        switch (message) {
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORLISTBOX:
                asked.push_back(message);
                SetTextColor(context, RGB(200, 0, 0));
                SetBkMode(context, TRANSPARENT);
                return reinterpret_cast<LRESULT>(blue);
            case WM_CTLCOLORSTATIC:
                asked.push_back(message);
                SetTextColor(context, RGB(0, 120, 0));
                return reinterpret_cast<LRESULT>(yellow);
            default:
                return std::nullopt;
        }
    };
    ShowWindow(window, SW_SHOWNORMAL);
    // Painting the whole window makes each control ask its parent for colours, which fills
    // `asked`.
    WidgetOf(window)->grab();
    EXPECT_TRUE(std::count(asked.begin(), asked.end(), WM_CTLCOLOREDIT) >= 1);
    EXPECT_TRUE(std::count(asked.begin(), asked.end(), WM_CTLCOLORLISTBOX) >= 1);
    EXPECT_TRUE(std::count(asked.begin(), asked.end(), WM_CTLCOLORSTATIC) >= 1);
    const QPalette editColours = WidgetOf(edit)->palette();
    EXPECT_EQ(editColours.color(QPalette::Base), QColor(0, 0, 250));
    EXPECT_EQ(editColours.color(QPalette::Text), QColor(200, 0, 0));
    EXPECT_EQ(WidgetOf(check)->palette().color(QPalette::WindowText), QColor(0, 120, 0));
    EXPECT_EQ(WidgetOf(check)->palette().color(QPalette::Window), QColor(250, 250, 0));
    EXPECT_EQ(combo.widget->palette().color(QPalette::Base), QColor(0, 0, 250));
    const QImage image = WidgetOf(edit)->grab().toImage();
    // The blue brush the parent returned fills the middle of the edit box.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(0, 0, 250));

    // Asked again at the next paint, the same answer changes nothing.
    const qint64 key = WidgetOf(edit)->palette().cacheKey();
    // If the palette's cache key is unchanged after a repaint, the same answer did not replace the
    // palette.
    WidgetOf(edit)->grab();
    EXPECT_EQ(WidgetOf(edit)->palette().cacheKey(), key);
    // The hook is cleared before the brushes are deleted, so no later paint can return a deleted
    // brush.
    Hook() = nullptr;
    DeleteObject(blue);
    DeleteObject(yellow);
}

}  // namespace
