// The read-only text viewer on the offscreen platform: line breaks, columns, scrolling limits,
// selection by keys and mouse, the clipboard, which actions are reported, colours, showing the
// same bytes again, a large shared text shown before its whole index is made, and a text of a
// hundred megabytes.
#include "textview/TextBuffer.h"
#include "textview/TextViewer.h"
#include "textview/VisibleRow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "threads/HelperThreads.h"

namespace {

using Event = TextViewer::Event;

struct Viewer : testing::Test {
    Viewer() {
        viewer.setFont(QFont("Liberation Mono", 10));
        viewer.resize(400, 300);
        viewer.setEventHandler([this](Event event) { events.push_back(event); });
    }
    void show(std::string_view text) { viewer.setText(text.data(), text.size()); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (int i = 0; i < viewer.lineCount(); ++i)
            out.emplace_back(viewer.line(i));
        return out;
    }
    qreal cellWidth() const { return QFontMetricsF(viewer.font()).horizontalAdvance('M'); }
    int lineHeight() const { return QFontMetrics(viewer.font()).lineSpacing(); }
    // The middle of the cell at a visible row and column.
    QPoint cell(int row, int column) const {
        return QPoint(static_cast<int>((column + 0.5) * cellWidth()), row * lineHeight() + 2);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&viewer, static_cast<Qt::Key>(key), modifiers);
    }
    void drag(QPoint to) {
        QMouseEvent move(QEvent::MouseMove, to, viewer.viewport()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewer.viewport(), &move);
    }

    TextViewer viewer;
    std::vector<Event> events;
};

// Lines as a plain loop would split them, to check the fast index against.
std::vector<std::string> splitPlainly(std::string_view text) {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out.emplace_back();
        } else {
            out.back() += text[i];
        }
    }
    return out;
}

TEST_F(Viewer, EndsLinesAtCrLfLoneLfAndLoneCr) {
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {""}},
        {"one line", {"one line"}},
        {"a\n", {"a", ""}},
        {"a\r\n", {"a", ""}},
        {"a\r", {"a", ""}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb\n", {"a", "", "b", ""}},
        {"\r\n\r\n", {"", "", ""}},
        {"\n\n\r\r", {"", "", "", "", ""}},
        {"x\ny\rz\r\nw", {"x", "y", "z", "w"}},
        // CR LF split across the sixteen-byte blocks that the index reads at a time.
        {std::string(15, 'a') + "\r\n" + std::string(14, 'b') + "\r\r\n",
         {std::string(15, 'a'), std::string(14, 'b'), "", ""}},
    };
    for (const auto& c : cases) {
        show(c.text);
        EXPECT_EQ(lines(), c.lines) << testing::PrintToString(c.text);
    }
}

TEST_F(Viewer, IndexAgreesWithAPlainSplitOnMixedBytes) {
    std::mt19937 random(7);
    const char alphabet[] = {'\r', '\n', '\t', 'a', ' ', '\xC3', '\xA9', '\0'};
    for (int round = 0; round < 20; ++round) {
        std::string text(static_cast<std::size_t>(random() % 3000), ' ');
        for (char& c : text)
            c = alphabet[random() % sizeof alphabet];
        show(text);
        ASSERT_EQ(lines(), splitPlainly(text)) << "round " << round;
    }
}

TEST_F(Viewer, IndexHoldsAtEveryLengthAroundTheBlockSize) {
    // The line count is taken sixteen bytes at a time: lengths just below, at and above a block,
    // with a line end on every edge, read nothing outside the text (the sanitizer build checks).
    for (std::size_t length = 1; length <= 40; ++length) {
        for (const char* pattern : {"\n", "\r", "\r\n", "a\n", "\n\r"}) {
            std::string text;
            while (text.size() < length)
                text += pattern;
            text.resize(length);
            show(text);
            ASSERT_EQ(lines(), splitPlainly(text)) << "length " << length << " of " << pattern;
        }
    }
}

