// Sent and posted messages. A sent message is a direct call of the window's current procedure; a
// posted one waits in the thread's queue, and GetMessageA waits for one inside Qt's event
// dispatcher, so that Qt input keeps arriving (as sent messages) meanwhile. WM_QUIT comes once
// the queue holds nothing else. Accelerator tables do not exist here: the program has none.
#include "platform/ShellApi.h"
#include "platform/internal/WindowObject.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>

#include <deque>

namespace sys {
namespace {

std::deque<MSG> postedMessages;
bool quitPosted = false;
int quitCode = 0;

DWORD MessageTime() {
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return static_cast<DWORD>(clock.elapsed());
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG made{};
    made.hwnd = window;
    made.message = message;
    made.wParam = wParam;
    made.lParam = lParam;
    made.time = MessageTime();
    const QPoint cursor = QCursor::pos();
    made.pt = POINT{cursor.x(), cursor.y()};
    return made;
}

bool Matches(const MSG& message, HWND window, UINT filterMin, UINT filterMax) {
    if (window != nullptr && message.hwnd != window)
        return false;
    if (filterMin == 0 && filterMax == 0)
        return true;
    return message.message >= filterMin && message.message <= filterMax;
}

// Takes the first queued message that matches, or WM_QUIT when it is due; false if none.
bool TakeMessage(MSG* out, HWND window, UINT filterMin, UINT filterMax, bool remove) {
    for (auto it = postedMessages.begin(); it != postedMessages.end(); ++it) {
        if (!Matches(*it, window, filterMin, filterMax))
            continue;
        *out = *it;
        if (remove)
            postedMessages.erase(it);
        return true;
    }
    if (quitPosted && window == nullptr) {
        *out = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0);
        if (remove)
            quitPosted = false;
        return true;
    }
    return false;
}

void WakeDispatcher() {
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        dispatcher->wakeUp();
    }
}

}  // namespace

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowObject* object = Lookup(window);
    if (object == nullptr || object->procedure == nullptr)
        return 0;
    return object->procedure(window, message, wParam, lParam);
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) {
    if (procedure == nullptr)
        return 0;
    return procedure(window, message, wParam, lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != nullptr && Lookup(window) == nullptr)
        return FALSE;
    postedMessages.push_back(MakeMessage(window, message, wParam, lParam));
    WakeDispatcher();
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    quitPosted = true;
    quitCode = exitCode;
    WakeDispatcher();
}

BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
    if (message == nullptr)
        return -1;
    if (window != nullptr && Lookup(window) == nullptr)
        return -1;
    EnsureApplication();
    while (!TakeMessage(message, window, filterMin, filterMax, true)) {
        // Windows destroyed since the last round are deleted here, outside their own events.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (window != nullptr && Lookup(window) == nullptr)
            return -1;
    }
    return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (message == nullptr)
        return FALSE;
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents();
    return TakeMessage(message, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0)
               ? TRUE
               : FALSE;
}

BOOL TranslateMessage(const MSG*) {
    // Typed characters already arrive as WM_CHAR from the key handling; nothing to add here.
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* message) {
    if (message == nullptr || message->hwnd == nullptr)
        return 0;
    return SendMessageA(message->hwnd, message->message, message->wParam, message->lParam);
}

void ForgetQueuedMessages(HWND window) {
    for (auto it = postedMessages.begin(); it != postedMessages.end();) {
        if (it->hwnd == window) {
            if (it->message == WM_DROPFILES)
                DragFinish(reinterpret_cast<HDROP>(it->wParam));
            it = postedMessages.erase(it);
        } else {
            ++it;
        }
    }
}

HACCEL LoadAcceleratorsA(HINSTANCE, const char*) {
    return nullptr;
}

// No table is ever loaded, so no key is an accelerator.
int TranslateAcceleratorA(HWND, HACCEL, MSG*) {
    return 0;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    return table != nullptr ? TRUE : FALSE;
}

}  // namespace sys
