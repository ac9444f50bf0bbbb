// The "COMBOBOX" class: a drop-down list (CBS_DROPDOWNLIST) or a drop-down combo box with an
// edit field (CBS_DROPDOWN). Only a choice from the list, or Up and Down in a closed box (one
// item per step, no wrapping), change the selection and notify CBN_SELCHANGE; CB_SETCURSEL
// notifies nothing; typing in the edit field never changes the selection nor adds an item. The
// edit field is a child window of its own (GetComboEditField) so that a procedure can be put in
// front of it.
#include "platform/internal/WindowObject.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>

namespace sys {
namespace {

constexpr int kComboEditId = 1001;  // the edit field's id inside its box
constexpr WPARAM kF4 = 0x73;

bool HasEditField(DWORD style) {
    return (style & CBS_KINDMASK) == CBS_DROPDOWN;
}

class ComboWidget : public QComboBox {
  public:
    ComboWidget(HWND window, QWidget* parent) : QComboBox(parent), window_(window) {}

    void showPopup() override {
        if (Alive()) {
            window_->listOpen = true;
            window_->listChoiceMade = false;
            NotifyParent(window_, CBN_DROPDOWN);
        }
        QComboBox::showPopup();
    }

    // The list closed (by a choice, Escape or a click elsewhere). A choice arrives just after
    // the list hides, so whether there was none is told a moment later.
    void listHidden() {
        if (!Alive() || !window_->listOpen)
            return;
        NotifyParent(window_, CBN_CLOSEUP);
        HWND window = window_;
        QTimer::singleShot(0, this, [window, this] {
            if (!Owns(window, this) || !window->listOpen)
                return;
            WindowObject* object = window;
            object->listOpen = false;
            if (!object->listChoiceMade)
                NotifyParent(window, CBN_SELENDCANCEL);
        });
    }

    // A choice from the list, or a step that Qt's own keys made (letters, Home, End, the wheel).
    void chosen(int index) {
        if (!Alive())
            return;
        if (window_->listOpen && !window_->listChoiceMade) {
            window_->listChoiceMade = true;
            NotifyParent(window_, CBN_SELENDOK);
            if (!Alive())
                return;
        }
        if (index != window_->lastSelection) {
            window_->lastSelection = index;
            NotifyParent(window_, CBN_SELCHANGE);
        }
    }

  private:
    bool Alive() const { return Owns(window_, this); }
    HWND window_;
};

class ListWatcher : public QObject {
  public:
    explicit ListWatcher(ComboWidget* combo) : QObject(combo), combo_(combo) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide)
            combo_->listHidden();
        return false;
    }

  private:
    ComboWidget* combo_;
};

ComboWidget* ComboOf(const WindowObject& object) {
    return dynamic_cast<ComboWidget*>(object.widget.data());
}

std::string ItemBytes(const QComboBox& combo, int index) {
    const QByteArray bytes = combo.itemData(index).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Up and Down in a closed box: one item, no wrapping, the same notification as a list choice.
void StepSelection(WindowObject& object, ComboWidget& combo, int step) {
    const int count = combo.count();
    if (count == 0)
        return;
    const int current = combo.currentIndex();
    const int next = current < 0 ? 0 : std::clamp(current + step, 0, count - 1);
    if (next == current)
        return;
    combo.setCurrentIndex(next);
    object.lastSelection = next;
    NotifyParent(&object, CBN_SELCHANGE);
}

}  // namespace

QWidget* MakeComboBoxWidget(HWND window, QWidget* parent) {
    auto* combo = new ComboWidget(window, parent);
    combo->setFocusPolicy(Qt::StrongFocus);
    combo->setMaxVisibleItems(32);  // every item of a short list shows without a scroll bar
    combo->setInsertPolicy(QComboBox::NoInsert);
    if (HasEditField(window->style)) {
        combo->setEditable(true);
        combo->setCompleter(nullptr);  // completion would pick items as the person types
        QLineEdit* field = combo->lineEdit();
        // The box would select an item whose text was typed when Enter is pressed or the field
        // is left; here typing never changes the selection.
        QObject::disconnect(field, &QLineEdit::returnPressed, combo, nullptr);
        QObject::disconnect(field, &QLineEdit::editingFinished, combo, nullptr);
        QObject::connect(field, &QLineEdit::textEdited, combo, [window, combo] {
            if (!Owns(window, combo))
                return;
            NotifyParent(window, CBN_EDITUPDATE);
            NotifyParent(window, CBN_EDITCHANGE);
        });
    }
    combo->view()->window()->installEventFilter(new ListWatcher(combo));
    QObject::connect(combo, &QComboBox::activated, combo,
                     [combo](int index) { combo->chosen(index); });
    return combo;
}

void AttachComboEdit(HWND combo) {
    WindowObject* object = Lookup(combo);
    if (object == nullptr || !HasEditField(object->style))
        return;
    ComboWidget* widget = ComboOf(*object);
    if (widget == nullptr || widget->lineEdit() == nullptr)
        return;
    object->comboEdit = AdoptWidget(widget->lineEdit(), combo, "EDIT", WindowKind::ComboEdit,
                                    ComboEditProc, kComboEditId, WS_CHILD | WS_VISIBLE);
}

