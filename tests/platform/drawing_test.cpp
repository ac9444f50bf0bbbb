// Fonts, system colours and the drawing calls that owner-drawn buttons are painted with, checked
// on a real image: character heights at the screen's resolution, the metric-compatible stand-in
// faces, lines that leave out their end point, centred text and the dotted focus rectangle.
#include "platform/internal/DrawContext.h"
#include "platform/internal/WindowObject.h"
#include "platform/WindowTestSupport.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <memory>

using namespace windowtest;

namespace {

// The font height of a size in points, as the toolkit makes it: points x DPI / 72, halves up.
int CharacterHeight(int points) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // Adding 72 before dividing by 144 rounds points × DPI / 72 half up. At 96 DPI, 8 points gives
    // 1608 / 144 = 11. At 120 DPI it gives 1992 / 144 = 13.
    return (points * dpi * 2 + 72) / 144;
}

HFONT MakeFont(int height, const char* face) {
    // A negative height asks for the character height rather than the cell height, as CreateFont's
    // convention has it.
    return CreateFontA(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                       face);
}

TEST(Drawing, EightPointsAreElevenPixelsAt96AndThirteenAt120) {
    // This call starts the system layer before anything else is used.
    GetModuleHandleA(nullptr);
    // Any font DPI override is removed so the offscreen screen's 96 governs. The one set below
    // changes the answer because CharacterHeight asks the device again on every call.
    qunsetenv("QT_FONT_DPI");
    HDC screen = GetDC(nullptr);
    ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96) << "the offscreen screen";
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(CharacterHeight(8), 11);
    qputenv("QT_FONT_DPI", "120");
    EXPECT_EQ(CharacterHeight(8), 13);
    // The override is removed again so later tests see the screen's own resolution.
    qunsetenv("QT_FONT_DPI");
}

TEST(Drawing, FacesThatAreNotInstalledFallBackToMetricCompatibleOnes) {
    struct Case {
        const char* face;
        const char* expected;
    };
    for (const Case& c :
         {Case{"Courier New", "Liberation Mono"}, Case{"MS Sans Serif", "Liberation Sans"}}) {
        SCOPED_TRACE(c.face);
        HFONT font = MakeFont(11, c.face);
        HWND window = MakeTopLevel();
        HWND button = MakeControl(window, "BUTTON", BS_PUSHBUTTON, 1, 0, 0, 60, 20, 0, "Open");
        SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        EXPECT_EQ(SendMessageA(button, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
        // QFontInfo reports the font actually matched, not the one requested, so the family shows
        // the fallback face.
        const QFontInfo info(WidgetOf(button)->font());
        EXPECT_EQ(info.family(), c.expected);
        EXPECT_EQ(info.pixelSize(), 11);
        // These tests have no fixture, so each window is destroyed by hand before its font is
        // deleted.
        DestroyWindow(window);
        DeleteObject(font);
    }
}

TEST(Drawing, SystemColoursComeFromTheApplicationPalette) {
    const QPalette palette = QApplication::palette();
    struct Case {
        int index;
        QPalette::ColorRole role;
    };
    for (const Case& c :
         {Case{COLOR_BTNFACE, QPalette::Button}, Case{COLOR_BTNTEXT, QPalette::ButtonText},
          Case{COLOR_WINDOW, QPalette::Base}, Case{COLOR_WINDOWTEXT, QPalette::Text}}) {
        SCOPED_TRACE(c.index);
        const QColor expected = palette.color(c.role);
        const COLORREF colour = GetSysColor(c.index);
        EXPECT_EQ(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)), expected);
        HBRUSH brush = GetSysColorBrush(c.index);
        EXPECT_EQ(GetSysColorBrush(c.index), brush) << "one lasting brush per colour";
        DeleteObject(brush);  // never really deleted
        // The same handle is still returned after DeleteObject.
        EXPECT_EQ(GetSysColorBrush(c.index), brush);
    }
}

// A context over a white image, as a window's painting hands one out.
struct Canvas {
    QImage image{40, 20, QImage::Format_RGB32};
    std::unique_ptr<QPainter> painter;
    DrawContext context;
    // The image is filled white before the painter starts on it. The context's painter is then
    // pointed at it, and the unique_ptr keeps that painter alive as long as the Canvas.
    Canvas() {
        image.fill(Qt::white);
        painter = std::make_unique<QPainter>(&image);
        context.painter = painter.get();
    }
    QImage finished() {
        // Ending the painter completes every stroke in the image before it is returned.
        painter->end();
        return image;
    }
};

