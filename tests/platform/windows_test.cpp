// Window objects: creation and destruction with their messages, stale handles, sent and posted
// messages and the loop, subclassing and window longs, the frame metrics of a top-level window,
// and how keys, focus and activation reach the window procedures.
#include "platform/WindowTestSupport.h"

#include <QPushButton>
#include <QTimer>

#include <algorithm>

using namespace windowtest;

namespace {

// WindowTest supplies the hook, the message log, the test class and the window helpers used below;
// this fixture adds nothing to it.
class Windows : public WindowTest {};

TEST_F(Windows, CreationSendsNcCreateThenCreateWithTheCreateParameters) {
    int parameter = 42;
    void* seenParameter = nullptr;
    // A hook that returns a value answers the message with that value. Returning nullopt lets the
    // recording class procedure handle the message as usual.
    Hook() = [&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_CREATE) {
            // lpCreateParams carries the last argument of CreateWindowExA, here the address of
            // parameter.
            seenParameter = reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams;
        }
        return std::nullopt;
    };
    RegisterTestClass();
    HWND window = Keep(CreateWindowExA(0, kTestClass, "Caption", kFixedCaptioned, CW_USEDEFAULT,
                                       CW_USEDEFAULT, 300, 200, nullptr, nullptr,
                                       GetModuleHandleA(nullptr), &parameter));
    ASSERT_NE(window, nullptr);
    // MessagesTo lists, in order, the recorded messages for one handle. Creation must begin with
    // WM_NCCREATE and then WM_CREATE.
    const std::vector<UINT> messages = MessagesTo(window);
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0], WM_NCCREATE);
    EXPECT_EQ(messages[1], WM_CREATE);
    EXPECT_EQ(seenParameter, &parameter);
    char text[32];
    // The result is the text's length without its terminator: 7 for "Caption".
    EXPECT_EQ(GetWindowTextA(window, text, sizeof text), 7);
    EXPECT_STREQ(text, "Caption");
    EXPECT_EQ(WidgetOf(window)->windowTitle(), "Caption");
    EXPECT_FALSE(IsWindowVisible(window)) << "hidden until shown, without WS_VISIBLE";
    ShowWindow(window, SW_SHOWNORMAL);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(GetWindowLongPtrA(window, GWL_STYLE) & WS_VISIBLE);
}

TEST_F(Windows, MinusOneFromCreateGivesNullAndLeavesNoWindow) {
    HWND created = nullptr;
    HWND child = nullptr;
    Hook() = [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // Only the first WM_CREATE seen, the top-level window's, is failed. The child made inside
        // it is created normally.
        if (message != WM_CREATE || created != nullptr)
            return std::nullopt;
        created = window;
        // The child is made during WM_CREATE so that the test also shows a failed creation takes
        // away children made while it ran.
        child = MakeControl(window, "BUTTON", BS_PUSHBUTTON, 7);
        return -1;
    };
    QPointer<QWidget> widget;
    EXPECT_EQ(MakeTopLevel(), nullptr);
    ASSERT_NE(created, nullptr);
    EXPECT_FALSE(IsWindow(created));
    EXPECT_FALSE(IsWindow(child));
    const std::vector<UINT> messages = MessagesTo(created);
    EXPECT_NE(std::find(messages.begin(), messages.end(), WM_DESTROY), messages.end());
    // Widgets removed with deferred deletion only go away once DeferredDelete events are
    // delivered. That has to happen before the top-level list is scanned for a leftover window
    // titled "Test".
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_NE(w->windowTitle(), "Test") << "a widget of the failed window is left";
    }
}

