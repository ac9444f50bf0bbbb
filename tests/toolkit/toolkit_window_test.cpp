// The main window as the toolkit builds it from its description: every value of the records
// reaches the real window and widgets (class, caption, sizes, places, styles, fonts, colours,
// texts, ids and tab order).
#include <QComboBox>
#include <QFontInfo>
#include <QImage>
#include <QWidget>

#include "VynVersion.h"
#include "platform/OurCalls.h"
#include "toolkit/ToolkitState.h"
#include "toolkit/support/ToolkitFixture.h"

using namespace sys;

namespace {

// One control's record: styles bits must all be set, noStyles bits must all be clear, exStyle is
// compared whole, and a height of 0 means the height is not checked.
struct ExpectedControl {
    int id;
    const char* className;
    const char* text;
    int left, top, width, height;
    DWORD styles;    // bits that must be set
    DWORD noStyles;  // bits that must be clear
    DWORD exStyle;
    const char* family;  // the installed face the record's face falls back to
};

// kChild holds the bits every control shares; both edits share kEdit, and the vertical scroll bits
// are required on Edit1 and forbidden on Edit2.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
constexpr DWORD kEdit =
    kChild | WS_BORDER | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_WANTRETURN;

// Combo boxes: the height is the toolkit's, from the font; checked apart.
const ExpectedControl kExpected[] = {
    {kEdit1, "EDIT", "", 4, 4, 364, 492, kEdit | WS_VSCROLL | ES_AUTOVSCROLL, WS_TABSTOP, 0,
     "Liberation Mono"},
    {kEdit2, "EDIT", "", 372, 4, 347, 492, kEdit, WS_VSCROLL | ES_AUTOVSCROLL | WS_TABSTOP, 0,
     "Liberation Mono"},
    {kButton1, "BUTTON", "Open", 4, 500, 64, 20, kChild | BS_OWNERDRAW | BS_NOTIFY, WS_TABSTOP,
     WS_EX_STATICEDGE, "Liberation Sans"},
    {kCombo1, "COMBOBOX", "", 72, 499, 144, 0,
     kChild | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_AUTOHSCROLL | CBS_HASSTRINGS, WS_TABSTOP, 0,
     "Liberation Sans"},
    {kCheck1, "BUTTON", "Strip excess spacing", 232, 502, 120, 16,
     kChild | BS_AUTOCHECKBOX | BS_NOTIFY, WS_TABSTOP | WS_DISABLED, 0, "Liberation Sans"},
    {kCheck2, "BUTTON", "Truncate trailing spaces", 385, 502, 136, 16,
     kChild | WS_DISABLED | BS_AUTOCHECKBOX | BS_NOTIFY, WS_TABSTOP, 0, "Liberation Sans"},
    {kCombo2, "COMBOBOX", "", 535, 499, 116, 0,
     kChild | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_HASSTRINGS, WS_TABSTOP, 0,
     "Liberation Sans"},
    {kButton2, "BUTTON", "Save", 655, 500, 64, 20, kChild | BS_OWNERDRAW | BS_NOTIFY, WS_TABSTOP,
     WS_EX_STATICEDGE, "Liberation Sans"},
};

// The fixed buffer truncates longer names; the std::string lets EXPECT_EQ compare text and not
// pointers.
std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TextOf(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Grabs the whole widget for each pixel read, so each call paints the widget again.
QColor PixelAt(QWidget* widget, int x, int y) {
    return widget->grab().toImage().pixelColor(x, y);
}

QColor SystemColour(int index) {
    COLORREF c = GetSysColor(index);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

class ToolkitWindowTest : public ToolkitFixture {};

// The client size fits the layout: Button2 ends at 655 + 64 = 719, leaving the same 4 pixels as
// Edit1's left margin. The pixel at 2,2 lies above and left of Edit1 at 4,4, so it shows bare
// client area.
TEST_F(ToolkitWindowTest, TheWindowIsTheDescribedFixedFrame) {
    ASSERT_NE(CreateMainWindow(), nullptr);
    EXPECT_EQ(ClassOf(window_), "VPRUNWINDOWVyn");
    EXPECT_EQ(TextOf(window_), "Vyn v" VYN_VERSION);
    RECT client{};
    GetClientRect(window_, &client);
    EXPECT_EQ(client.right - client.left, 723);
    EXPECT_EQ(client.bottom - client.top, 525);
    EXPECT_TRUE(IsWindowVisible(window_));
    auto style = DWORD(GetWindowLongPtrA(window_, GWL_STYLE));
    DWORD wanted = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    EXPECT_EQ(style & wanted, wanted);
    // Without a thick frame or maximize box the frame cannot be resized.
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CHILD), 0u);
    auto exStyle = DWORD(GetWindowLongPtrA(window_, GWL_EXSTYLE));
    EXPECT_EQ(exStyle & (WS_EX_APPWINDOW | WS_EX_WINDOWEDGE), WS_EX_APPWINDOW | WS_EX_WINDOWEDGE);
    // WidgetOf gives the real widget behind the handle, for the icon and pixel checks.
    QWidget* top = sys::WidgetOf(window_);
    ASSERT_NE(top, nullptr);
    EXPECT_FALSE(top->windowIcon().isNull()) << "icon 101 is the window's icon";
    EXPECT_TRUE(top->windowIcon().availableSizes().contains(QSize(32, 32)));
    // The client area between the controls shows the button face.
    EXPECT_EQ(PixelAt(top, 2, 2), SystemColour(COLOR_BTNFACE));
}

TEST_F(ToolkitWindowTest, EveryControlCarriesItsRecord) {
    ASSERT_NE(CreateMainWindow(), nullptr);
    for (const ExpectedControl& e : kExpected) {
        SCOPED_TRACE(e.id);
        HWND control = Control(e.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(GetDlgCtrlID(control), e.id);
        EXPECT_EQ(ClassOf(control), e.className);
        EXPECT_EQ(TextOf(control), e.text);
        auto style = DWORD(GetWindowLongPtrA(control, GWL_STYLE));
        EXPECT_EQ(style & e.styles, e.styles);
        EXPECT_EQ(style & e.noStyles, 0u);
        // Compared with equality, so any extended style bit beyond the record's fails.
        EXPECT_EQ(DWORD(GetWindowLongPtrA(control, GWL_EXSTYLE)), e.exStyle);
        QWidget* widget = sys::WidgetOf(control);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->x(), e.left);
        EXPECT_EQ(widget->y(), e.top);
        EXPECT_EQ(widget->width(), e.width);
        // Combo boxes carry 0 here because the toolkit sizes them from their font; their height is
        // checked in its own test.
        if (e.height != 0) {
            EXPECT_EQ(widget->height(), e.height);
        }
        // Enabled state comes from the record's styles: Check2 requires WS_DISABLED and Check1
        // forbids it.
        EXPECT_EQ(widget->isEnabled(), (e.styles & WS_DISABLED) == 0);
        EXPECT_TRUE(widget->isVisible());
        // 8 points at 96 pixels per inch: 11 pixels, in the face installed for the record's.
        EXPECT_EQ(widget->font().pixelSize(), 11);
        // QFontInfo reports the face actually matched, so the record's face is checked through the
        // face installed in its place.
        EXPECT_EQ(QFontInfo(widget->font()).family(), e.family);
        EXPECT_FALSE(widget->font().bold());
    }
}

TEST_F(ToolkitWindowTest, ComboBoxesAreSizedFromTheirFontToShowTheirTextWhole) {
    ASSERT_NE(CreateMainWindow(), nullptr);
    for (int id : {kCombo1, kCombo2}) {
        SCOPED_TRACE(id);
        QWidget* combo = Widget(id);
        ASSERT_NE(combo, nullptr);
        QFontMetrics metrics(combo->font());
        // The selection field holds a whole line of the font and stays inside the row of
        // controls under the text boxes.
        EXPECT_GE(combo->height(), metrics.height() + 4);
        // 525 is the client height, so the combo must end inside the window.
        EXPECT_LE(combo->y() + combo->height(), 525);
    }
    // Both lists show all their rows: two directions, seven widths.
    auto* direction = qobject_cast<QComboBox*>(Widget(kCombo1));
    auto* width = qobject_cast<QComboBox*>(Widget(kCombo2));
    ASSERT_NE(direction, nullptr);
    ASSERT_NE(width, nullptr);
    // Each list must show at least as many rows as it holds, two and seven, so none scrolls.
    EXPECT_GE(direction->maxVisibleItems(), 2);
    EXPECT_GE(width->maxVisibleItems(), 7);
    // Combo1 is a drop-down list and takes no typing; Combo2 is a drop-down with an edit field.
    EXPECT_FALSE(direction->isEditable());
    EXPECT_TRUE(width->isEditable());
}

TEST_F(ToolkitWindowTest, TextBoxesShowTheWindowColourAndCheckBoxesTheButtonFace) {
    ASSERT_NE(CreateMainWindow(), nullptr);
    // 40,40 lies past the edit's border, inside its text area.
    EXPECT_EQ(PixelAt(Widget(kEdit1), 40, 40), SystemColour(COLOR_WINDOW));
    EXPECT_EQ(PixelAt(Widget(kEdit2), 40, 40), SystemColour(COLOR_WINDOW));
    QWidget* check = Widget(kCheck1);
    // Near the right edge of the first row no label is drawn, so the pixel shows the background.
    EXPECT_EQ(PixelAt(check, check->width() - 2, 1), SystemColour(COLOR_BTNFACE));
}

TEST_F(ToolkitWindowTest, CheckBoxesStartClearedAndCheck2Disabled) {
    ASSERT_NE(CreateMainWindow(), nullptr);
    EXPECT_EQ(SendMessageA(Control(kCheck1), BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
    EXPECT_EQ(SendMessageA(Control(kCheck2), BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
    EXPECT_TRUE(IsWindowEnabled(Control(kCheck1)));
    EXPECT_FALSE(IsWindowEnabled(Control(kCheck2)));
}

// Pixels are points times pixels per inch over 72, halves rounded up: 8 × 96 / 72 = 10.67 gives
// 11, and 3 × 84 / 72 = 3.5 gives 4.
TEST(ToolkitFontHeight, PointsBecomePixelsAtTheScreensResolutionHalvesGoingUp) {
    struct Case {
        int points, pixelsPerInch, pixels;
    } const cases[] = {
        {8, 96, 11},   // 10.67
        {8, 120, 13},  // 13.33: places stay, fonts grow
        {8, 144, 16},  //
        {9, 96, 12},   // exactly 12
        {3, 84, 4},    // exactly 3.5 goes up
        {10, 72, 10},  //
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toolkit::FontPixelHeight(c.points, c.pixelsPerInch), c.pixels)
            << c.points << " pt at " << c.pixelsPerInch;
    }
}

}  // namespace
