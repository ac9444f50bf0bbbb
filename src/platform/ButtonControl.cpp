// The "BUTTON" class: push buttons, owner-drawn push buttons (painted by the parent through
// WM_DRAWITEM, with a thin static edge for WS_EX_STATICEDGE) and automatic check boxes. A click
// notifies the parent with BN_CLICKED (a check box toggles first); BM_SETCHECK notifies nothing.
#include "platform/internal/DrawContext.h"
#include "platform/internal/WindowObject.h"

#include <QCheckBox>
#include <QPainter>
#include <QPushButton>

namespace sys {
namespace {

// The BS_ type bits of the style: MakeButtonWidget picks the widget by them, and ButtonProc keeps
// the text of an owner-drawn button off its widget.
DWORD ButtonType(const WindowObject& object) {
    return object.style & BS_TYPEMASK;
}

// A push button whose face the parent window paints: every Qt paint becomes one WM_DRAWITEM sent
// to the parent with the button's state and size.
class OwnerDrawnButton : public QPushButton {
  public:
    OwnerDrawnButton(HWND window, QWidget* parent) : QPushButton(parent), window_(window) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        // Nothing is drawn once the handle no longer owns this widget, or when there is no parent
        // to ask.
        if (!Owns(window_, this) || window_->parent == nullptr)
            return;
        WindowObject* object = window_;
        QPainter painter(this);
        const int edge = object->edge;
        if (edge > 0) {
            // The static edge: shadow above and left, highlight below and right.
            const QColor shadow = ColourOf(GetSysColor(COLOR_BTNSHADOW));
            const QColor light = ColourOf(GetSysColor(COLOR_BTNHIGHLIGHT));
            painter.fillRect(0, 0, width(), 1, shadow);
            painter.fillRect(0, 0, 1, height(), shadow);
            painter.fillRect(0, height() - 1, width(), 1, light);
            painter.fillRect(width() - 1, 0, 1, height(), light);
            // With edge 1 on an 80 by 24 button, the parent draws from (1,1) and its rcItem below
            // is 0,0,78,22.
            painter.translate(edge, edge);
            painter.setClipRect(0, 0, width() - 2 * edge, height() - 2 * edge);
        }
        // The context goes out as hDC and lives only for this paint, so the parent must use it
        // within WM_DRAWITEM.
        DrawContext context;
        context.painter = &painter;
        context.window = window_;
        context.font = object->font;
        painter.setFont(font());
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.CtlID = static_cast<UINT>(object->id);
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = (isDown() ? ODS_SELECTED : 0) | (hasFocus() ? ODS_FOCUS : 0) |
                         (isEnabled() ? 0 : ODS_DISABLED);
        item.hwndItem = window_;
        item.hDC = &context;
        item.rcItem = RECT{0, 0, width() - 2 * edge, height() - 2 * edge};
        SendMessageA(object->parent, WM_DRAWITEM, static_cast<WPARAM>(object->id),
                     reinterpret_cast<LPARAM>(&item));
    }

  private:
    HWND window_;
};

// Null when the window has no widget or its widget is not a Qt button.
QAbstractButton* ButtonOf(const WindowObject& object) {
    return qobject_cast<QAbstractButton*>(object.widget.data());
}

}  // namespace

// Any type but BS_OWNERDRAW and BS_AUTOCHECKBOX becomes a plain push button, so BS_PUSHBUTTON and
// BS_DEFPUSHBUTTON look alike.
QWidget* MakeButtonWidget(HWND window, QWidget* parent) {
    QAbstractButton* button = nullptr;
    switch (ButtonType(*window)) {
        case BS_OWNERDRAW:
            button = new OwnerDrawnButton(window, parent);
            break;
        case BS_AUTOCHECKBOX:
            button = new QCheckBox(parent);
            break;
        default: {
            auto* push = new QPushButton(parent);
            push->setAutoDefault(false);
            button = push;
            break;
        }
    }
    button->setFocusPolicy(Qt::StrongFocus);
    // Qt emits clicked after a check box toggles, so BN_CLICKED sees the new state; Owns skips a
    // window whose widget has since changed.
    QObject::connect(button, &QAbstractButton::clicked, button, [window, button] {
        if (Owns(window, button))
            NotifyParent(window, BN_CLICKED);
    });
    return button;
}

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowObject* object = Lookup(window);
    if (object == nullptr)
        return 0;
    QAbstractButton* button = ButtonOf(*object);
    auto* checkBox = qobject_cast<QCheckBox*>(button);
    switch (message) {
        case WM_NCCREATE:
        case WM_SETTEXT: {
            // DefWindowProcA stores the text first; an owner-drawn button's parent draws any text
            // itself, and update repaints the button either way.
            const LRESULT result = DefWindowProcA(window, message, wParam, lParam);
            if (button && ButtonType(*object) != BS_OWNERDRAW) {
                button->setText(TextFromBytes(object->text));
            }
            if (button)
                button->update();
            return result;
        }
        case BM_GETCHECK:
            // Anything but a check box reads as unchecked.
            return checkBox != nullptr && checkBox->isChecked() ? BST_CHECKED : 0;
        case BM_SETCHECK:
            if (checkBox != nullptr)
                checkBox->setChecked(wParam == BST_CHECKED);
            return 0;
        case BM_GETSTATE: {
            if (button == nullptr)
                return 0;
            LRESULT state = checkBox != nullptr && checkBox->isChecked() ? BST_CHECKED : 0;
            if (button->isDown())
                state |= BST_PUSHED;
            if (button->hasFocus())
                state |= BST_FOCUS;
            return state;
        }
        case BM_SETSTATE:
            // Only the pressed look changes; no click and no notification follow.
            if (button)
                button->setDown(wParam != 0);
            return 0;
        case BM_CLICK:
            // click() emits clicked, so the parent gets BN_CLICKED through the connection made in
            // MakeButtonWidget; a disabled button ignores the message.
            if (button && button->isEnabled())
                button->click();
            return 0;
        case WM_SETFOCUS:
            if (object->style & BS_NOTIFY)
                NotifyParent(window, BN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            if (object->style & BS_NOTIFY)
                NotifyParent(window, BN_KILLFOCUS);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace sys