TEST_F(Windows, DestroyTakesChildrenFirstEachWithItsDestroyMessage) {
    HWND top = MakeTopLevel();
    // For a child window the HMENU argument is its control ID, which GetDlgItem(top, 2) then
    // finds.
    HWND first = CreateWindowExA(0, kTestClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top,
                                 reinterpret_cast<HMENU>(1), nullptr, nullptr);
    HWND inner = CreateWindowExA(0, kTestClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, first,
                                 reinterpret_cast<HMENU>(3), nullptr, nullptr);
    HWND second = CreateWindowExA(0, kTestClass, "", WS_CHILD | WS_VISIBLE, 60, 0, 50, 50, top,
                                  reinterpret_cast<HMENU>(2), nullptr, nullptr);
    ASSERT_TRUE(top && first && inner && second);
    EXPECT_EQ(GetDlgItem(top, 2), second);
    EXPECT_EQ(GetParent(inner), first);
    // The log is cleared so that only the destruction messages are scanned below.
    Log().clear();
    EXPECT_TRUE(DestroyWindow(top));
    std::vector<HWND> destroyed;
    for (const Recorded& r : Log()) {
        if (r.message == WM_DESTROY)
            destroyed.push_back(r.window);
    }
    // Destruction goes depth first and in creation order: inner before its parent first, first
    // before its sibling second, and top last.
    EXPECT_EQ(destroyed, (std::vector<HWND>{inner, first, second, top}));
    for (HWND window : {top, first, inner, second})
        EXPECT_FALSE(IsWindow(window));
    // After destruction, every call on a stale handle fails or answers 0, and it has no widget.
    EXPECT_FALSE(DestroyWindow(top)) << "a stale handle is refused, not touched";
    EXPECT_EQ(SendMessageA(top, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_EQ(WidgetOf(first), nullptr);
}

TEST_F(Windows, CloseButtonSendsCloseAndOnlyDestroyWindowTakesTheWindowAway) {
    bool refuse = true;
    // Answering WM_CLOSE with 0 skips the default handling, so the window stays.
    Hook() = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_CLOSE && refuse)
            return 0;
        return std::nullopt;
    };
    HWND window = Keep(MakeTopLevel());
    ShowWindow(window, SW_SHOWNORMAL);
    QWidget* widget = WidgetOf(window);
    // close() reports false because the close was refused and the widget stays shown.
    EXPECT_FALSE(widget->close());
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(widget->isVisible());
    const std::vector<UINT> messages = MessagesTo(window);
    // Each close attempt delivers WM_CLOSE exactly once.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), WM_CLOSE), 1);

    refuse = false;  // the default handling destroys it
    widget->close();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(widget->isVisible());
}

TEST_F(Windows, SentMessagesAreCallsAndPostedOnesWaitForTheLoop) {
    HWND window = Keep(MakeTopLevel());
    const UINT sent = WM_USER + 1;
    const UINT posted = WM_USER + 2;
    Log().clear();
    // SendMessageA calls the procedure before returning, so the log holds the message at once.
    SendMessageA(window, sent, 5, 6);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].message, sent);

    ASSERT_TRUE(PostMessageA(window, posted, 7, 8));
    // WM_QUIT is posted between two ordinary messages, yet below it arrives after both, once the
    // queue holds nothing else.
    PostQuitMessage(3);
    ASSERT_TRUE(PostMessageA(window, posted + 1, 0, 0));
    EXPECT_EQ(Log().size(), 1u) << "a posted message waits in the queue";

    MSG message{};
    // PM_NOREMOVE leaves the message queued, so GetMessageA takes the same one next.
    EXPECT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, posted);
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
    EXPECT_EQ(message.hwnd, window);
    EXPECT_EQ(message.message, posted);
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_EQ(message.lParam, 8);
    // Only DispatchMessageA hands a fetched message to the procedure, which is when the log
    // records it.
    DispatchMessageA(&message);
    EXPECT_EQ(Log().back().message, posted);

    // WM_QUIT comes once nothing else is queued, with its exit code.
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
    EXPECT_EQ(message.message, posted + 1);
    // GetMessageA answers FALSE for WM_QUIT and carries the code given to PostQuitMessage. After
    // that the queue is empty.
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), FALSE);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Windows, GetMessageWaitsInsideQtUntilSomethingIsPosted) {
    HWND window = Keep(MakeTopLevel());
    bool timerRan = false;
    // The zero-delay timer fires only if GetMessageA runs Qt's event loop while its queue is
    // empty. Otherwise nothing would ever be posted and the call would wait forever.
    QTimer::singleShot(0, [&] {
        timerRan = true;
        PostMessageA(window, WM_USER + 9, 0, 0);
    });
    MSG message{};
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
    EXPECT_TRUE(timerRan) << "Qt events are handled while the loop waits";
    EXPECT_EQ(message.message, WM_USER + 9);
}

// Destroying the window discards its queued message, and posting to its stale handle fails.
TEST_F(Windows, MessagesPostedToADestroyedWindowAreDropped) {
    HWND window = MakeTopLevel();
    PostMessageA(window, WM_USER + 3, 0, 0);
    DestroyWindow(window);
    MSG message{};
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
}

// The subclass procedure of SubclassingPutsAProcedureInFront.
WNDPROC previousProc = nullptr;
// frontSaw records every message that reaches FrontProc, whether it is answered there or passed
// on.
std::vector<UINT> frontSaw;
LRESULT FrontProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    frontSaw.push_back(message);
    if (message == WM_USER + 5)
        return 99;  // handled here, never reaches the class
    return CallWindowProcA(previousProc, window, message, wParam, lParam);
}

