// The toolkit's start and end: the application record, the object records and their texts, the
// registration of the plain-window class, and the release of all of it after the message loop.
// Creating windows from the records is CreateObjectWindow's.
#include <cstdint>
#include <cstring>
#include <vector>

#include "toolkit/ToolkitState.h"

namespace toolkit {

ToolkitGlobals& Globals() {
    static ToolkitGlobals globals;
    return globals;
}

WindowState* FindWindowState(sys::HWND window) {
    auto& windows = Globals().windows;
    auto found = windows.find(window);
    return found == windows.end() ? nullptr : found->second;
}

ControlState* FindControl(sys::HWND window) {
    auto& controls = Globals().controls;
    auto found = controls.find(window);
    return found == controls.end() ? nullptr : found->second;
}

WindowState* OwnerOfControl(const ControlState* control) {
    if (control == nullptr)
        return nullptr;
    for (auto& [handle, state] : Globals().windows) {
        for (auto& candidate : state->controls) {
            if (&candidate == control)
                return state;
        }
    }
    return nullptr;
}

namespace {

void ReleaseTexts(ObjectRecord* record) {
    delete[] record->objectName;
    delete[] record->text;
    delete[] record->fontName;
    record->objectName = record->text = record->fontName = nullptr;
}

void ReleaseRecord(ObjectRecord* record) {
    ObjectRecord* control = record->firstControl;
    while (control != nullptr) {
        ObjectRecord* next = control->nextControl;
        ReleaseRecord(control);
        control = next;
    }
    ReleaseTexts(record);
    delete record;
}

}  // namespace
}  // namespace toolkit

using namespace toolkit;

AppRecord& TheAppRecord() {
    static AppRecord record;
    return record;
}

bool InitToolkit(sys::HINSTANCE instance, int designDpi, const char* applicationName,
                 int mainKind) {
    ToolkitGlobals& globals = Globals();
    globals.instance = instance;
    // Fonts scale by the design resolution only for records that ask for it; none does, so the
    // value is kept and fonts follow the screen's resolution.
    globals.designDpi = designDpi;
    globals.mainKind = mainKind;
    globals.applicationName = applicationName != nullptr ? applicationName : "";
    globals.plainWindowClass = "VPRUNWINDOW" + globals.applicationName;
    if (globals.classRegistered)
        return true;

    sys::WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ToolkitWindowProc;
    windowClass.hInstance = instance;
    // The classic class-background form of a system colour (index + 1): no brush to own.
    windowClass.hbrBackground =
        reinterpret_cast<sys::HBRUSH>(static_cast<std::uintptr_t>(sys::COLOR_BTNFACE + 1));
    windowClass.lpszClassName = globals.plainWindowClass.c_str();
    globals.classRegistered = sys::RegisterClassA(&windowClass) != 0;
    return globals.classRegistered;
}

ObjectRecord* NewObjectRecord() {
    auto* record = new ObjectRecord{};
    Globals().records.push_back(record);
    return record;
}

ObjectRecord* AppendControlRecord(ObjectRecord* window) {
    auto* control = new ObjectRecord{};
    ObjectRecord** link = &window->firstControl;
    while (*link != nullptr)
        link = &(*link)->nextControl;
    *link = control;
    return control;
}

void SetRecordText(char*& field, const char* text) {
    delete[] field;
    field = nullptr;
    if (text == nullptr)
        return;
    std::size_t length = std::strlen(text);
    field = new char[length + 1];
    std::memcpy(field, text, length + 1);
}

void CloseToolkit() {
    ToolkitGlobals& globals = Globals();
    // Windows still alive here (a test that ends early) go first: their states point into the
    // records released below. Their destruction ends no loop.
    std::vector<sys::HWND> alive;
    for (auto& [handle, state] : globals.windows)
        alive.push_back(handle);
    for (sys::HWND handle : alive) {
        if (WindowState* state = FindWindowState(handle))
            state->creationAborted = true;
        if (sys::IsWindow(handle))
            sys::DestroyWindow(handle);
    }
    for (auto& [handle, state] : globals.windows) {
        ReleaseControls(*state);
        delete state;
    }
    globals.windows.clear();
    globals.controls.clear();

    for (ObjectRecord* record : globals.records)
        ReleaseRecord(record);
    globals.records.clear();
    globals.records.shrink_to_fit();

    if (globals.classRegistered) {
        sys::UnregisterClassA(globals.plainWindowClass.c_str(), globals.instance);
        globals.classRegistered = false;
    }
    globals.windowBeingCreated = nullptr;
}
