// Texts between the program's bytes and Qt (valid UTF-8 as its characters, any other byte as its
// Latin-1 character), copying a text out into a caller's buffer, and the window text calls, which
// go through WM_SETTEXT and WM_GETTEXT so that each class keeps its text its own way.
#include "platform/internal/WindowObject.h"
#include "textview/VisibleRow.h"

#include <algorithm>
#include <cstring>

namespace sys {

QString TextFromBytes(const char* bytes, std::size_t length) {
    if (bytes == nullptr || length == 0)
        return QString();
    // The same rule as the text view's, character by character: valid UTF-8 as its characters,
    // any other byte as its Latin-1 character.
    return textOfBytes(std::string_view(bytes, length));
}

QString TextFromBytes(const std::string& bytes) {
    return TextFromBytes(bytes.data(), bytes.size());
}

std::string BytesFromText(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

int CopyTextOut(const std::string_view& text, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0)
        return 0;
    const std::size_t count = std::min(text.size(), size - 1);
    if (count > 0)  // an empty view may have no data at all
        std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

// ---- Texts of windows ----

BOOL SetWindowTextA(HWND window, const char* text) {
    if (Lookup(window) == nullptr)
        return FALSE;
    return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

int GetWindowTextA(HWND window, char* buffer, int bufferSize) {
    if (Lookup(window) == nullptr || buffer == nullptr || bufferSize <= 0)
        return 0;
    buffer[0] = '\0';
    return static_cast<int>(SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(bufferSize),
                                         reinterpret_cast<LPARAM>(buffer)));
}

BOOL SetDlgItemTextA(HWND parent, int id, const char* text) {
    HWND item = GetDlgItem(parent, id);
    return item != nullptr ? SetWindowTextA(item, text) : FALSE;
}

}  // namespace sys