TEST_F(Windows, SubclassingPutsAProcedureInFrontOfTheClassProcedure) {
    HWND window = Keep(MakeTopLevel());
    frontSaw.clear();
    // Setting GWLP_WNDPROC returns the procedure it replaces, which for the test class is
    // RecordingProc. FrontProc relies on previousProc to pass messages on.
    previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FrontProc)));
    EXPECT_EQ(previousProc, RecordingProc);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(FrontProc));
    Log().clear();
    SendMessageA(window, WM_USER + 4, 0, 0);
    EXPECT_EQ(SendMessageA(window, WM_USER + 5, 0, 0), 99);
    EXPECT_EQ(frontSaw, (std::vector<UINT>{WM_USER + 4, WM_USER + 5}));
    // The log is written by the class procedure, so it lacks WM_USER + 5, which FrontProc answered
    // itself.
    EXPECT_EQ(MessagesTo(window), (std::vector<UINT>{WM_USER + 4}));

    // A built-in control subclassed the same way still does its own work behind the front.
    HWND button = MakeControl(window, "BUTTON", BS_AUTOCHECKBOX, 11);
    previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FrontProc)));
    frontSaw.clear();
    // BM_SETCHECK passes through FrontProc to the button's own procedure, which sets the check
    // that BM_GETCHECK then reads.
    SendMessageA(button, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(frontSaw, (std::vector<UINT>{BM_SETCHECK}));
    EXPECT_EQ(SendMessageA(button, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
}

TEST_F(Windows, WindowLongsKeepIdStyleAndUserData) {
    HWND window = Keep(MakeTopLevel());
    HWND button = MakeControl(window, "BUTTON", BS_PUSHBUTTON, 1002);
    EXPECT_EQ(GetWindowLongPtrA(button, GWLP_ID), 1002);
    EXPECT_EQ(GetDlgCtrlID(button), 1002);
    // SetWindowLongPtrA returns the previous value, which is 0 for user data never set.
    EXPECT_EQ(SetWindowLongPtrA(button, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrA(button, GWLP_USERDATA), 1234);
    const LONG_PTR style = GetWindowLongPtrA(button, GWL_STYLE);
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_TRUE(style & WS_VISIBLE);

    // A changed WS_DISABLED bit changes the enabled state; EnableWindow is the same change.
    SetWindowLongPtrA(button, GWL_STYLE, style | WS_DISABLED);
    // Setting WS_DISABLED through the style long disables the widget itself.
    EXPECT_FALSE(WidgetOf(button)->isEnabled());
    EXPECT_FALSE(IsWindowEnabled(button));
    // EnableWindow answers nonzero when the window was disabled before the call.
    EXPECT_TRUE(EnableWindow(button, TRUE)) << "answers that it was disabled";
    EXPECT_TRUE(WidgetOf(button)->isEnabled());
    EXPECT_FALSE(GetWindowLongPtrA(button, GWL_STYLE) & WS_DISABLED);
    EnableWindow(button, FALSE);
    EXPECT_TRUE(GetWindowLongPtrA(button, GWL_STYLE) & WS_DISABLED);

    char name[16];
    // The result is the class name's length without its terminator: 6 for "BUTTON".
    EXPECT_EQ(GetClassNameA(button, name, sizeof name), 6);
    EXPECT_STREQ(name, "BUTTON");
    // The control is found by its ID 1002 under the parent; it starts with no text.
    EXPECT_EQ(SendDlgItemMessageA(window, 1002, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_TRUE(SetDlgItemTextA(window, 1002, "Open"));
    // SetDlgItemTextA changes the Qt button's own text.
    EXPECT_EQ(static_cast<QPushButton*>(WidgetOf(button))->text(), "Open");
}

TEST_F(Windows, FixedCaptionedWindowHasTheClassicClientSize) {
    HWND window = Keep(MakeTopLevel());
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    // The frame adds 6 pixels to the width and 25 to the height: 723 + 6 = 729 and 525 + 25 = 550.
    EXPECT_EQ(client.right, 723);
    EXPECT_EQ(client.bottom, 525);
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(window, &outer));
    EXPECT_EQ(outer.right - outer.left, 729);
    EXPECT_EQ(outer.bottom - outer.top, 550);
    QWidget* widget = WidgetOf(window);
    // Without WS_THICKFRAME the minimum and maximum sizes are pinned equal.
    EXPECT_EQ(widget->minimumSize(), widget->maximumSize()) << "no WS_THICKFRAME: fixed size";
    const Qt::WindowFlags flags = widget->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

    // Moving keeps the same frame: the outer size given, the client size derived.
    MoveWindow(window, 10, 20, 329, 250, TRUE);
    // MoveWindow takes the outer size, and the same frame is taken off it: 329 - 6 = 323 and 250 -
    // 25 = 225.
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 323);
    EXPECT_EQ(client.bottom, 225);
    HWND child = MakeControl(window, "BUTTON", BS_PUSHBUTTON, 5);
    MoveWindow(child, 30, 40, 64, 20, TRUE);
    // A child's position is in its parent's client coordinates, and its client rectangle is its
    // whole size.
    EXPECT_EQ(WidgetOf(child)->geometry(), QRect(30, 40, 64, 20));
    GetClientRect(child, &client);
    EXPECT_EQ(client.right, 64);
    EXPECT_EQ(client.bottom, 20);

    // WS_THICKFRAME lifts the fixed size and WS_MAXIMIZEBOX adds the maximize button.
    HWND sizable = Keep(MakeTopLevel(kFixedCaptioned | WS_THICKFRAME | WS_MAXIMIZEBOX, 400, 300));
    EXPECT_NE(WidgetOf(sizable)->minimumSize(), WidgetOf(sizable)->maximumSize());
    EXPECT_TRUE(WidgetOf(sizable)->windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(Windows, BackgroundIsTheClassBrushUnlessEraseIsAnswered) {
    HWND window = Keep(MakeTopLevel(kFixedCaptioned, 100, 100));
    const QImage plain = WidgetOf(window)->grab().toImage();
    // With nothing answering WM_ERASEBKGND, the background painted is the palette's Button colour.
    EXPECT_EQ(plain.pixelColor(10, 10).rgb(),
              QApplication::palette().color(QPalette::Button).rgb());

    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    Hook() = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_ERASEBKGND)
            return std::nullopt;
        // The fill covers the whole 100 by 100 window, so the pixel sampled at (10, 10) falls
        // inside it.
        RECT all{0, 0, 100, 100};
        FillRect(reinterpret_cast<HDC>(wParam), &all, red);
        // A nonzero answer says the background is erased, so no default fill paints over the red.
        return 1;
    };
    // grab() repaints the widget, and that repaint sends WM_ERASEBKGND through the hook.
    const QImage answered = WidgetOf(window)->grab().toImage();
    EXPECT_EQ(answered.pixelColor(10, 10), QColor(255, 0, 0));
    DeleteObject(red);
}

// Keys: the procedure in front of a control sees the key first; Qt acts on it only when the
// message reaches the class's default procedure, and never moves the focus on Tab by itself.
struct KeySpy {
    // This is the button's procedure from before subclassing; every message that is not swallowed
    // goes on to it.
    static inline WNDPROC previous = nullptr;
    // It holds each WM_KEYDOWN and WM_CHAR with its wParam, in the order they arrive.
    static inline std::vector<std::pair<UINT, WPARAM>> seen;
    // When set, key messages are answered with 0, so the button's own procedure never sees them.
    static inline bool swallow = false;
    // GetKeyState's result at the Tab key-down. Its high bit, which makes the short negative,
    // means the key is down.
    static inline short shiftAtTab = 0;
    static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_KEYDOWN || message == WM_CHAR)
            seen.emplace_back(message, wParam);
        if (message == WM_KEYDOWN && wParam == VK_TAB)
            shiftAtTab = GetKeyState(int(VK_SHIFT));
        if (swallow && (message == WM_KEYDOWN || message == WM_CHAR))
            return 0;
        return CallWindowProcA(previous, window, message, wParam, lParam);
    }
};

TEST_F(Windows, KeysReachTheFrontProcedureFirstAndTabNeverMovesTheFocusByItself) {
    HWND window = Keep(MakeTopLevel());
    HWND first = MakeControl(window, "BUTTON", BS_PUSHBUTTON, 1, 4, 4);
    HWND second = MakeControl(window, "BUTTON", BS_PUSHBUTTON, 2, 4, 40);
    // The window must be shown and active before SetFocus can put the focus on a control.
    ASSERT_TRUE(ShowAndActivate(window));
    KeySpy::previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KeySpy::Proc)));
    KeySpy::seen.clear();
    SetFocus(first);
    ASSERT_EQ(GetFocus(), first);
    QWidget* focused = QApplication::focusWidget();

    KeySpy::swallow = false;  // even passed on to the default, Tab stays where it is
    QTest::keyClick(focused, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), focused);
    QTest::keyClick(focused, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_LT(KeySpy::shiftAtTab, 0) << "GetKeyState sees Shift while Shift+Tab is handled";
    ASSERT_GE(KeySpy::seen.size(), 2u);
    // The Tab key-down comes first and then the WM_CHAR for '\t' that it produces.
    EXPECT_EQ(KeySpy::seen[0], std::make_pair(WM_KEYDOWN, VK_TAB));
    EXPECT_EQ(KeySpy::seen[1], std::make_pair(WM_CHAR, WPARAM('\t')));

    // Space presses a push button only when its key messages reach the button's own procedure.
    KeySpy::swallow = true;
    // With the key messages swallowed in front, the button never presses, so its parent gets no
    // BN_CLICKED.
    QTest::keyClick(focused, Qt::Key_Space);
    EXPECT_TRUE(Notifications(window, 1).empty());
    KeySpy::swallow = false;
    QTest::keyClick(focused, Qt::Key_Space);
    // Notifications lists the codes the parent received in WM_COMMAND from the given control ID.
    EXPECT_EQ(Notifications(window, 1), (std::vector<WORD>{BN_CLICKED}));
    EXPECT_TRUE(Notifications(window, 2).empty());
    (void)second;
}