TEST_F(Viewer, ColumnsAdvanceTabsToEveryEighthAndCountCharactersNotBytes) {
    const struct {
        std::string text;
        std::size_t offset;
        int column;
    } cases[] = {
        {"\tX", 1, 8},
        {"ab\tX", 3, 8},
        {"1234567\tX", 8, 8},
        {"12345678\tX", 9, 16},
        {"\t\tX", 2, 16},
        {"\xC3\xA9X", 2, 1},          // UTF-8 e acute: one column
        {"\xC3\xA9\tX", 3, 8},        // and the tab after it still stops at eight
        {"\xE9X", 1, 1},              // a lone Latin-1 byte
        {"\xF0\x9F\x98\x80X", 4, 1},  // four bytes, one character
        {"\xC3(X", 2, 2},             // a broken sequence: each byte its own character
        {"\xC0\xAFX", 2, 2},          // an overlong form is no character either
        {"\xED\xA0\x80X", 3, 3},      // nor an encoded surrogate
        {"ab\r\n\tX", 5, 8},          // columns count from the start of the line
    };
    for (const auto& c : cases) {
        show(c.text);
        EXPECT_EQ(viewer.columnOfOffset(c.offset), c.column) << testing::PrintToString(c.text);
    }
}

TEST_F(Viewer, ClickAfterATabLandsOnTheNearestCharacterBoundary) {
    show("\tX\nnext");
    QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, cell(0, 8));
    EXPECT_EQ(viewer.caretOffset(), 1u);  // before X, at column 8
    QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, cell(0, 2));
    EXPECT_EQ(viewer.caretOffset(), 0u);  // the left half of the tab
    QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, cell(0, 6));
    EXPECT_EQ(viewer.caretOffset(), 1u);  // the right half of the tab
    QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, cell(0, 30));
    EXPECT_EQ(viewer.caretOffset(), 2u);  // past the end of the line
    QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, cell(5, 2));
    EXPECT_EQ(viewer.caretOffset(), 5u);  // below the last line: its nearest place
}

std::string numberedLines(int count, std::string_view lineBreak = "\r\n") {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += lineBreak;
        text += "line " + std::to_string(i);
    }
    return text;
}

TEST_F(Viewer, ScrollByClampsLinesUntilTheLastLineIsOnTop) {
    show(numberedLines(100));
    EXPECT_TRUE(viewer.scrollBy(0, 10));
    EXPECT_EQ(viewer.firstVisibleLine(), 10);
    EXPECT_TRUE(viewer.scrollBy(0, -20));
    EXPECT_EQ(viewer.firstVisibleLine(), 0);
    EXPECT_FALSE(viewer.scrollBy(0, -1));
    EXPECT_TRUE(viewer.scrollBy(0, INT_MAX));
    EXPECT_EQ(viewer.firstVisibleLine(), 99);
    EXPECT_FALSE(viewer.scrollBy(0, 1));
    EXPECT_TRUE(viewer.scrollBy(0, INT_MIN));
    EXPECT_EQ(viewer.firstVisibleLine(), 0);

    show("one\ntwo");  // fits the box, yet its last line may still come to the top
    EXPECT_TRUE(viewer.scrollBy(0, 5));
    EXPECT_EQ(viewer.firstVisibleLine(), 1);
    show("");
    EXPECT_FALSE(viewer.scrollBy(3, 3));
    EXPECT_EQ(viewer.firstVisibleLine(), 0);
    EXPECT_EQ(viewer.firstVisibleColumn(), 0);
}

TEST_F(Viewer, ScrollByClampsColumnsSoTheEndOfTheWidestLineShows) {
    const std::string longLine = "\t\t" + std::string(300, 'x');  // 316 columns
    show("short\n" + longLine + "\nshort");
    ASSERT_GT(viewer.visibleColumnCount(), 10);
    EXPECT_TRUE(viewer.scrollBy(INT_MAX, 0));
    const int end = viewer.columnOfOffset(6 + longLine.size());
    EXPECT_EQ(end, 316);
    EXPECT_LT(end, viewer.firstVisibleColumn() + viewer.visibleColumnCount());
    EXPECT_GE(end, viewer.firstVisibleColumn());
    EXPECT_TRUE(viewer.scrollBy(-5000, 0));
    EXPECT_EQ(viewer.firstVisibleColumn(), 0);
    EXPECT_FALSE(viewer.scrollBy(-1, 0));

    show("short\nlines");
    EXPECT_FALSE(viewer.scrollBy(5, 0));
    EXPECT_EQ(viewer.firstVisibleColumn(), 0);
}

