// Start-up and the message loop. The loop does no dialog navigation: the toolkit's procedures
// move the focus. A file named at start is handed to the window as a drop; no settings are kept.
#include "app/RunApplication.h"

#include "app/ConverterState.h"
#include "app/DescribeMainWindow.h"
#include "app/LoadSourceFile.h"
#include "app/MainWindowProc.h"
#include "toolkit/Toolkit.h"

namespace {

constexpr int kAcceleratorTableId = 102;
constexpr int kMainWindowKind = 3;  // a plain top-level window
constexpr int kDesignDpi = 96;

// The run's one record of state.
ConverterState& RunState() {
    static ConverterState state;
    return state;
}

}  // namespace

sys::UINT RunApplication(const char* startFile) {
    AppRecord& app = TheAppRecord();
    ObjectRecord* record = NewObjectRecord();
    DescribeMainWindow(record, &RunState());
    sys::HWND window = CreateObjectWindow(record, nullptr, 0, 0);
    // The resources hold no accelerator table: the handle is null and translates nothing.
    app.acceleratorTable =
        sys::LoadAcceleratorsA(app.instance, sys::MAKEINTRESOURCEA(kAcceleratorTableId));
    if (window == nullptr)
        return 0;
    if (startFile != nullptr)
        OpenFileNamedAtStart(window, startFile);

    sys::MSG message{};
    sys::UINT exitCode = 0;
    for (;;) {
        sys::BOOL got = sys::GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) {
            exitCode = static_cast<sys::UINT>(message.wParam);
            break;
        }
        // An error of the queue fetched nothing: end the loop rather than spin or dispatch.
        if (got == -1)
            break;
        if (sys::TranslateAcceleratorA(app.mainWindow, app.acceleratorTable, &message) != 0) {
            continue;
        }
        sys::TranslateMessage(&message);
        sys::DispatchMessageA(&message);
    }

    CloseToolkit();
    if (app.acceleratorTable != nullptr) {
        sys::DestroyAcceleratorTable(app.acceleratorTable);
        app.acceleratorTable = nullptr;
    }
    return exitCode;
}

void RunProgram(const char* startFile) {
    AppRecord& app = TheAppRecord();
    app.instance = sys::GetModuleHandleA(nullptr);
    InitToolkit(app.instance, kDesignDpi, "Vyn", kMainWindowKind);
    sys::UINT exitCode = RunApplication(startFile);
    sys::ExitProcess(exitCode);
}
