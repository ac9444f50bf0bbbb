// Qt input on a window's widget becomes messages to the window's current procedure, so that a
// procedure put in front of a control (subclassing) sees them first: key presses become
// WM_KEYDOWN and WM_CHAR, focus changes WM_SETFOCUS and WM_KILLFOCUS, and before a control paints
// its parent is asked for its colours (WM_CTLCOLOR*). Qt's own handling of a key happens only
// when the key message reaches the class's default procedure. Clicks and choices are the
// controls' own business.
#include "platform/internal/DrawContext.h"
#include "platform/internal/WindowObject.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPalette>

#include <set>
#include <vector>

namespace sys {
namespace {

// A key press on its way through the procedures of `window`.
struct KeyInFlight {
    // The window whose procedures receive this key's messages (already passed through KeyTarget);
    // DeliverKeyToWidget finds the key by comparing this with the window whose default procedure
    // was reached.
    HWND window;
    QKeyEvent* event;
    // Set when WM_KEYDOWN reaches the default procedure; routeKey sends WM_CHAR only then, so a
    // procedure that swallows the key-down also swallows its characters.
    bool keyDownReachedDefault = false;
    // Keeps Qt from getting the same event twice, once from WM_KEYDOWN and again from a WM_CHAR.
    bool deliveredToQt = false;
};
// A stack, because a procedure may cause another key to be routed while one is in flight. The
// entries point at locals of routeKey, each popped before that call returns; GetKeyState reads the
// newest.
std::vector<KeyInFlight*> keysInFlight;
// Virtual keys pressed and not yet released. GetKeyState answers from this for every key except
// Shift, Control and Alt. A key mapping to 0 is never added.
std::set<WPARAM> keysDown;

// The keys that have a virtual key of their own, both ways: a virtual key maps back to the first
// Qt key listed for it (Tab, not Backtab; Return, not Enter).
struct KeyPair {
    int qtKey;
    WPARAM virtualKey;
};
// Order matters for QtKeyOf, which takes the first pair whose virtual key matches.
constexpr KeyPair kNamedKeys[] = {
    {Qt::Key_Tab, VK_TAB},         {Qt::Key_Backtab, VK_TAB},   {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},    {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE},
    {Qt::Key_Backspace, VK_BACK},  {Qt::Key_PageUp, VK_PRIOR},  {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},         {Qt::Key_Home, VK_HOME},     {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},           {Qt::Key_Right, VK_RIGHT},   {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},   {Qt::Key_Delete, VK_DELETE}, {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},
};

// Letters and digits become their upper-case ASCII codes, e.g. Qt::Key_C gives 'A' + 2 = 'C'. F
// keys count up from VK_F1. Listed keys come from kNamedKeys. Anything else gives 0, which is
// still sent as WM_KEYDOWN.
WPARAM VirtualKeyOf(const QKeyEvent* event) {
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return WPARAM('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return WPARAM('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + WPARAM(key - Qt::Key_F1);
    for (const KeyPair& pair : kNamedKeys) {
        if (pair.qtKey == key)
            return pair.virtualKey;
    }
    return 0;
}

// The inverse of VirtualKeyOf. VK_RETURN gives Qt::Key_Return because Return is listed before
// Enter. An unlisted code gives Qt::Key_unknown.
int QtKeyOf(WPARAM virtualKey) {
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return Qt::Key_A + int(virtualKey - 'A');
    if (virtualKey >= '0' && virtualKey <= '9')
        return Qt::Key_0 + int(virtualKey - '0');
    if (virtualKey >= VK_F1 && virtualKey <= VK_F24)
        return Qt::Key_F1 + int(virtualKey - VK_F1);
    for (const KeyPair& pair : kNamedKeys) {
        if (pair.virtualKey == virtualKey)
            return pair.qtKey;
    }
    return Qt::Key_unknown;
}

// The window whose procedure gets the keys typed on `window`: a drop-down combo box's edit field.
HWND KeyTarget(HWND window) {
    // Typing on a combo box that has an edit field is routed to that field's procedures, not the
    // combo's.
    WindowObject* object = Lookup(window);
    if (object != nullptr && object->kind == WindowKind::ComboBox && object->comboEdit) {
        return object->comboEdit;
    }
    return window;
}

// The edit field inside a combo box reports focus as its combo box, so focus moving from the combo
// to its own field gives WM_KILLFOCUS no next window.
HWND FocusOwner(HWND window) {
    WindowObject* object = Lookup(window);
    if (object != nullptr && object->kind == WindowKind::ComboEdit)
        return object->parent;
    return window;
}

// Which WM_CTLCOLOR* message the parent is asked before a paint. 0 means the parent is not asked,
// as for owner-drawn buttons and kinds not listed. An automatic check box is coloured like static
// text.
UINT ColourMessageOf(const WindowObject& object) {
    switch (object.kind) {
        case WindowKind::Edit:
            return WM_CTLCOLOREDIT;
        case WindowKind::ComboBox:
            return WM_CTLCOLORLISTBOX;
        case WindowKind::Button:
            switch (object.style & BS_TYPEMASK) {
                case BS_OWNERDRAW:
                    return 0;  // the parent paints it whole
                case BS_AUTOCHECKBOX:
                    return WM_CTLCOLORSTATIC;
                default:
                    return WM_CTLCOLORBTN;
            }
        default:
            return 0;
    }
}

// Set on FocusOut and read once by the next FocusIn to name the previous window in WM_SETFOCUS,
// then cleared.
HWND lastFocusLoser = nullptr;

class InputWatcher : public QObject {
  public:
    // Only key events are consumed (routeKey returns true). Focus and paint events return false,
    // so Qt still handles them after the procedures are told.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                return routeKey(watched, static_cast<QKeyEvent*>(event));
            case QEvent::FocusIn:
            case QEvent::FocusOut:
                routeFocus(watched, static_cast<QFocusEvent*>(event));
                break;
            case QEvent::Paint:
                askColours(watched);
                break;
            default:
                break;
        }
        return false;
    }

