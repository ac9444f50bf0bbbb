// What the window tests share: a registered test class whose procedure records every message
// and can be told how to answer, and helpers to make windows and controls and to read the
// notifications that reached a parent.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "platform/DrawingApi.h"
#include "platform/WindowApi.h"
#include "platform/internal/WindowRegistry.h"

namespace windowtest {

using namespace sys;

struct Recorded {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Recorded>& Log() {
    static std::vector<Recorded> log;
    return log;
}

// Answers a message instead of the default procedure when it returns a value.
using Answer = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;
inline Answer& Hook() {
    static Answer hook;
    return hook;
}

inline LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Log().push_back({window, message, wParam, lParam});
    if (Hook()) {
        if (std::optional<LRESULT> answer = Hook()(window, message, wParam, lParam))
            return *answer;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

inline constexpr const char* kTestClass = "VynTestWindow";

inline void RegisterTestClass() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(std::uintptr_t(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = kTestClass;
    RegisterClassA(&windowClass);  // FALSE after the first time: already there
}

inline constexpr DWORD kFixedCaptioned =
    WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;

inline HWND MakeTopLevel(DWORD style = kFixedCaptioned, int width = 729, int height = 550) {
    RegisterTestClass();
    return CreateWindowExA(0, kTestClass, "Test", style, CW_USEDEFAULT, CW_USEDEFAULT, width,
                           height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

inline HWND MakeControl(HWND parent, const char* className, DWORD style, int id, int x = 4,
                        int y = 4, int width = 120, int height = 24, DWORD exStyle = 0,
                        const char* text = "") {
    return CreateWindowExA(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width,
                           height, parent, reinterpret_cast<HMENU>(std::intptr_t(id)),
                           GetModuleHandleA(nullptr), nullptr);
}

// The notification codes that reached `parent` in WM_COMMAND from the control `id`, in order.
inline std::vector<WORD> Notifications(HWND parent, int id) {
    std::vector<WORD> codes;
    for (const Recorded& r : Log()) {
        if (r.window == parent && r.message == WM_COMMAND && LOWORD(r.wParam) == id) {
            codes.push_back(HIWORD(r.wParam));
        }
    }
    return codes;
}

inline std::vector<UINT> MessagesTo(HWND window) {
    std::vector<UINT> messages;
    for (const Recorded& r : Log()) {
        if (r.window == window)
            messages.push_back(r.message);
    }
    return messages;
}

inline bool Contains(const std::vector<WORD>& codes, WORD code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Shows a top-level window and makes it the active one, so that focus changes happen.
inline bool ShowAndActivate(HWND window) {
    ShowWindow(window, SW_SHOWNORMAL);
    QWidget* widget = WidgetOf(window);
    widget->activateWindow();
    return QTest::qWaitForWindowActive(widget);
}

// Each test starts with an empty log and no answers, and leaves no window behind.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log().clear();
        Hook() = nullptr;
    }
    void TearDown() override {
        Hook() = nullptr;
        for (HWND window : windows_)
            DestroyWindow(window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MSG drained;
        while (PeekMessageA(&drained, nullptr, 0, 0, PM_REMOVE) && drained.message != WM_QUIT) {
        }
    }
    HWND Keep(HWND window) {
        windows_.push_back(window);
        return window;
    }

  private:
    std::vector<HWND> windows_;
};

}  // namespace windowtest
