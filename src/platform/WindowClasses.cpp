// Window classes: the built-in BUTTON, COMBOBOX and EDIT with their default procedures, and the
// classes the program registers, looked up by name without regard to case. A class in use by a
// live window cannot be unregistered.
#include "platform/internal/WindowTables.h"

#include <cctype>
#include <map>
#include <string>

namespace sys {
namespace {

// Upper-cases every byte so that names differing only in case share one key, for example "Edit"
// and "EDIT". The cast to unsigned char keeps std::toupper defined for bytes above 127.
std::string ClassKey(const char* name) {
    std::string key(name);
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

std::map<std::string, WindowClassRecord>& Classes() {
    // The lambda runs once, on the first call, so the three built-in classes are in the map before
    // any lookup or registration. Their names are already upper case, so each is stored under its
    // own name as key.
    static std::map<std::string, WindowClassRecord> classes = [] {
        std::map<std::string, WindowClassRecord> builtIn;
        auto add = [&](const char* name, WNDPROC procedure, WindowKind kind) {
            WindowClassRecord record;
            record.name = name;
            record.info.lpfnWndProc = procedure;
            record.info.lpszClassName = nullptr;
            record.kind = kind;
            builtIn[name] = record;
        };
        add("BUTTON", ButtonProc, WindowKind::Button);
        add("COMBOBOX", ComboBoxProc, WindowKind::ComboBox);
        add("EDIT", EditProc, WindowKind::Edit);
        return builtIn;
    }();
    return classes;
}

}  // namespace

const WindowClassRecord* FindClass(const char* className) {
    // A name that IS_INTRESOURCE flags, an integer packed into the pointer, is refused rather than
    // read as a string.
    if (className == nullptr || IS_INTRESOURCE(className))
        return nullptr;
    auto& classes = Classes();
    auto found = classes.find(ClassKey(className));
    return found != classes.end() ? &found->second : nullptr;
}

BOOL RegisterClassA(const WNDCLASSA* windowClass) {
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpfnWndProc == nullptr) {
        return FALSE;
    }
    const std::string key = ClassKey(windowClass->lpszClassName);
    auto& classes = Classes();
    // The key ignores case, so a registration such as "button" collides with the built-in BUTTON
    // and fails.
    if (classes.count(key) != 0)
        return FALSE;  // already registered
    WindowClassRecord record;
    record.name = windowClass->lpszClassName;
    record.info = *windowClass;
    // The record keeps a copy of the whole WNDCLASSA, but not the caller's string pointers; the
    // name lives on in record.name.
    record.info.lpszClassName = nullptr;  // the caller's string need not outlive the call
    record.info.lpszMenuName = nullptr;
    record.kind = WindowKind::Plain;
    classes[key] = record;
    return TRUE;
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
    if (className == nullptr || IS_INTRESOURCE(className))
        return FALSE;
    const std::string key = ClassKey(className);
    auto& classes = Classes();
    auto found = classes.find(key);
    // Only classes registered through RegisterClassA (kind Plain) can be removed; the built-in
    // ones always fail.
    if (found == classes.end() || found->second.kind != WindowKind::Plain)
        return FALSE;
    for (WindowObject* window : LiveWindows()) {
        if (ClassKey(window->className.c_str()) == key)
            return FALSE;  // still in use
    }
    classes.erase(found);
    return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, const char* className, WNDCLASSA* windowClass) {
    const WindowClassRecord* found = FindClass(className);
    if (found == nullptr || windowClass == nullptr)
        return FALSE;
    *windowClass = found->info;
    // The other fields come from the record, so lpszMenuName is always null; the class name handed
    // back is the caller's own pointer.
    windowClass->lpszClassName = className;
    return TRUE;
}

int GetClassNameA(HWND window, char* buffer, int bufferSize) {
    WindowObject* object = Lookup(window);
    // An unknown handle or a buffer size of zero or less gives 0 without touching the buffer.
    if (object == nullptr || bufferSize <= 0)
        return 0;
    return CopyTextOut(object->className, buffer, static_cast<std::size_t>(bufferSize));
}

}  // namespace sys