  private:
    // Null unless the object is the very widget its window records and the window is not being
    // destroyed; Qt then handles the event unrouted.
    static HWND OwnWindow(QObject* watched) {
        auto* widget = qobject_cast<QWidget*>(watched);
        HWND window = widget != nullptr ? WindowOf(widget) : nullptr;
        WindowObject* object = Lookup(window);
        if (object == nullptr || object->destroying || object->widget != widget)
            return nullptr;
        return window;
    }

    bool routeKey(QObject* watched, QKeyEvent* event) {
        HWND window = OwnWindow(watched);
        if (window == nullptr)
            return false;
        const WPARAM virtualKey = VirtualKeyOf(event);
        HWND target = KeyTarget(window);
        // A release is not tracked in keysInFlight. After WM_KEYUP, Qt gets the release directly,
        // unless a procedure destroyed the window meanwhile.
        if (event->type() == QEvent::KeyRelease) {
            keysDown.erase(virtualKey);
            SendMessageA(target, WM_KEYUP, virtualKey, LPARAM(0xC0000001));
            if (IsWindow(window))
                watched->event(event);
            event->accept();
            return true;
        }
        if (virtualKey != 0)
            keysDown.insert(virtualKey);
        // The key lives on this stack frame, so nothing between the push and pop_back may return
        // early.
        KeyInFlight key{target, event};
        keysInFlight.push_back(&key);
        const LPARAM repeat = event->isAutoRepeat() ? LPARAM(0x40000001) : LPARAM(1);
        SendMessageA(target, WM_KEYDOWN, virtualKey, repeat);
        // Characters are sent only for a key-down that reached the default procedure and a key
        // whose Qt event is still held back. Each character of the key's text becomes one WM_CHAR,
        // e.g. 0xE9 goes as 0xE9 and 0x20AC goes as '?'. The loop stops once one reaches Qt or the
        // target is destroyed.
        if (key.keyDownReachedDefault && !key.deliveredToQt) {
            const QString text = event->text();
            for (QChar c : text) {
                if (!IsWindow(target) || key.deliveredToQt)
                    break;
                const unsigned code = c.unicode() <= 0xFF ? c.unicode() : unsigned('?');
                SendMessageA(target, WM_CHAR, WPARAM(code), repeat);
            }
        }
        keysInFlight.pop_back();
        event->accept();  // handled or swallowed: never handed on to a parent widget
        return true;
    }

    void routeFocus(QObject* watched, QFocusEvent* event) {
        if (event->reason() == Qt::PopupFocusReason)
            return;  // a dropped list keeps the focus
        HWND window = OwnWindow(watched);
        if (window == nullptr)
            return;
        if (event->type() == QEvent::FocusOut) {
            // nextWindow stays null when focus goes nowhere or to this same window through
            // FocusOwner.
            QWidget* next = QApplication::focusWidget();
            HWND nextWindow = next != nullptr ? FocusOwner(WindowOf(next)) : nullptr;
            if (nextWindow == window)
                nextWindow = nullptr;
            lastFocusLoser = window;
            SendMessageA(window, WM_KILLFOCUS, reinterpret_cast<WPARAM>(nextWindow), 0);
        } else {
            HWND previous = lastFocusLoser != window ? lastFocusLoser : nullptr;
            lastFocusLoser = nullptr;
            // The previous window may have been destroyed since it lost focus, so it is passed
            // only while it still exists.
            SendMessageA(window, WM_SETFOCUS,
                         reinterpret_cast<WPARAM>(IsWindow(previous) ? previous : nullptr), 0);
        }
    }