TEST_F(Viewer, SetTextReturnsTheViewToTheStartAndDropsTheSelection) {
    const std::string text = numberedLines(100) + std::string(500, 'w');
    show(text);
    viewer.scrollBy(7, 40);
    viewer.select(3, 50);
    show(text);  // the same bytes again
    EXPECT_EQ(viewer.firstVisibleLine(), 0);
    EXPECT_EQ(viewer.firstVisibleColumn(), 0);
    EXPECT_EQ(viewer.caretOffset(), 0u);
    EXPECT_TRUE(viewer.selectedText().empty());

    viewer.scrollBy(7, 40);
    viewer.select(3, 50);
    const char* held = viewer.text().data();
    viewer.resetView();  // the same, for a caller that knows the bytes are unchanged
    EXPECT_EQ(viewer.firstVisibleLine(), 0);
    EXPECT_EQ(viewer.firstVisibleColumn(), 0);
    EXPECT_TRUE(viewer.selectedText().empty());
    EXPECT_EQ(viewer.text().data(), held);

    viewer.scrollBy(7, 40);
    viewer.select(3, 50);
    show(numberedLines(50));  // other bytes
    EXPECT_EQ(viewer.firstVisibleLine(), 0);
    EXPECT_EQ(viewer.firstVisibleColumn(), 0);
    EXPECT_TRUE(viewer.selectedText().empty());
}

TEST_F(Viewer, TheSameBytesAgainAreNeitherCopiedNorStale) {
    std::string text = numberedLines(1000);
    show(text);
    const char* held = viewer.text().data();
    EXPECT_NE(held, text.data());  // a copy of its own
    EXPECT_TRUE(viewer.showsSameBytes(text.data(), text.size()));
    EXPECT_TRUE(viewer.showsSameBytes(held, text.size()));

    const std::string equal = text;  // other memory, same content
    show(equal);
    EXPECT_EQ(viewer.text().data(), held);
    EXPECT_EQ(viewer.text(), text);

    // Emptied first, as the program does before each re-show: the bytes are held on behind it.
    viewer.setText(nullptr, 0);
    EXPECT_EQ(viewer.text(), "");
    EXPECT_EQ(viewer.lineCount(), 1);
    EXPECT_TRUE(viewer.showsSameBytes(text.data(), text.size()));
    show(text);
    EXPECT_EQ(viewer.text().data(), held);
    EXPECT_EQ(viewer.lineCount(), 1000);

    // The caller's buffer reused for new bytes of the same length: they show, in place.
    text[text.size() - 1] = '\n';
    text[5] = '\r';
    EXPECT_FALSE(viewer.showsSameBytes(text.data(), text.size()));
    show(text);
    EXPECT_EQ(viewer.text(), text);
    EXPECT_EQ(viewer.lineCount(), 1002);
    EXPECT_EQ(viewer.line(0), "line ");

    // A longer or shorter text is not the same, even when it begins alike.
    EXPECT_FALSE(viewer.showsSameBytes(text.data(), text.size() - 1));
    show(std::string_view(text).substr(0, 20));
    EXPECT_EQ(viewer.text(), std::string_view(text).substr(0, 20));

    // Part of its own copy given back to it.
    show(text);
    const std::string_view own = viewer.text().substr(10, 30);
    const std::string expected(own);
    viewer.setText(own.data(), own.size());
    EXPECT_EQ(viewer.text(), expected);
}

