// The font of an object record: the record's face at its point size on this screen, the flags as
// the record has them. Places and sizes never scale; fonts follow the screen's resolution.
#include "toolkit/ToolkitState.h"

namespace toolkit {

int FontPixelHeight(int points, int pixelsPerInch) {
    // Nearest whole pixel, halves going up: 8 points are 11 pixels at 96 and 13 at 120.
    return (points * pixelsPerInch * 2 + 72) / 144;
}

sys::HFONT MakeRecordFont(const ObjectRecord& record) {
    sys::HDC screen = sys::GetDC(nullptr);
    int pixelsPerInch = sys::GetDeviceCaps(screen, sys::LOGPIXELSY);
    sys::ReleaseDC(nullptr, screen);
    int height = -FontPixelHeight(record.fontSize, pixelsPerInch);
    return sys::CreateFontA(height, 0, 0, 0, record.bold ? sys::FW_BOLD : sys::FW_NORMAL,
                            record.italic, record.underline, record.strikeOut, sys::DEFAULT_CHARSET,
                            sys::OUT_DEFAULT_PRECIS, sys::CLIP_DEFAULT_PRECIS, sys::DEFAULT_QUALITY,
                            sys::DEFAULT_PITCH, record.fontName != nullptr ? record.fontName : "");
}

}  // namespace toolkit