    // Unlike OwnWindow, this needs only a live widget on the window. The colours go to that widget
    // even when the painted object is another, such as a scroll area's viewport.
    void askColours(QObject* watched) {
        auto* widget = qobject_cast<QWidget*>(watched);
        HWND window = widget != nullptr ? WindowOf(widget) : nullptr;
        WindowObject* object = Lookup(window);
        if (object == nullptr || object->destroying || !object->widget)
            return;
        const UINT message = ColourMessageOf(*object);
        if (message != 0)
            ApplyControlColours(window, object->widget.data(), message);
    }
};

// Heap-allocated and never deleted, so the filter installed on widgets is not destroyed while any
// widget still holds it.
InputWatcher& Watcher() {
    static InputWatcher* watcher = new InputWatcher;  // lives as long as the application
    return *watcher;
}

// Text colour is never applied to the disabled group, so disabled text keeps its dimmed look; the
// background passes true and covers disabled controls too.
void SetColour(QPalette& palette, QPalette::ColorRole role, const QColor& colour,
               bool disabledToo) {
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
    if (disabledToo)
        palette.setColor(QPalette::Disabled, role, colour);
}

}  // namespace

// A scroll area paints its contents in its viewport, so the viewport is filtered as well to see
// those paints.
void WatchWidget(HWND, QWidget* widget) {
    widget->installEventFilter(&Watcher());
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        area->viewport()->installEventFilter(&Watcher());
    }
}

// Searches the key stack from newest for a key sent to `window`. A key-down with text waits for
// its WM_CHAR; a key-down without text, or the first WM_CHAR to arrive, hands Qt the original
// event, only once.
void DeliverKeyToWidget(HWND window, QWidget* widget, UINT message, WPARAM wParam) {
    for (auto it = keysInFlight.rbegin(); it != keysInFlight.rend(); ++it) {
        KeyInFlight& key = **it;
        if (key.window != window)
            continue;
        if (message == WM_KEYDOWN) {
            key.keyDownReachedDefault = true;
            // A key that types nothing goes to Qt now; one that types waits for its WM_CHAR.
            if (!key.event->text().isEmpty())
                return;
        }
        if (key.deliveredToQt)
            return;
        key.deliveredToQt = true;
        static_cast<QObject*>(widget)->event(key.event);
        return;
    }
    // A key message that the program sent: Qt gets an equivalent key press.
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    if (message == WM_CHAR) {
        const QString text(QChar(static_cast<char16_t>(wParam & 0xFF)));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, modifiers, text);
        static_cast<QObject*>(widget)->event(&press);
    } else {
        QKeyEvent press(QEvent::KeyPress, QtKeyOf(wParam), modifiers);
        static_cast<QObject*>(widget)->event(&press);
    }
}

// While a key is being routed, modifiers come from that key's event rather than the live state, so
// a procedure sees them as they were at the press. Only the down bit is ever set.
short GetKeyState(int virtualKey) {
    Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    if (!keysInFlight.empty())
        modifiers = keysInFlight.back()->event->modifiers();
    bool down = false;
    switch (virtualKey) {
        case int(VK_SHIFT):
            down = modifiers & Qt::ShiftModifier;
            break;
        case int(VK_CONTROL):
            down = modifiers & Qt::ControlModifier;
            break;
        case int(VK_MENU):
            down = modifiers & Qt::AltModifier;
            break;
        default:
            down = keysDown.count(WPARAM(virtualKey)) != 0;
            break;
    }
    return down ? static_cast<short>(0x8000) : 0;
}

// The parent gets the DrawContext as wParam and the control as lParam. Its answer is read as a
// brush, and a text colour it sets on the context recolours the text role.
void ApplyControlColours(HWND window, QWidget* widget, UINT colourMessage) {
    WindowObject* object = Lookup(window);
    if (object == nullptr || object->parent == nullptr)
        return;
    DrawContext context;
    context.window = window;
    const LRESULT answer =
        SendMessageA(object->parent, colourMessage, reinterpret_cast<WPARAM>(&context),
                     reinterpret_cast<LPARAM>(window));
    // The parent's procedure may have destroyed the control; nothing is touched then.
    if (!IsWindow(window))
        return;
    QColor background;
    const bool hasBackground = BrushColour(reinterpret_cast<HBRUSH>(answer), &background);

    QPalette::ColorRole textRole = QPalette::Text;
    QPalette::ColorRole backRole = QPalette::Base;
    if (colourMessage == WM_CTLCOLORBTN) {
        textRole = QPalette::ButtonText;
        backRole = QPalette::Button;
    } else if (colourMessage == WM_CTLCOLORSTATIC) {
        textRole = QPalette::WindowText;
        backRole = QPalette::Window;
    }
    QPalette palette = widget->palette();
    if (context.textColourSet)
        SetColour(palette, textRole, ColourOf(context.textColour), false);
    if (hasBackground)
        SetColour(palette, backRole, background, true);
    // Setting only on a change keeps each paint from setting the palette again when the parent's
    // answer is unchanged.
    if (palette != widget->palette()) {
        widget->setPalette(palette);
        // A combo box's drop-down list is a separate view and takes the same colours.
        if (auto* combo = qobject_cast<QComboBox*>(widget))
            combo->view()->setPalette(palette);
    }
    // Controls coloured as static text fill their background only while the parent supplies a
    // brush.
    if (colourMessage == WM_CTLCOLORSTATIC && widget->autoFillBackground() != hasBackground) {
        widget->setAutoFillBackground(hasBackground);
    }
}

}  // namespace sys