TEST_F(Viewer, ShiftWithArrowsHomeEndAndPagesSelects) {
    show(
        "ab\r\n\xC3\xA9"
        "cd\nef");
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_Right, Qt::ShiftModifier);  // over the CR LF in one step
    EXPECT_EQ(viewer.selectedText(), "ab\r\n");
    key(Qt::Key_Right, Qt::ShiftModifier);  // over both bytes of the e acute
    EXPECT_EQ(viewer.selectedText(), "ab\r\n\xC3\xA9");
    key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(viewer.selectedText(),
              "ab\r\n\xC3\xA9"
              "cd");
    key(Qt::Key_Left, Qt::ShiftModifier);
    key(Qt::Key_Left, Qt::ShiftModifier);
    key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(viewer.selectedText(), "ab\r\n");
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(viewer.caretOffset(), 9u);  // start of "ef"
    key(Qt::Key_Home);                    // without Shift: the selection goes
    EXPECT_TRUE(viewer.selectedText().empty());
    key(Qt::Key_Up, Qt::ShiftModifier);
    key(Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(viewer.selectedText(),
              "\xC3\xA9"
              "cd\n");
    key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);  // the anchor stays put
    EXPECT_EQ(viewer.selectedText(), "ef");
    key(Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(viewer.selectedText(),
              "ab\r\n\xC3\xA9"
              "cd\n");

    show(numberedLines(100));
    const int page = viewer.visibleLineCount();
    ASSERT_GT(page, 2);
    key(Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(viewer.lineOfOffset(viewer.caretOffset()), page);
    EXPECT_EQ(viewer.firstVisibleLine(), page);
    EXPECT_EQ(viewer.anchorOffset(), 0u);
    key(Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(viewer.caretOffset(), 0u);
    EXPECT_EQ(viewer.firstVisibleLine(), 0);
}

TEST_F(Viewer, UpAndDownKeepTheColumnAndTheCaretInView) {
    show("0123456789\nab\n0123456789\n" + numberedLines(100));
    key(Qt::Key_End);
    key(Qt::Key_Down);
    EXPECT_EQ(viewer.caretOffset(), 13u);  // end of the short line
    key(Qt::Key_Down);
    EXPECT_EQ(viewer.columnOfOffset(viewer.caretOffset()), 10);  // the column comes back
    for (int i = 0; i < 60; ++i)
        key(Qt::Key_Down);
    const int caretLine = viewer.lineOfOffset(viewer.caretOffset());
    EXPECT_EQ(caretLine, 62);
    EXPECT_GE(caretLine, viewer.firstVisibleLine());
    EXPECT_LT(caretLine, viewer.firstVisibleLine() + viewer.visibleLineCount());
}

TEST_F(Viewer, MouseDragAndShiftClickSelect) {
    show("first line\nsecond line\nthird");
    QTest::mousePress(viewer.viewport(), Qt::LeftButton, {}, cell(0, 6));
    drag(cell(1, 6));
    QTest::mouseRelease(viewer.viewport(), Qt::LeftButton, {}, cell(1, 6));
    EXPECT_EQ(viewer.selectedText(), "line\nsecond");
    QTest::mouseClick(viewer.viewport(), Qt::LeftButton, Qt::ShiftModifier, cell(2, 3));
    EXPECT_EQ(viewer.selectedText(), "line\nsecond line\nthi");
    EXPECT_EQ(viewer.anchorOffset(), 6u);
    QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, cell(2, 3));
    EXPECT_TRUE(viewer.selectedText().empty());
}

TEST_F(Viewer, CtrlASelectsAllAndCtrlCCopiesTheBytesAsText) {
    std::string high;
    for (int byte = 128; byte < 256; ++byte)
        high += static_cast<char>(byte);
    const std::string text = "caf\xC3\xA9 \xE2\x82\xAC\t\r\n" + high;
    show(text);
    QApplication::clipboard()->setText("before");
    key(Qt::Key_C, Qt::ControlModifier);  // nothing selected: the clipboard stays
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(viewer.selectedText(), text);
    key(Qt::Key_C, Qt::ControlModifier);
    QString expected = QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC\t\r\n");
    for (int byte = 128; byte < 256; ++byte)
        expected += QChar(byte);  // Latin-1, untouched
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
    EXPECT_EQ(viewer.text(), text);  // the bytes themselves are never changed

    viewer.select(4, 0);  // backwards
    viewer.copySelection();
    // Ends inside the e acute: its lead byte alone is a Latin-1 character.
    EXPECT_EQ(QApplication::clipboard()->text(), QString("caf") + QChar(0xC3));
}

TEST_F(Viewer, ReportsThePersonsScrollingButNotTheProgramsOwn) {
    show(numberedLines(200, "\n") + std::string(400, 'x'));
    viewer.scrollBy(5, 10);
    show(numberedLines(200, "\n") + std::string(400, 'y'));
    EXPECT_TRUE(events.empty());

    viewer.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(events, std::vector<Event>{Event::ScrolledVertically});
    events.clear();
    viewer.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(events, std::vector<Event>{Event::ScrolledHorizontally});
    events.clear();

    const QPointF middle(100, 100);
    QWheelEvent wheel(middle, viewer.viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer.viewport(), &wheel);
    EXPECT_EQ(events, std::vector<Event>{Event::ScrolledVertically});
    events.clear();

    viewer.scrollBy(-1000, -1000);
    key(Qt::Key_Down);  // the caret moves within the view: no scrolling
    EXPECT_TRUE(events.empty());
    key(Qt::Key_PageDown);
    EXPECT_EQ(events, std::vector<Event>{Event::ScrolledVertically});
    events.clear();
    key(Qt::Key_End, Qt::ControlModifier);  // the end of the long last line
    EXPECT_EQ(events, (std::vector<Event>{Event::ScrolledVertically, Event::ScrolledHorizontally}));
    events.clear();
    key(Qt::Key_End, Qt::ControlModifier);  // already there
    EXPECT_TRUE(events.empty());
}

TEST_F(Viewer, ReportsFocusGainedAndLost) {
    QWidget window;
    viewer.setParent(&window);
    QWidget other(&window);
    other.setFocusPolicy(Qt::StrongFocus);
    window.show();
    QApplication::setActiveWindow(&window);
    other.setFocus();
    events.clear();
    viewer.setFocus();
    EXPECT_EQ(events, std::vector<Event>{Event::FocusGained});
    other.setFocus();
    EXPECT_EQ(events, (std::vector<Event>{Event::FocusGained, Event::FocusLost}));
    events.clear();
    QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, cell(0, 0));
    EXPECT_EQ(events, std::vector<Event>{Event::FocusGained});
    viewer.setParent(nullptr);
}