TEST(Drawing, RectanglesAndLinesCoverExactlyTheirPixels) {
    Canvas canvas;
    HDC dc = &canvas.context;
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    // The right and bottom edges are excluded, so {2, 2, 6, 5} covers columns 2 to 5 and rows 2 to
    // 4.
    RECT fill{2, 2, 6, 5};
    FillRect(dc, &fill, red);
    // The frame outlines columns 10 to 15 and rows 2 to 7 one pixel wide, so (15, 7) is its
    // bottom-right corner.
    RECT frame{10, 2, 16, 8};
    FrameRect(dc, &frame, red);
    SelectObject(dc, blue);
    // The line from (20, 10) to (30, 10) covers columns 20 to 29 but not the end point.
    MoveToEx(dc, 20, 10, nullptr);
    LineTo(dc, 30, 10);
    const QImage image = canvas.finished();
    EXPECT_EQ(image.pixelColor(2, 2), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(5, 4), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(6, 4), QColor(Qt::white)) << "right edge excluded";
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white)) << "bottom edge excluded";
    EXPECT_EQ(image.pixelColor(15, 7), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(12, 4), QColor(Qt::white)) << "a frame is hollow";
    EXPECT_EQ(image.pixelColor(20, 10), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(29, 10), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(30, 10), QColor(Qt::white)) << "the end point is not drawn";
    DeleteObject(red);
    DeleteObject(blue);
}

TEST(Drawing, CentredTextUsesTheTextColourAndTransparentBackground) {
    Canvas canvas;
    HDC dc = &canvas.context;
    HFONT font = MakeFont(11, "MS Sans Serif");
    SelectObject(dc, font);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    RECT box{0, 0, 40, 20};
    // A length of -1 means the string runs to its terminator.
    DrawTextA(dc, "II", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const QImage image = canvas.finished();
    // The bounds start inverted, so the first dark pixel sets all four.
    int left = 40, right = -1, top = 20, bottom = -1;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (image.pixelColor(x, y).lightness() < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(right, left) << "some text was drawn";
    // The box's centre is (19.5, 9.5). The tolerances allow for the glyph shapes and where the
    // face's ascent falls.
    EXPECT_NEAR((left + right) / 2.0, 19.5, 2.0);
    EXPECT_NEAR((top + bottom) / 2.0, 9.5, 2.5);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white)) << "nothing behind the text";
    DeleteObject(font);
}

TEST(Drawing, FocusRectangleIsDotted) {
    Canvas canvas;
    RECT box{4, 4, 20, 12};
    DrawFocusRect(&canvas.context, &box);
    const QImage image = canvas.finished();
    int dots = 0;
    for (int x = 4; x < 20; ++x)
        dots += image.pixelColor(x, 4) != QColor(Qt::white);
    // The top edge spans columns 4 to 19, which is 16 pixels. Alternating dots mark 8 of them.
    EXPECT_EQ(dots, 8) << "every other pixel of the top edge";
    EXPECT_NE(image.pixelColor(4, 4), image.pixelColor(5, 4));
    EXPECT_EQ(image.pixelColor(10, 8), QColor(Qt::white)) << "inside stays untouched";
}

// The brush of a system colour is one for the whole run, whoever asks and however often, and
// follows a changed palette: nothing is made anew per caller, so nothing piles up.
TEST(SystemColours, BrushIsOneForTheRunAndFollowsThePalette) {
    const sys::HBRUSH brush = sys::GetSysColorBrush(sys::COLOR_BTNFACE);
    EXPECT_EQ(sys::GetSysColorBrush(sys::COLOR_BTNFACE), brush);
    const QPalette before = QApplication::palette();
    QPalette changed = before;
    // Only the Active group's Button role is changed, and BrushColour must report that colour
    // through the same brush handle.
    changed.setColor(QPalette::Active, QPalette::Button, QColor(12, 34, 56));
    QApplication::setPalette(changed);
    EXPECT_EQ(sys::GetSysColorBrush(sys::COLOR_BTNFACE), brush);
    QColor colour;
    EXPECT_TRUE(sys::BrushColour(brush, &colour));
    EXPECT_EQ(colour, QColor(12, 34, 56));
    // The original palette is restored so later tests see the usual colours.
    QApplication::setPalette(before);
}

}  // namespace