TEST_F(Windows, FocusChangesReachTheControlsAndTheirParentsAndActivationTheWindow) {
    HWND window = Keep(MakeTopLevel());
    HWND edit =
        MakeControl(window, "EDIT", WS_BORDER | ES_MULTILINE | ES_READONLY, 1000, 4, 4, 200, 100);
    // BS_NOTIFY makes the check box report focus changes, while quiet lacks it and so stays
    // silent.
    HWND check = MakeControl(window, "BUTTON", BS_AUTOCHECKBOX | BS_NOTIFY, 1004, 4, 120);
    HWND quiet = MakeControl(window, "BUTTON", BS_PUSHBUTTON, 1007, 4, 150);
    ASSERT_TRUE(ShowAndActivate(window));
    const std::vector<UINT> toWindow = MessagesTo(window);
    EXPECT_NE(std::find(toWindow.begin(), toWindow.end(), WM_ACTIVATE), toWindow.end());

    SetFocus(edit);
    // The log is cleared after focus first reaches the edit box, so that move's notifications are
    // not counted.
    Log().clear();
    // SetFocus answers the control that held the focus before.
    EXPECT_EQ(SetFocus(check), edit);
    EXPECT_EQ(GetFocus(), check);
    EXPECT_EQ(Notifications(window, 1000), (std::vector<WORD>{EN_KILLFOCUS}));
    EXPECT_EQ(Notifications(window, 1004), (std::vector<WORD>{BN_SETFOCUS}));
    SetFocus(quiet);
    SetFocus(edit);
    EXPECT_EQ(Notifications(window, 1004), (std::vector<WORD>{BN_SETFOCUS, BN_KILLFOCUS}));
    EXPECT_TRUE(Notifications(window, 1007).empty()) << "no BS_NOTIFY, no focus notifications";
    // The edit box reports losing and regaining the focus without any style bit asking for it.
    EXPECT_EQ(Notifications(window, 1000), (std::vector<WORD>{EN_KILLFOCUS, EN_SETFOCUS}));
}

}  // namespace

