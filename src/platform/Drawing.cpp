// Fonts, brushes and pens, the system colours, and the few drawing calls on a device context
// (the painter of the control being painted). A face that is not installed is resolved by Qt and
// fontconfig to a metric-compatible one.
#include "platform/internal/DrawContext.h"
#include "platform/internal/LiveHandles.h"
#include "platform/internal/WindowObject.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

// Every font, brush and pen handle points at one of these; `kind` says which fields matter: `font`
// for fonts, `colour` for brushes and pens, and `penWidth` for pens only.
struct sys::DrawingObject {
    enum class Kind { Font, Brush, Pen } kind;
    QFont font;
    QColor colour;
    int penWidth = 1;
    // Set only by GetSysColorBrush; DeleteObject then reports success but keeps the object
    // registered and allocated.
    bool stock = false;  // system colour brushes: never deleted
};

namespace sys {
namespace {

// Registry of every object made by Make; a handle not in it is refused by Live, so foreign or
// already deleted handles make the calls here fail instead of being dereferenced.
LiveHandles<DrawingObject> liveObjects;

// Null for any handle not currently registered, whatever its kind; callers check `kind` themselves
// where it matters.
DrawingObject* Live(HGDIOBJ object) {
    return liveObjects.Find(object);
}

DrawingObject* Make(DrawingObject::Kind kind) {
    // The object is registered before it is returned, so the handle is live at once and stays so
    // until DeleteObject removes it.
    auto* object = new DrawingObject{kind, QFont(), QColor(), 1, false};
    liveObjects.Add(object);
    return object;
}

// Maps a system colour index to a palette role; `group` is always written, Active except for
// COLOR_GRAYTEXT, which is the disabled text colour.
QPalette::ColorRole RoleOf(int index, QPalette::ColorGroup* group) {
    *group = QPalette::Active;
    switch (index) {
        case COLOR_WINDOW:
            return QPalette::Base;
        case COLOR_WINDOWTEXT:
            return QPalette::Text;
        case COLOR_BTNFACE:
            return QPalette::Button;
        case COLOR_BTNTEXT:
            return QPalette::ButtonText;
        case COLOR_BTNSHADOW:
            return QPalette::Dark;
        case COLOR_BTNHIGHLIGHT:
            return QPalette::Light;
        case COLOR_GRAYTEXT:
            *group = QPalette::Disabled;
            return QPalette::Text;
        default:
            // Any index not listed, including unknown ones, reads as the window background role.
            return QPalette::Window;
    }
}

// Classic class backgrounds name a system colour as its index + 1 in the brush slot.
bool IsColourIndexBrush(HBRUSH brush) {
    // Real objects are heap pointers, far above 32, so small values can be read as index + 1: a
    // brush value of 6 names colour index 5.
    const auto value = reinterpret_cast<std::uintptr_t>(brush);
    return value >= 1 && value <= 32;
}

// The selected font wins, then the font of the context's window widget, then the application font.
QFont ContextFont(const DrawContext& context) {
    if (const QFont* font = FontOf(context.font))
        return *font;
    if (QWidget* widget = WidgetOf(context.window))
        return widget->font();
    return QApplication::font();
}

// Without a selected live pen, lines are black and one pixel wide.
QColor PenColour(const DrawContext& context, int* width) {
    if (DrawingObject* pen = Live(context.pen)) {
        *width = pen->penWidth;
        return pen->colour;
    }
    *width = 1;
    return Qt::black;
}

// -1, 0 or 1 by the sign of `v`.
int Sign(int v) {
    return (v > 0) - (v < 0);
}

}  // namespace

// COLORREF carries no alpha, so the result is always opaque; ColourRefOf likewise drops alpha.
QColor ColourOf(COLORREF colour) {
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

COLORREF ColourRefOf(const QColor& colour) {
    return RGB(BYTE(colour.red()), BYTE(colour.green()), BYTE(colour.blue()));
}

// False for null, for unregistered handles and for live objects that are not brushes; index
// brushes read the current palette each time.
bool BrushColour(HBRUSH brush, QColor* colour) {
    if (brush == nullptr)
        return false;
    if (IsColourIndexBrush(brush)) {
        *colour = ColourOf(GetSysColor(int(reinterpret_cast<std::uintptr_t>(brush)) - 1));
        return true;
    }
    DrawingObject* object = Live(brush);
    if (object == nullptr || object->kind != DrawingObject::Kind::Brush)
        return false;
    *colour = object->colour;
    return true;
}

// Null unless the handle is a live font object; the pointer is valid only until that font is
// deleted.
const QFont* FontOf(HFONT font) {
    DrawingObject* object = Live(font);
    return object != nullptr && object->kind == DrawingObject::Kind::Font ? &object->font : nullptr;
}

// ---- Device contexts outside painting ----

HDC GetDC(HWND window) {
    // A context with only a window and no painter: drawing calls on it do nothing, but
    // GetDeviceCaps and DrawTextA's measuring still work.
    EnsureApplication();
    auto* context = new DrawContext;
    context->window = window;
    return context;
}

int ReleaseDC(HWND, HDC context) {
    // A context that has a painter belongs to painting and is not freed here; only GetDC's own
    // contexts are deleted.
    if (context == nullptr || context->painter != nullptr)
        return 0;
    delete context;
    return 1;
}

// QT_FONT_DPI, which Qt itself honours only on X11, is the logical resolution everywhere, so
// that the offscreen platform can stand in for a 120 DPI screen.
static int ForcedDpi() {
    bool ok = false;
    const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI", &ok);
    // Unset, unparsable, zero or negative values yield 0, which GetDeviceCaps takes as no
    // override.
    return ok && dpi > 0 ? dpi : 0;
}

int GetDeviceCaps(HDC, int index) {
    EnsureApplication();
    // Only the two resolution indexes are answered; every other index gives 0.
    if (index != LOGPIXELSY && index != LOGPIXELSX)
        return 0;
    if (const int forced = ForcedDpi())
        return forced;
    QScreen* screen = QGuiApplication::primaryScreen();
    // 96 is used when no screen exists at all.
    if (screen == nullptr)
        return 96;
    return qRound(index == LOGPIXELSY ? screen->logicalDotsPerInchY()
                                      : screen->logicalDotsPerInchX());
}

// ---- Objects ----

HFONT CreateFontA(int height, int, int, int, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD, DWORD, DWORD, DWORD, DWORD, const char* faceName) {
    EnsureApplication();
    DrawingObject* object = Make(DrawingObject::Kind::Font);
    QFont font;
    if (faceName != nullptr && *faceName != '\0')
        font.setFamilies({QString::fromLatin1(faceName)});
    // A negative height is the character height, a positive one the cell height (of which the
    // character is about four fifths); both are pixels.
    if (height < 0) {
        font.setPixelSize(-height);
    } else if (height > 0) {
        // A cell height of 10 gives (40 + 2) / 5 = 8 pixels; the max keeps a cell height of 1 at a
        // 1-pixel size. A height of 0 keeps QFont's default size.
        font.setPixelSize(std::max(1, (height * 4 + 2) / 5));
    }
    if (weight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    font.setItalic(italic != 0);
    font.setUnderline(underline != 0);
    font.setStrikeOut(strikeOut != 0);
    object->font = font;
    return object;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    DrawingObject* object = Make(DrawingObject::Kind::Brush);
    object->colour = ColourOf(colour);
    return object;
}

HPEN CreatePen(int, int width, COLORREF colour) {
    DrawingObject* object = Make(DrawingObject::Kind::Pen);
    object->colour = ColourOf(colour);
    // Widths of 0 or less become 1.
    object->penWidth = std::max(1, width);
    return object;
}

BOOL DeleteObject(HGDIOBJ object) {
    DrawingObject* live = Live(object);
    if (live == nullptr)
        return FALSE;
    // Stock brushes stay registered so GetSysColorBrush can hand the same handle out again.
    if (live->stock)
        return TRUE;
    liveObjects.Remove(live);
    delete live;
    return TRUE;
}

HGDIOBJ SelectObject(HDC context, HGDIOBJ object) {
    DrawingObject* live = Live(object);
    // A null context or an unknown handle selects nothing and returns null.
    if (context == nullptr || live == nullptr)
        return nullptr;
    HGDIOBJ previous = nullptr;
    switch (live->kind) {
        case DrawingObject::Kind::Font:
            // Returns the previously selected object of the same kind, possibly null; a font also
            // goes to an active painter at once, while the pen is read later, when LineTo draws.
            previous = context->font;
            context->font = live;
            if (context->painter)
                context->painter->setFont(live->font);
            break;
        case DrawingObject::Kind::Brush:
            previous = context->brush;
            context->brush = live;
            break;
        case DrawingObject::Kind::Pen:
            previous = context->pen;
            context->pen = live;
            break;
    }
    return previous;
}

// ---- System colours ----

COLORREF GetSysColor(int index) {
    EnsureApplication();
    QPalette::ColorGroup group;
    const QPalette::ColorRole role = RoleOf(index, &group);
    return ColourRefOf(QApplication::palette().color(group, role));
}

HBRUSH GetSysColorBrush(int index) {
    // One brush per colour index for the whole run. Callers never delete these, so the map is
    // never destroyed either, not even at exit: a map torn down before the process ends would
    // leave its brushes unreachable.
    static auto* const stockBrushes = new std::map<int, DrawingObject*>;
    DrawingObject*& brush = (*stockBrushes)[index];
    if (brush == nullptr) {
        // The first request for an index makes and registers the brush; later requests return the
        // same handle.
        brush = Make(DrawingObject::Kind::Brush);
        brush->stock = true;
    }
    brush->colour = ColourOf(GetSysColor(index));  // follows a changed palette
    return brush;
}

LRESULT DefaultControlColour(UINT message, HDC context) {
    // Edit and list boxes get the field colours; every other control-colour message gets the
    // button face colours.
    const bool field = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
    if (context != nullptr) {
        SetTextColor(context, GetSysColor(field ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
        SetBkColor(context, GetSysColor(field ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    return reinterpret_cast<LRESULT>(GetSysColorBrush(field ? COLOR_WINDOW : COLOR_BTNFACE));
}

// ---- Drawing ----

namespace {
// Sets one colour of a context and marks it set; the colour it had before, 0 without a context.
COLORREF ExchangeColour(HDC context, COLORREF DrawContext::*colour, bool DrawContext::*set,
                        COLORREF value) {
    // Member pointers let SetTextColor and SetBkColor share this exchange; the flag records that
    // the colour was set explicitly.
    if (context == nullptr)
        return 0;
    const COLORREF previous = context->*colour;
    context->*colour = value;
    context->*set = true;
    return previous;
}
}  // namespace

COLORREF SetTextColor(HDC context, COLORREF colour) {
    return ExchangeColour(context, &DrawContext::textColour, &DrawContext::textColourSet, colour);
}

COLORREF SetBkColor(HDC context, COLORREF colour) {
    return ExchangeColour(context, &DrawContext::backColour, &DrawContext::backColourSet, colour);
}

int SetBkMode(HDC context, int mode) {
    if (context == nullptr)
        return 0;
    // Returns the previous mode, or 0 without a context.
    const int previous = context->backMode;
    context->backMode = mode;
    return previous;
}

int FillRect(HDC context, const RECT* rect, HBRUSH brush) {
    QColor colour;
    if (context == nullptr || rect == nullptr || !BrushColour(brush, &colour))
        return 0;
    if (context->painter == nullptr)
        return 0;
    // RECT's right and bottom are exclusive while a two-point QRect is inclusive, so {0,0,10,5}
    // fills 10 by 5 pixels.
    context->painter->fillRect(
        QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)), colour);
    return 1;
}

int FrameRect(HDC context, const RECT* rect, HBRUSH brush) {
    QColor colour;
    if (context == nullptr || rect == nullptr || !BrushColour(brush, &colour))
        return 0;
    if (context->painter == nullptr)
        return 0;
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    // An empty or inverted rectangle draws nothing but still counts as success.
    if (width <= 0 || height <= 0)
        return 1;
    QPainter& painter = *context->painter;
    // Four one-pixel strips: top, bottom, left, right; corners are painted twice, which is
    // harmless with a solid fill.
    painter.fillRect(rect->left, rect->top, width, 1, colour);
    painter.fillRect(rect->left, rect->bottom - 1, width, 1, colour);
    painter.fillRect(rect->left, rect->top, 1, height, colour);
    painter.fillRect(rect->right - 1, rect->top, 1, height, colour);
    return 1;
}

BOOL MoveToEx(HDC context, int x, int y, POINT* previous) {
    if (context == nullptr)
        return FALSE;
    if (previous != nullptr)
        *previous = POINT{context->position.x(), context->position.y()};
    // Only the current position moves; nothing is drawn.
    context->position = QPoint(x, y);
    return TRUE;
}

BOOL LineTo(HDC context, int x, int y) {
    if (context == nullptr)
        return FALSE;
    const QPoint from = context->position;
    // The position moves to the end point even when nothing is drawn, so a following LineTo
    // continues from here.
    context->position = QPoint(x, y);
    if (context->painter == nullptr)
        return TRUE;
    const int dx = x - from.x();
    const int dy = y - from.y();
    if (dx == 0 && dy == 0)
        return TRUE;
    // The end point is not drawn: stop one pixel short along the longer axis.
    QPoint last(x, y);
    // From (0,0) to (10,3): last.x = 9 and last.y = (3 * 9) / 10 = 2, so the line stops at (9,2).
    // A one-pixel step such as (0,0) to (1,0) leaves last == from, drawn as a single point.
    if (std::abs(dx) >= std::abs(dy)) {
        last.rx() -= Sign(dx);
        if (dy != 0)
            last.ry() = from.y() + (dy * (std::abs(dx) - 1)) / std::abs(dx);
    } else {
        last.ry() -= Sign(dy);
        if (dx != 0)
            last.rx() = from.x() + (dx * (std::abs(dy) - 1)) / std::abs(dy);
    }
    int width = 1;
    const QColor colour = PenColour(*context, &width);
    QPainter& painter = *context->painter;
    // Pen and render hints are saved and restored, so the caller's painter state is unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(colour);
    pen.setWidth(width == 1 ? 0 : width);  // 0: a cosmetic pen, exact pixels
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    if (last == from) {
        painter.drawPoint(from);
    } else {
        painter.drawLine(from, last);
    }
    painter.restore();
    return TRUE;
}

int DrawTextA(HDC context, const char* text, int length, RECT* rect, UINT format) {
    if (context == nullptr || text == nullptr || rect == nullptr)
        return 0;
    // A negative length means the text ends at its zero byte.
    const std::size_t size = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
    const QString shown = TextFromBytes(text, size);
    const QFont font = ContextFont(*context);
    const QFontMetrics metrics(font);
    // Without a painter nothing is drawn and the line height is returned, so a GetDC context can
    // measure.
    if (context->painter == nullptr)
        return metrics.height();
    int flags = 0;
    // Only DT_CENTER, DT_SINGLELINE and DT_VCENTER are read; vertical centring applies to
    // single-line text only.
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
    if (format & DT_SINGLELINE) {
        flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
        flags |= Qt::TextSingleLine;
    } else {
        flags |= Qt::AlignTop;
    }
    const QRect box(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
    QPainter& painter = *context->painter;
    painter.save();
    painter.setFont(font);
    if (context->backMode == OPAQUE) {
        // In opaque mode only the area the text covers is filled, not the whole rectangle.
        painter.fillRect(painter.boundingRect(box, flags, shown), ColourOf(context->backColour));
    }
    painter.setPen(ColourOf(context->textColour));
    painter.drawText(box, flags, shown);
    painter.restore();
    return metrics.height();
}

BOOL DrawFocusRect(HDC context, const RECT* rect) {
    if (context == nullptr || rect == nullptr || context->painter == nullptr)
        return FALSE;
    QPainter& painter = *context->painter;
    painter.save();
    // Every other pixel of the outline, inverted, so that it shows on any face.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // XOR with white inverts each pixel, and drawing the same rectangle again restores it.
    const QColor invert(Qt::white);
    auto dot = [&](int x, int y) {
        // Pixels where x + y is even form a checkerboard dot pattern.
        if (((x + y) & 1) == 0)
            painter.fillRect(x, y, 1, 1, invert);
    };
    for (int x = rect->left; x < rect->right; ++x) {
        dot(x, rect->top);
        // A one-row rectangle gets its row only once; a second pass would XOR the dots back out.
        if (rect->bottom - 1 > rect->top)
            dot(x, rect->bottom - 1);
    }
    // Side pixels skip the top and bottom rows, which the first loop already inverted, so corners
    // are not cancelled.
    for (int y = rect->top + 1; y < rect->bottom - 1; ++y) {
        dot(rect->left, y);
        if (rect->right - 1 > rect->left)
            dot(rect->right - 1, y);
    }
    painter.restore();
    return TRUE;
}

BOOL OffsetRect(RECT* rect, int dx, int dy) {
    if (rect == nullptr)
        return FALSE;
    // The rectangle keeps its size and moves by dx, dy; null gives FALSE.
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL InflateRect(RECT* rect, int dx, int dy) {
    if (rect == nullptr)
        return FALSE;
    // Positive dx, dy grow each side by that much, so a width of 10 with dx = 2 becomes 14;
    // negative values shrink it.
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

}  // namespace sys
