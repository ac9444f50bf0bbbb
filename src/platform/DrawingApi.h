// The few drawing calls that the toolkit paints owner-drawn buttons with, fonts, and the system
// colours. A DrawContext wraps the painter of the control being painted.
#pragma once

#include "platform/SystemTypes.h"

namespace sys {

// Device context of a window outside painting (for the screen's resolution).
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC context);
int GetDeviceCaps(HDC context, int index);  // LOGPIXELSY: the screen's logical DPI

// A face that is not installed falls back to a metric-compatible one (Courier New -> Liberation
// Mono, MS Sans Serif -> Liberation Sans). A negative height is the character height in pixels.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight,
                  DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                  DWORD outPrecision, DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily,
                  const char* faceName);
HBRUSH CreateSolidBrush(COLORREF colour);
HPEN CreatePen(int style, int width, COLORREF colour);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ SelectObject(HDC context, HGDIOBJ object);

// From the application palette: COLOR_BTNFACE -> Button, COLOR_BTNTEXT -> ButtonText,
// COLOR_WINDOW -> Base, COLOR_WINDOWTEXT -> Text. GetSysColorBrush's brushes are never deleted.
COLORREF GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);

COLORREF SetTextColor(HDC context, COLORREF colour);
COLORREF SetBkColor(HDC context, COLORREF colour);
int SetBkMode(HDC context, int mode);
int FillRect(HDC context, const RECT* rect, HBRUSH brush);
int FrameRect(HDC context, const RECT* rect, HBRUSH brush);
BOOL MoveToEx(HDC context, int x, int y, POINT* previous);
BOOL LineTo(HDC context, int x, int y);  // draws with the selected pen, end point excluded
int DrawTextA(HDC context, const char* text, int length, RECT* rect, UINT format);
BOOL DrawFocusRect(HDC context, const RECT* rect);  // the dotted rectangle
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL InflateRect(RECT* rect, int dx, int dy);

}  // namespace sys
