// The painting of the owner-drawn push buttons, read back from the real widget: the raised
// two-line edge, the grey frame and the moved label while pressed, the black outline and the
// dotted rectangle with the focus, the face and the label's colour.
#include <QImage>
#include <QWidget>

#include "toolkit/support/ToolkitFixture.h"

using namespace sys;

namespace {

// Gives an opaque colour with equal red, green and blue, compared by QColor equality against
// grabbed pixels, so Grey(128) matches only an exact 128,128,128.
QColor Grey(int level) {
    return QColor(level, level, level);
}

// Converts the platform's COLORREF into a QColor through its channel macros, so expectations
// follow whatever colour the platform layer reports and not a fixed number.
QColor SystemColour(int index) {
    COLORREF c = GetSysColor(index);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Each place is the middle of one side, away from the corners where two edge lines meet and could
// overlap.
enum class Where { TopMiddle, LeftMiddle, BottomMiddle, RightMiddle };

// One expected pixel: the state is one of the strings InState understands, and the inset counts
// rows or columns from the outside of the painted area.
struct EdgePixel {
    const char* state;
    int inset;  // pixels in from the painted area's outside
    Where where;
    QColor colour;
};

class ToolkitPaintTest : public ToolkitFixture {
  protected:
    // Every paint test needs the main window; the ASSERT stops a test before any grab of a missing
    // widget.
    void SetUp() override {
        ToolkitFixture::SetUp();
        ASSERT_NE(CreateMainWindow(), nullptr);
    }

    // The painted area of the button (inside the platform's static edge) as an image.
    QImage PaintedArea(int id) {
        // The static edge is taken as equally wide on both sides, so half the size difference is
        // its width: a widget 64 wide with a client area 60 wide gives edgeX 2. The grab holds the
        // whole widget and the copy keeps only the client rectangle.
        QWidget* widget = Widget(id);
        RECT client{};
        GetClientRect(Control(id), &client);
        int edgeX = (widget->width() - client.right) / 2;
        int edgeY = (widget->height() - client.bottom) / 2;
        return widget->grab().toImage().copy(edgeX, edgeY, client.right, client.bottom);
    }

    // Each call sets both the focus and the pressed state, so table rows do not depend on the row
    // before. The focus goes to Button1 only for "focused" and to Edit1 otherwise; BM_SETSTATE is
    // TRUE only for "pressed"; any other string gives the normal look.
    QImage InState(const char* state) {
        std::string s = state;
        SetFocus(Control(s == "focused" ? kButton1 : kEdit1));
        SendMessageA(Control(kButton1), BM_SETSTATE, s == "pressed" ? TRUE : FALSE, 0);
        return PaintedArea(kButton1);
    }
};

// For the bottom and right sides the inset counts back from the last row or column: an image 20
// high with inset 1 reads row 18.
QColor PixelAt(const QImage& image, int inset, Where where) {
    int w = image.width(), h = image.height();
    switch (where) {
        case Where::TopMiddle:
            return image.pixelColor(w / 2, inset);
        case Where::LeftMiddle:
            return image.pixelColor(inset, h / 2);
        case Where::BottomMiddle:
            return image.pixelColor(w / 2, h - 1 - inset);
        case Where::RightMiddle:
            return image.pixelColor(w - 1 - inset, h / 2);
    }
    // Only reached for a value outside the enum; the invalid colour it returns equals none of the
    // expected greys.
    return {};
}

TEST_F(ToolkitPaintTest, EdgesFramesAndOutlinesByState) {
    // Normal rows describe a two-line raised edge (white and 224 above and left, black and 128
    // below and right); pressed rows a single 128 frame on all sides; focused rows a black outline
    // with the raised edge moved one pixel inward.
    const EdgePixel table[] = {
        {"normal", 0, Where::TopMiddle, Grey(255)},
        {"normal", 0, Where::LeftMiddle, Grey(255)},
        {"normal", 0, Where::BottomMiddle, Grey(0)},
        {"normal", 0, Where::RightMiddle, Grey(0)},
        {"normal", 1, Where::TopMiddle, Grey(224)},
        {"normal", 1, Where::LeftMiddle, Grey(224)},
        {"normal", 1, Where::BottomMiddle, Grey(128)},
        {"normal", 1, Where::RightMiddle, Grey(128)},
        {"pressed", 0, Where::TopMiddle, Grey(128)},
        {"pressed", 0, Where::LeftMiddle, Grey(128)},
        {"pressed", 0, Where::BottomMiddle, Grey(128)},
        {"pressed", 0, Where::RightMiddle, Grey(128)},
        {"focused", 0, Where::TopMiddle, Grey(0)},
        {"focused", 0, Where::LeftMiddle, Grey(0)},
        {"focused", 0, Where::BottomMiddle, Grey(0)},
        {"focused", 0, Where::RightMiddle, Grey(0)},
        {"focused", 1, Where::TopMiddle, Grey(255)},
        {"focused", 1, Where::LeftMiddle, Grey(255)},
        {"focused", 1, Where::BottomMiddle, Grey(0)},
        {"focused", 1, Where::RightMiddle, Grey(0)},
        {"focused", 2, Where::TopMiddle, Grey(224)},
        {"focused", 2, Where::BottomMiddle, Grey(128)},
    };
    for (const EdgePixel& p : table) {
        SCOPED_TRACE(testing::Message()
                     << p.state << " inset " << p.inset << " at " << static_cast<int>(p.where));
        // The button is set up and grabbed again for every row; a null image stops the test before
        // reading pixels from it.
        QImage image = InState(p.state);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(PixelAt(image, p.inset, p.where), p.colour);
    }
    // Pressed: inside the grey frame the face, no edge.
    EXPECT_EQ(PixelAt(InState("pressed"), 1, Where::LeftMiddle), SystemColour(COLOR_BTNFACE));
}

TEST_F(ToolkitPaintTest, TheLabelIsCentredInTheTextColourAndMovesWhenPressed) {
    QImage normal = InState("normal");
    QImage pressed = InState("pressed");
    QColor face = SystemColour(COLOR_BTNFACE);
    QColor text = SystemColour(COLOR_BTNTEXT);
    int darkest = 255, leftmost = normal.width(), rightmost = -1;
    // The scan leaves three pixels on each side so that edge, frame and outline lines are not
    // taken for the label; any other pixel unlike the face counts as label.
    for (int y = 3; y < normal.height() - 3; ++y) {
        for (int x = 3; x < normal.width() - 3; ++x) {
            QColor c = normal.pixelColor(x, y);
            if (c != face) {
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
                darkest = std::min(darkest, c.lightness());
            }
            // The pressed label is the same drawing one pixel down and to the right.
            if (x + 1 < normal.width() - 3 && y + 1 < normal.height() - 3) {
                // ASSERT stops at the first pixel that differs, so one shifted label reports once
                // and not for every pixel.
                ASSERT_EQ(pressed.pixelColor(x + 1, y + 1), c) << x << "," << y;
            }
        }
    }
    ASSERT_GE(rightmost, leftmost) << "a label is painted";
    // The 40 of lightness allows for smoothed label edges that are lighter than the text colour
    // itself.
    EXPECT_LE(darkest, text.lightness() + 40) << "in the button text colour";
    // Margins are measured to the image edges: width 60, leftmost 20 and rightmost 38 give margins
    // 20 and 21, a difference of 1, which passes.
    int leftMargin = leftmost, rightMargin = normal.width() - 1 - rightmost;
    EXPECT_LE(std::abs(leftMargin - rightMargin), 2) << "centred";
}

TEST_F(ToolkitPaintTest, TheFocusShowsADottedRectangleFourPixelsIn) {
    QImage focused = InState("focused");
    QImage normal = InState("normal");
    QColor face = SystemColour(COLOR_BTNFACE);
    int dotted = 0;
    // Row 4 is the dotted rectangle's top line, four pixels in; the same row without the focus
    // must be plain face everywhere.
    for (int x = 4; x < focused.width() - 4; ++x) {
        dotted += focused.pixelColor(x, 4) != face ? 1 : 0;
        EXPECT_EQ(normal.pixelColor(x, 4), face) << "no dots without the focus, x " << x;
    }
    // Dotted: some pixels of the line are drawn and some are not.
    EXPECT_GT(dotted, 4);
    // width minus 8 is the number of pixels scanned, so staying below it means at least one gap:
    // the line is neither missing nor solid.
    EXPECT_LT(dotted, focused.width() - 8);
}

}  // namespace
