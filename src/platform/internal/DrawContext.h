// What a device context handle points at: the painter of the widget being painted (or none, for
// a context that only records colours, as WM_CTLCOLOR* hands out) and the state that the drawing
// calls select into it. Only for src/platform.
#pragma once

#include "platform/SystemTypes.h"

#include <QColor>
#include <QFont>
#include <QPoint>

class QPainter;

struct sys::DrawContext {
    QPainter* painter = nullptr;  // null outside painting
    HWND window = nullptr;
    HFONT font = nullptr;
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    COLORREF textColour = 0;  // black
    COLORREF backColour = 0xFFFFFF;
    int backMode = OPAQUE;
    bool textColourSet = false;
    bool backColourSet = false;
    QPoint position;
};