TEST(VisibleRow, PutsEachCharacterAtItsCellAndDrawsTheOddOnesAlone) {
    using Loners = std::vector<std::pair<int, char32_t>>;
    const struct {
        std::string line;
        std::uint64_t fromColumn;
        int cells;
        QString run;
        Loners loners;
    } cases[] = {
        {"abc", 0, 10, "abc", {}},
        {"abc", 1, 10, "bc", {}},
        {"abcdef", 0, 3, "abc", {}},      // cut at the last cell in view
        {"\tX", 0, 10, "        X", {}},  // a tab is blank cells up to the eighth column
        {"\tX", 4, 10, "    X", {}},      // seen from inside the tab
        {"\tX", 8, 10, "X", {}},
        {"a\tb\tc", 0, 20, "a       b       c", {}},
        {"caf\u00E9", 0, 10, "caf\u00E9", {}},  // UTF-8 into its character
        {"caf\xE9", 0, 10, "caf\u00E9", {}},    // a lone byte as its Latin-1 character
        {"a\001b", 0, 10, "a b", {{1, 0x01}}},  // a control is drawn alone at its cell
        {"a\u20ACb", 0, 10, "a b", {{1, 0x20AC}}},
        {"a\u00ADb", 0, 10, "a b", {{1, 0xAD}}},  // the soft hyphen as well
        {"\u20AC", 0, 10, "", {{0, 0x20AC}}},     // nothing in the run at all
        {"", 0, 10, "", {}},
    };
    for (const auto& c : cases) {
        const VisibleRow row = layOutRow(c.line, c.fromColumn, c.cells);
        EXPECT_EQ(row.run, c.run) << testing::PrintToString(c.line) << " from " << c.fromColumn;
        EXPECT_EQ(row.loners, c.loners) << testing::PrintToString(c.line);
    }
}

// Pixels within `tolerance` of a colour in each channel; glyph edges are smoothed.
int countPixels(const QImage& image, QRgb colour, int tolerance = 0) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            count += std::abs(qRed(pixel) - qRed(colour)) <= tolerance &&
                     std::abs(qGreen(pixel) - qGreen(colour)) <= tolerance &&
                     std::abs(qBlue(pixel) - qBlue(colour)) <= tolerance;
        }
    }
    return count;
}

TEST_F(Viewer, PaintsWithThePaletteAndGreysWhenDisabled) {
    QPalette palette = viewer.palette();
    palette.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xE0));
    palette.setColor(QPalette::Text, QColor(0, 0, 0x80));
    palette.setColor(QPalette::Highlight, QColor(0, 0x80, 0));
    palette.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
    viewer.setPalette(palette);
    show("MMMM WWWW\n####");
    const QRgb base = 0xFFFFE0, text = 0x000080, highlight = 0x008000;

    QImage plain = viewer.viewport()->grab().toImage();
    EXPECT_EQ(plain.pixel(plain.width() - 2, plain.height() - 2) & 0xFFFFFF, base);
    EXPECT_GT(countPixels(plain, text, 40), 20);
    EXPECT_EQ(countPixels(plain, highlight), 0);

    viewer.select(0, 4);
    const QImage selected = viewer.viewport()->grab().toImage();
    const int band = countPixels(selected, highlight);
    EXPECT_GT(band, 0);
    // The selection band covers four cells of one line, less the white glyphs in it.
    EXPECT_LE(band, static_cast<int>(4 * cellWidth() + 1) * lineHeight());

    viewer.select(0, 0);
    viewer.setEnabled(false);
    const QImage greyed = viewer.viewport()->grab().toImage();
    EXPECT_EQ(countPixels(greyed, text, 40), 0);
    EXPECT_GT(countPixels(greyed, 0x7F7FB0, 40), 20);  // halfway between text and base
    EXPECT_NE(greyed, plain);
}