namespace {

TEST_F(Windows, IconsLoadByIdAndBecomeTheWindowIcon) {
    // The image is in XPM form: a two-by-two red and blue checkerboard, as the pixel checks below
    // expect.
    static const char* const image[] = {"2 2 2 1", "a c #FF0000", "b c #0000FF", "ab", "ba"};
    const IconResource icons[] = {{101, image}};
    const ModuleResources resources{icons, 1};
    // Attaching the table makes LoadIconA find its icons. It is detached at the end so later tests
    // see no resources.
    AttachModuleResources(&resources);
    HINSTANCE module = GetModuleHandleA(nullptr);
    HICON icon = LoadIconA(module, MAKEINTRESOURCEA(101));
    ASSERT_NE(icon, nullptr);
    // Loading the same ID again gives back the same handle.
    EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCEA(101)), icon);
    EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCEA(102)), nullptr);
    // Only numeric IDs are found; a name string finds nothing.
    EXPECT_EQ(LoadIconA(module, "named"), nullptr);

    HWND window = Keep(MakeTopLevel());
    // WM_SETICON answers the icon it replaces, which is 0 here because none was set.
    EXPECT_EQ(SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)), 0);
    // The pixmap is asked for at the image's own two-by-two size, so each pixel keeps its colour.
    const QImage shown = WidgetOf(window)->windowIcon().pixmap(2, 2).toImage();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(1, 0), QColor(0, 0, 255));
    AttachModuleResources(nullptr);
}

}  // namespace
