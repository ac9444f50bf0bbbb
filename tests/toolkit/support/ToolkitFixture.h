// The main window built by the toolkit from its real description, on the offscreen platform, with
// a recording procedure in the program's place: what reached the program, and the real widgets
// behind the handles.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "toolkit/Toolkit.h"

class QWidget;

struct ReceivedMessage {
    sys::HWND window;
    sys::UINT message;
    sys::WPARAM wParam;
    sys::LPARAM lParam;
};

// What the recording procedure saw and how it answers.
struct ProgramSide {
    std::vector<ReceivedMessage> messages;
    sys::LRESULT createResult = 0;  // the answer to WM_CREATE
    sys::LRESULT closeResult = 0;   // the answer to WM_CLOSE
    bool controlsExistedAtCreate = false;
    bool hiddenAtCreate = false;
    bool mainWindowKnownAtCreate = false;
    bool controlsGoneAtDestroy = false;

    int Count(sys::UINT message) const;
    int CommandCount(int id, sys::WORD code) const;
};
ProgramSide& Program();
sys::LRESULT RecordingProc(sys::HWND window, sys::UINT message, sys::WPARAM wParam,
                           sys::LPARAM lParam);

class ToolkitFixture : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The main window from DescribeMainWindow, with the recording procedure; null on failure.
    sys::HWND CreateMainWindow();
    sys::HWND Control(int id) const { return sys::GetDlgItem(window_, id); }
    QWidget* Widget(int id) const;
    // A real key press and release to the widget that has the focus.
    void PressKey(int qtKey, bool shift = false);
    // The control id of the window that has the focus; 0 for none.
    int FocusedId() const;
    // Takes a posted quit message out of the queue; false when none is there.
    bool TakeQuitMessage(sys::WPARAM* exitCode);

    sys::HWND window_ = nullptr;
};

inline constexpr int kEdit1 = 1000, kEdit2 = 1001, kButton1 = 1002, kCombo1 = 1003, kCheck1 = 1004,
                     kCheck2 = 1005, kCombo2 = 1006, kButton2 = 1007;