// The brightest of a pixel's channels, summed over a rectangle and divided by its pixel count.
double meanBrightness(const QImage& image, const QRect& area) {
    double sum = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            sum += std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            ++count;
        }
    }
    return count > 0 ? sum / count : -1;
}

// Where the bar's style puts one of its parts, in the bar's own pixels.
QRect partOf(const QScrollBar& bar, QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar.orientation();
    if (bar.orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar);
}

// The palette of the classic grey look, beside the application's own.
QPalette classicPalette() {
    QPalette palette(QColor(0xC0, 0xC0, 0xC0));
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Mid, QColor(0xA0, 0xA0, 0xA0));
    palette.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    return palette;
}

TEST_F(Viewer, ScrollBarThumbIsDarkerThanItsGrooveAndEdgedOnEveryStyleAndPalette) {
    show(numberedLines(300) + std::string(600, 'x'));
    for (const char* styleName : {"Fusion", "Windows"}) {
        std::unique_ptr<QStyle> style(QStyleFactory::create(styleName));
        ASSERT_NE(style, nullptr) << styleName;
        for (const bool classic : {false, true}) {
            viewer.setPalette(classic ? classicPalette() : QApplication::palette());
            for (const bool enabled : {true, false}) {
                viewer.setEnabled(enabled);
                for (QScrollBar* bar : {viewer.verticalScrollBar(), viewer.horizontalScrollBar()}) {
                    const std::string what =
                        std::string(styleName) + (classic ? ", classic palette" : ", own palette") +
                        (enabled ? ", enabled, " : ", disabled, ") +
                        (bar == viewer.verticalScrollBar() ? "vertical" : "horizontal");
                    bar->setStyle(style.get());
                    viewer.grab();  // lays the bars out
                    const bool vertical = bar->orientation() == Qt::Vertical;
                    const QRect groove = partOf(*bar, QStyle::SC_ScrollBarGroove);
                    // Points in the middle of the thumb's place at each end of the groove.
                    bar->setValue(bar->minimum());
                    const QRect thumb = partOf(*bar, QStyle::SC_ScrollBarSlider);
                    ASSERT_GT(vertical ? thumb.height() : thumb.width(), 8) << what;
                    ASSERT_LT((vertical ? thumb.height() : thumb.width()) * 3,
                              vertical ? groove.height() : groove.width())
                        << what;
                    const QRect inside = thumb.adjusted(3, 3, -3, -3);
                    const QPoint far = vertical ? QPoint(0, groove.bottom() - thumb.bottom())
                                                : QPoint(groove.right() - thumb.right(), 0);
                    const QRect atStart = inside;
                    const QRect atEnd = inside.translated(far);

                    const QImage top = bar->grab().toImage();
                    const double thumbFirst = meanBrightness(top, atStart);
                    const double grooveFirst = meanBrightness(top, atEnd);
                    EXPECT_LT(thumbFirst + 20, grooveFirst) << what;
                    // An edge darker than the face, on the thumb's side towards the groove.
                    const QRect edge = vertical
                                           ? QRect(inside.left(), thumb.bottom(), inside.width(), 1)
                                           : QRect(thumb.right(), inside.top(), 1, inside.height());
                    EXPECT_LT(meanBrightness(top, edge) + 20, thumbFirst) << what;

                    bar->setValue(bar->maximum());
                    const QImage end = bar->grab().toImage();
                    EXPECT_LT(meanBrightness(end, atEnd) + 20, meanBrightness(end, atStart))
                        << what;
                    bar->setValue(bar->minimum());
                    bar->setStyle(nullptr);
                }
            }
        }
    }
}

