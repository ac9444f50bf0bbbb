// The description of the main window: a fixed frame with the source box on the left, the
// converted box on the right and one row of controls beneath them. The handling of the window's
// messages is MainWindowProc's; making windows of these records is the toolkit's.
#include "app/DescribeMainWindow.h"

#include "VynVersion.h"
#include "app/MainWindowProc.h"

using namespace sys;

namespace {

// Added to every control's own style in DescribeControl, so no entry in kControls repeats the
// child, visible and sibling-clipping bits.
constexpr DWORD kControlStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
// Both edit boxes are read-only multi-line views: the source box adds vertical scrolling and
// auto-scroll to this, while the output box adds only horizontal scrolling.
constexpr DWORD kEditStyle = ES_MULTILINE | ES_READONLY | ES_WANTRETURN;
// Owner-drawn push buttons: DescribeControl recognises a push button by this button type and gives
// it a raised edge and a focus rectangle.
constexpr DWORD kPushButtonStyle = BS_OWNERDRAW | BS_NOTIFY;
constexpr DWORD kCheckBoxStyle = BS_AUTOCHECKBOX | BS_NOTIFY;
// Combo2 adds the editable drop-down kind to this, and Combo1 the drop-down list kind.
constexpr DWORD kComboStyle = WS_VSCROLL | CBS_AUTOHSCROLL | CBS_HASSTRINGS;
constexpr const char* kDialogFace = "MS Sans Serif";
constexpr const char* kFixedFace = "Courier New";
// One size for every record, the window and all its controls alike.
constexpr int kFontPoints = 8;

// One row of kControls, holding only what differs between controls; DescribeControl sets the rest
// the same for every control. listRows is the item count of a combo box's list and 0 for the other
// controls.
struct ControlDescription {
    ObjectKind kind;
    const char* objectName;
    const char* text;
    LONG left, top, width, height;
    DWORD style, exStyle;
    const char* fontName;
    int textColor, backgroundColor;
    // One of the ControlTab values, from which the header derives the control's id.
    int tabIndex;
    bool enabled;
    int listRows;
};

// In creation order; the tab order is the tab index alone.
constexpr ControlDescription kControls[] = {
    {ObjectKind::ComboBox, "Combo2", "", 535, 499, 116, 21, kComboStyle | CBS_DROPDOWN, 0,
     kDialogFace, COLOR_WINDOWTEXT, COLOR_WINDOW, kWidthBoxTab, true, kWidthItemCount},
    {ObjectKind::ComboBox, "Combo1", "", 72, 499, 144, 21, kComboStyle | CBS_DROPDOWNLIST, 0,
     kDialogFace, COLOR_WINDOWTEXT, COLOR_WINDOW, kDirectionBoxTab, true, kDirectionItemCount},
    {ObjectKind::Button, "Check1", "Strip excess spacing", 232, 502, 120, 16, kCheckBoxStyle, 0,
     kDialogFace, COLOR_BTNTEXT, COLOR_BTNFACE, kStripBoxTab, true, 0},
    {ObjectKind::Button, "Check2", "Truncate trailing spaces", 385, 502, 136, 16,
     WS_DISABLED | kCheckBoxStyle, 0, kDialogFace, COLOR_BTNTEXT, COLOR_BTNFACE, kTruncateBoxTab,
     false, 0},
    {ObjectKind::Button, "Button2", "Save", 655, 500, 64, 20, kPushButtonStyle, WS_EX_STATICEDGE,
     kDialogFace, COLOR_BTNTEXT, COLOR_BTNFACE, kSaveButtonTab, true, 0},
    {ObjectKind::Button, "Button1", "Open", 4, 500, 64, 20, kPushButtonStyle, WS_EX_STATICEDGE,
     kDialogFace, COLOR_BTNTEXT, COLOR_BTNFACE, kOpenButtonTab, true, 0},
    {ObjectKind::Edit, "Edit2", "", 372, 4, 347, 492, WS_BORDER | WS_HSCROLL | kEditStyle, 0,
     kFixedFace, COLOR_WINDOWTEXT, COLOR_WINDOW, kOutputBoxTab, true, 0},
    {ObjectKind::Edit, "Edit1", "", 4, 4, 364, 492,
     WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | kEditStyle, 0, kFixedFace,
     COLOR_WINDOWTEXT, COLOR_WINDOW, kSourceBoxTab, true, 0},
};

// Copies one description into a freshly appended record. Every control gets the same shared
// fields: visible, a tab stop, unchecked, and neither the default nor the cancel button.
void DescribeControl(ObjectRecord* record, const ControlDescription& d) {
    record->kind = d.kind;
    SetRecordText(record->objectName, d.objectName);
    SetRecordText(record->text, d.text);
    record->left = d.left;
    record->top = d.top;
    record->width = d.width;
    record->height = d.height;
    record->style = kControlStyle | d.style;
    record->exStyle = d.exStyle;
    SetRecordText(record->fontName, d.fontName);
    record->fontSize = kFontPoints;
    record->textColor = d.textColor;
    record->backgroundColor = d.backgroundColor;
    // Check2 is described as disabled twice, by WS_DISABLED in its style and by false here.
    record->enabled = d.enabled;
    record->visible = true;
    record->tabIndex = d.tabIndex;
    record->tabStop = true;
    record->checkState = BST_UNCHECKED;
    record->listRows = d.listRows;
    record->multiLine = d.kind == ObjectKind::Edit;
    // For example, Button1's BS_OWNERDRAW | BS_NOTIFY masked with BS_TYPEMASK leaves BS_OWNERDRAW,
    // so it is a push button. Check1's BS_AUTOCHECKBOX is not, so it gets no raised edge or focus
    // rectangle.
    bool pushButton = d.kind == ObjectKind::Button && (d.style & BS_TYPEMASK) == BS_OWNERDRAW;
    record->raisedEdge = pushButton;
    record->focusRectangle = pushButton;
    record->defaultButton = false;
    record->cancelButton = false;
}

}  // namespace

void DescribeMainWindow(ObjectRecord* window, ConverterState* state) {
    window->kind = ObjectKind::Window;
    SetRecordText(window->objectName, "Vyn");
    // The title is built by literal concatenation, so VYN_VERSION must expand to a string literal.
    SetRecordText(window->text, "Vyn v" VYN_VERSION);
    window->icon = 101;
    window->left = 0;
    window->top = 0;
    window->width = 729;
    window->height = 550;
    window->systemChoosesPosition = true;
    // Caption, system menu and minimize box only, with no sizing border or maximize box. The 729
    // by 550 frame therefore never changes size and the controls' fixed places stay valid.
    window->style =
        WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE;
    window->exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
    window->backgroundColor = COLOR_BTNFACE;
    SetRecordText(window->fontName, kDialogFace);
    window->fontSize = kFontPoints;
    window->textColor = COLOR_BTNTEXT;
    window->enabled = true;
    window->visible = true;
    window->windowState = SW_SHOWNORMAL;
    window->isMainWindow = true;
    window->windowProcedure = MainWindowProc;
    // The record keeps only the pointer, so the state must live at least as long as the window.
    window->userData = reinterpret_cast<LONG_PTR>(state);
    // Appended in table order, so the width box is created first and Edit1 last, while tabbing
    // starts at Edit1.
    for (const ControlDescription& control : kControls) {
        DescribeControl(AppendControlRecord(window), control);
    }
}