HWND GetComboEditField(HWND combo) {
    WindowObject* object = Lookup(combo);
    return object != nullptr && object->kind == WindowKind::ComboBox ? object->comboEdit : nullptr;
}

LRESULT ComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowObject* object = Lookup(window);
    if (object == nullptr)
        return 0;
    ComboWidget* combo = ComboOf(*object);
    if (combo == nullptr)
        return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
        case CB_ADDSTRING: {
            const char* text = reinterpret_cast<const char*>(lParam);
            const std::string bytes = text != nullptr ? text : "";
            const int selected = combo->currentIndex();
            combo->addItem(TextFromBytes(bytes),
                           QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
            // A box that had no selection keeps none: adding is not choosing.
            if (selected < 0 && combo->currentIndex() >= 0) {
                combo->setCurrentIndex(-1);
                if (combo->lineEdit())
                    combo->lineEdit()->setText(TextFromBytes(object->text));
            }
            return combo->count() - 1;
        }
        case CB_RESETCONTENT:
            combo->clear();
            object->lastSelection = -1;
            return TRUE;
        case CB_GETCOUNT:
            return combo->count();
        case CB_GETCURSEL:
            return combo->currentIndex() >= 0 ? combo->currentIndex() : CB_ERR;
        case CB_SETCURSEL: {
            const int index = static_cast<int>(static_cast<LPARAM>(wParam));
            if (index < 0 || index >= combo->count()) {
                combo->setCurrentIndex(-1);
                object->lastSelection = -1;
                return CB_ERR;
            }
            combo->setCurrentIndex(index);
            object->lastSelection = index;
            return index;
        }
        case CB_GETLBTEXT: {
            const int index = static_cast<int>(static_cast<LPARAM>(wParam));
            if (index < 0 || index >= combo->count() || lParam == 0)
                return CB_ERR;
            const std::string bytes = ItemBytes(*combo, index);
            return CopyTextOut(bytes, reinterpret_cast<char*>(lParam), bytes.size() + 1);
        }
        case CB_GETLBTEXTLEN: {
            const int index = static_cast<int>(static_cast<LPARAM>(wParam));
            if (index < 0 || index >= combo->count())
                return CB_ERR;
            return static_cast<LRESULT>(ItemBytes(*combo, index).size());
        }
        case CB_SHOWDROPDOWN:
            if (wParam != 0 && !combo->view()->isVisible()) {
                combo->showPopup();
            } else if (wParam == 0 && combo->view()->isVisible()) {
                combo->hidePopup();
            }
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return combo->view()->isVisible() ? TRUE : FALSE;
        case WM_SETTEXT:
            DefWindowProcA(window, message, wParam, lParam);
            if (combo->lineEdit())
                combo->lineEdit()->setText(TextFromBytes(object->text));
            return TRUE;
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH: {
            std::string text;
            if (combo->lineEdit()) {
                text = BytesFromText(combo->lineEdit()->text());
            } else if (combo->currentIndex() >= 0) {
                text = ItemBytes(*combo, combo->currentIndex());
            }
            if (message == WM_GETTEXTLENGTH)
                return static_cast<LRESULT>(text.size());
            return CopyTextOut(text, reinterpret_cast<char*>(lParam), wParam);
        }
        case WM_SETFONT: {
            const LRESULT result = DefWindowProcA(window, message, wParam, lParam);
            combo->view()->setFont(combo->font());
            return result;
        }
        case WM_SETFOCUS:
            NotifyParent(window, CBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            NotifyParent(window, CBN_KILLFOCUS);
            return 0;
        case WM_KEYDOWN:
            if ((wParam == VK_UP || wParam == VK_DOWN) && !combo->view()->isVisible() &&
                GetKeyState(int(VK_MENU)) >= 0) {
                StepSelection(*object, *combo, wParam == VK_UP ? -1 : 1);
                return 0;
            }
            return DefWindowProcA(window, message, wParam, lParam);
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

LRESULT ComboEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowObject* object = Lookup(window);
    if (object == nullptr)
        return 0;
    auto* field = qobject_cast<QLineEdit*>(object->widget.data());
    switch (message) {
        case WM_KEYDOWN:
            // The keys that work the list belong to the box.
            if (wParam == VK_UP || wParam == VK_DOWN || wParam == kF4) {
                return SendMessageA(object->parent, message, wParam, lParam);
            }
            return DefWindowProcA(window, message, wParam, lParam);
        case WM_SETTEXT:
            DefWindowProcA(window, message, wParam, lParam);
            if (field)
                field->setText(TextFromBytes(object->text));
            return TRUE;
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH: {
            const std::string text = field ? BytesFromText(field->text()) : std::string();
            if (message == WM_GETTEXTLENGTH)
                return static_cast<LRESULT>(text.size());
            return CopyTextOut(text, reinterpret_cast<char*>(lParam), wParam);
        }
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace sys