TEST_F(Viewer, TextStartsInAMarginClearOfTheCaret) {
    QWidget window;
    viewer.setParent(&window);
    // The fixture owns the viewer: it leaves the window before the window goes, even on a failure.
    const struct Unparent {
        TextViewer& viewer;
        ~Unparent() { viewer.setParent(nullptr); }
    } unparent{viewer};
    QWidget other(&window);
    other.setFocusPolicy(Qt::StrongFocus);
    QPalette palette = viewer.palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    viewer.setPalette(palette);
    viewer.setFrameShape(QFrame::StyledPanel);
    window.show();
    QApplication::setActiveWindow(&window);
    const QRect placed = viewer.geometry();
    show("#include <stdio.h>\nMMMM");  // both reach the left edge of their cell
    other.setFocus();
    const QImage plain = viewer.viewport()->grab().toImage();
    viewer.setFocus();
    ASSERT_TRUE(viewer.hasFocus());
    const QImage focused = viewer.viewport()->grab().toImage();

    // The first column with any ink on the first line without the caret, and the caret's columns.
    int firstInk = INT_MAX;
    int caretLeft = INT_MAX;
    int caretRight = -1;
    for (int y = 0; y < lineHeight(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) != plain.pixel(plain.width() - 1, y))  // any ink, however faint
                firstInk = std::min(firstInk, x);
            if (focused.pixel(x, y) != plain.pixel(x, y)) {
                caretLeft = std::min(caretLeft, x);
                caretRight = std::max(caretRight, x);
            }
        }
    }
    ASSERT_NE(firstInk, INT_MAX);
    ASSERT_GE(caretRight, 0) << "no caret drawn";
    EXPECT_LT(caretRight, firstInk);
    EXPECT_GT(caretLeft, 0);  // clear of the box's edge as well
    // The margin is drawn inside the same viewport: the box keeps its size and place.
    EXPECT_EQ(viewer.geometry(), placed);
    EXPECT_EQ(viewer.viewport()->geometry().topLeft(),
              QPoint(viewer.frameWidth(), viewer.frameWidth()));

    // A click in the margin still lands before the first character.
    viewer.select(2, 2);
    QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, QPoint(0, 2));
    EXPECT_EQ(viewer.caretOffset(), 0u);
}

TEST_F(Viewer, ShowsScrollsAndPaintsAHundredMegabytes) {
    const std::string line = "\tmov eax, [ebx+4]\t; a comment that fills the line\r\n";
    std::string text;
    text.reserve(100u << 20);
    while (text.size() + line.size() < (100u << 20))
        text += line;
    text += "last";
    const int expectedLines = static_cast<int>(text.size() / line.size()) + 1;

    show(text);
    ASSERT_EQ(viewer.lineCount(), expectedLines);
    EXPECT_EQ(viewer.line(expectedLines - 1), "last");
    viewer.scrollBy(0, INT_MAX);
    EXPECT_EQ(viewer.firstVisibleLine(), expectedLines - 1);

    QPalette palette = viewer.palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    viewer.setPalette(palette);
    const QImage image = viewer.viewport()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QImage topLine = image.copy(0, 0, image.width(), lineHeight());
    const QImage below = image.copy(0, lineHeight(), image.width(), lineHeight());
    EXPECT_GT(countPixels(topLine, 0x000000, 60), 10);  // "last" is drawn
    EXPECT_EQ(countPixels(below, 0x000000, 60), 0);     // and nothing after it

    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(viewer.selectedText().size(), text.size());
    const char* held = viewer.text().data();
    show(text);  // the program's re-show of the same text
    EXPECT_EQ(viewer.text().data(), held);
    EXPECT_EQ(viewer.firstVisibleLine(), 0);
}

