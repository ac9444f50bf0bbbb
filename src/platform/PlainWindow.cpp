// The widget behind windows of registered classes, top-level or child: it never closes on its
// own (the close button becomes WM_CLOSE), erases its background through WM_ERASEBKGND (the
// class's brush by default), reports activation as WM_ACTIVATE, and never lets Qt move the
// focus on Tab by itself: focus movement belongs to the window procedures.
#include "platform/internal/DrawContext.h"
#include "platform/internal/WindowObject.h"

#include <QCloseEvent>
#include <QPainter>

namespace sys {
namespace {

class PlainWindow : public QWidget {
  public:
    PlainWindow(HWND window, QWidget* parent) : QWidget(parent), window_(window) {
        setFocusPolicy(Qt::NoFocus);
        setAutoFillBackground(false);
    }

  protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();  // only DestroyWindow takes a window away
        if (Owns(window_, this))
            SendMessageA(window_, WM_CLOSE, 0, 0);
    }

    void paintEvent(QPaintEvent*) override {
        if (!Owns(window_, this))
            return;
        QPainter painter(this);
        DrawContext context;
        context.painter = &painter;
        context.window = window_;
        SendMessageA(window_, WM_ERASEBKGND, reinterpret_cast<WPARAM>(&context), 0);
    }

    bool focusNextPrevChild(bool) override { return false; }

    bool event(QEvent* event) override {
        if ((event->type() == QEvent::WindowActivate ||
             event->type() == QEvent::WindowDeactivate) &&
            isWindow() && Owns(window_, this)) {
            const bool active = event->type() == QEvent::WindowActivate;
            SendMessageA(window_, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
        }
        return QWidget::event(event);
    }

  private:
    HWND window_;
};

}  // namespace

QWidget* MakePlainWidget(HWND window, QWidget* parent) {
    return new PlainWindow(window, parent);
}

}  // namespace sys