// A large shared text is painted, scrolled and measured before its whole index is made as one
// indexed whole at once, as it is with no thread to be had; the scroll bars' ranges are the whole
// text's once the index is done, the line count is asked, or the person scrolls.
TEST_F(Viewer, ALargeSharedTextShowsAtOnceAsIfIndexedWhole) {
    std::string text;
    text.reserve(TextBuffer::kIndexLaterFrom + 1000);
    for (int i = 0; text.size() < TextBuffer::kIndexLaterFrom + 500; ++i)
        text += i % 5 == 0 ? "\tint x = 1;\r\n" : i % 3 == 0 ? "\r" : "// a line of text\n";
    // The widest line and the last lines lie far past the part indexed at once.
    text.insert(text.size() / 2, std::string(3000, 'w') + "\t\n");
    text += "last";
    const std::vector<std::string> lines = splitPlainly(text);
    const int lineCount = static_cast<int>(lines.size());
    const auto share = [&] {
        return std::shared_ptr<const char>(text.c_str(), [](const char*) {});
    };

    // Scroll bars always shown, as the edit box has them: one shown only when needed would come
    // and go with the ranges, and the viewport with it.
    TextViewer whole;  // indexed whole at once: no thread to be had
    for (TextViewer* each : {&viewer, &whole}) {
        each->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        each->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    whole.setFont(viewer.font());
    whole.resize(viewer.size());
    {
        const helperthreads::LimitStarts noThread(0);
        whole.setSharedText(share(), text.size());
    }
    EXPECT_EQ(whole.verticalScrollBar()->maximum(), lineCount - 1);
    EXPECT_GT(whole.horizontalScrollBar()->maximum(), 3000 - whole.visibleColumnCount())
        << "the widest line";
    const auto expectSameView = [&](const char* when) {
        EXPECT_EQ(viewer.firstVisibleLine(), whole.firstVisibleLine()) << when;
        EXPECT_EQ(viewer.firstVisibleColumn(), whole.firstVisibleColumn()) << when;
        EXPECT_EQ(viewer.viewport()->grab().toImage(), whole.viewport()->grab().toImage()) << when;
    };
    const auto expectWholeRanges = [&](const char* when) {
        EXPECT_EQ(viewer.verticalScrollBar()->maximum(), lineCount - 1) << when;
        EXPECT_EQ(viewer.horizontalScrollBar()->maximum(), whole.horizontalScrollBar()->maximum())
            << when;
    };

    // The index done on the helper thread: the ranges follow once its news arrives.
    viewer.setSharedText(share(), text.size());
    expectSameView("at once");
    EXPECT_EQ(viewer.line(2), lines[2]);
    EXPECT_EQ(viewer.columnOfOffset(1), 8);
    EXPECT_EQ(viewer.line(lineCount - 1), "last");  // waits for the whole index
    QCoreApplication::processEvents();
    expectWholeRanges("once the index is done");

    // The program scrolls deep while the index is made; the line count asked; scrolled to the
    // ends.
    viewer.setSharedText(share(), text.size());
    viewer.scrollBy(0, 20000);
    whole.scrollBy(0, 20000);
    EXPECT_EQ(viewer.firstVisibleLine(), 20000);
    expectSameView("scrolled deep");
    EXPECT_EQ(viewer.lineCount(), lineCount);
    expectWholeRanges("once the line count is asked");
    viewer.scrollBy(INT_MAX, INT_MAX);
    whole.scrollBy(INT_MAX, INT_MAX);
    expectSameView("scrolled to the ends");

    // The person's wheel while the index is made.
    viewer.setSharedText(share(), text.size());
    whole.resetView();
    const QPointF at(20, 20);
    QWheelEvent wheel(at, viewer.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer.viewport(), &wheel);
    expectWholeRanges("after a wheel step");
    EXPECT_GT(viewer.firstVisibleLine(), 0);
}

TEST_F(Viewer, PaintsEveryByteValueAndTheFarEndOfAVeryLongLine) {
    QPalette palette = viewer.palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    viewer.setPalette(palette);
    std::string every;
    for (int byte = 0; byte < 256; ++byte) {
        every += static_cast<char>(byte);
        if (byte % 16 == 15)
            every += '\n';
    }
    show(every);
    EXPECT_GT(countPixels(viewer.viewport()->grab().toImage(), 0x000000, 60), 100);

    const std::string longLine = std::string(20u << 20, '.') + "\tEND";
    show("first\n" + longLine);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(viewer.caretOffset(), 6 + longLine.size());
    const int endColumn = viewer.columnOfOffset(viewer.caretOffset());
    EXPECT_EQ(endColumn, (20 << 20) + 8 + 3);
    EXPECT_GE(endColumn, viewer.firstVisibleColumn());
    EXPECT_LT(endColumn, viewer.firstVisibleColumn() + viewer.visibleColumnCount());
    const QImage image = viewer.viewport()->grab().toImage();
    // "END" stands at the right edge of the second row; the dots before it are left out of view.
    const QImage row = image.copy(0, lineHeight(), image.width(), lineHeight());
    EXPECT_GT(countPixels(row, 0x000000, 60), 20);
}

}  // namespace
