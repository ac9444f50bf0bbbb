// The read-only text viewer: shows the bytes that its TextBuffer holds, paints the lines in view,
// and moves a caret and a selection for the person. The scroll bars' values are the view: the
// vertical one is the first visible line, the horizontal one the first visible column. Turning
// its events into notifications is left to the EDIT class.
//
// While the buffer still makes a large text's index on its helper thread, the scroll bars' ranges
// are those of the lines indexed so far; they become the whole text's when the index is done, and
// at once whenever the person scrolls or clicks, a scroll by the program needs more, or the line
// count is asked.
#include "textview/TextViewer.h"

#include "textview/TextBuffer.h"
#include "textview/TextColumns.h"
#include "textview/ViewerScrollBar.h"
#include "textview/VisibleRow.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The text starts this many pixels right of the viewport's left edge, as in a read-only edit box,
// so that the caret before the first column stands in the margin, clear of the first character.
constexpr int kTextMargin = 2;

int clampToInt(std::uint64_t value) {
    return static_cast<int>(std::min<std::uint64_t>(value, INT_MAX));
}

}  // namespace

// The widget's own state: the text, the caret and selection, the font's cell and the scrolling
// that is not the person's.
struct TextViewer::Impl {
    explicit Impl(TextViewer* owner) : self(owner) {}

    TextViewer* self;
    std::function<void(Event)> handler;
    TextBuffer buffer;

    std::size_t anchor = 0;
    std::size_t caret = 0;
    double goalColumn = -1;  // kept over up/down moves; negative when unset

    // Program-made scrolling (setText, scrollBy, new ranges) tells the handler nothing.
    int quiet = 0;
    // True while the ranges are those of the part of the text indexed so far.
    bool partialRanges = false;

    qreal cellWidth = 8;
    int lineHeight = 16;
    int ascent = 12;

    std::string_view text() const { return buffer.text(); }
    std::size_t lineCount() const { return buffer.lineCount(); }
    std::size_t lineStart(std::size_t line) const { return buffer.lineStart(line); }
    std::size_t lineEnd(std::size_t line) const { return buffer.lineEnd(line); }
    std::size_t lineOf(std::size_t offset) const { return buffer.lineOf(offset); }
    std::uint64_t columnOf(std::size_t offset) const { return buffer.columnOf(offset); }

    int firstLine() const { return self->verticalScrollBar()->value(); }
    int firstColumn() const { return self->horizontalScrollBar()->value(); }
    int visibleLines() const { return std::max(0, self->viewport()->height() / lineHeight); }
    int visibleColumns() const {
        return std::max(0, static_cast<int>((self->viewport()->width() - kTextMargin) / cellWidth));
    }

    // Scrolling is reported only when the person did it.
    void notify(Event event) {
        if (quiet == 0 && handler)
            handler(event);
    }

    void measureFont() {
        const QFontMetricsF metrics(self->font());
        cellWidth = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M')));
        const QFontMetrics whole(self->font());
        lineHeight = std::max(1, whole.lineSpacing());
        ascent = whole.ascent();
    }

    void updateRanges() {
        ++quiet;
        partialRanges = buffer.indexing();
        QScrollBar* vertical = self->verticalScrollBar();
        vertical->setRange(0, clampToInt(buffer.knownLineCount() - 1));
        vertical->setPageStep(std::max(1, visibleLines()));
        vertical->setSingleStep(1);
        QScrollBar* horizontal = self->horizontalScrollBar();
        const std::uint64_t widest = buffer.knownWidestBound();
        const std::uint64_t columns = static_cast<std::uint64_t>(visibleColumns());
        horizontal->setRange(0, widest >= columns ? clampToInt(widest - columns + 1) : 0);
        horizontal->setPageStep(std::max(1, visibleColumns()));
        horizontal->setSingleStep(1);
        --quiet;
    }

    // The whole text's ranges, waiting for the index if need be.
    void settle() {
        if (!partialRanges)
            return;
        buffer.finishIndex();
        updateRanges();
    }

    // Before the view moves to `line` and `column`: ranges that reach them, as the whole text's
    // would. A line already indexed needs no more than the lines up to it.
    void reach(std::int64_t line, std::int64_t column) {
        if (!partialRanges)
            return;
        if (column > self->horizontalScrollBar()->maximum()) {
            settle();
            return;
        }
        if (line <= self->verticalScrollBar()->maximum())
            return;
        buffer.hasLine(static_cast<std::size_t>(line));
        updateRanges();
    }

    // Called on the buffer's helper thread once the index is whole: the ranges follow on this one,
    // unless another text came meanwhile.
    std::function<void()> whenIndexed() {
        return [this] {
            QMetaObject::invokeMethod(
                self,
                [this] {
                    if (partialRanges && !buffer.indexing())
                        settle();
                },
                Qt::QueuedConnection);
        };
    }

    void resetView() {
        anchor = caret = 0;
        goalColumn = -1;
        ++quiet;
        updateRanges();
        self->verticalScrollBar()->setValue(0);
        self->horizontalScrollBar()->setValue(0);
        --quiet;
        self->viewport()->update();
    }

    // Scrolls so that the caret's line and column are in view; the person's doing, so it notifies.
    void ensureCaretVisible() {
        scrollToShow(self->verticalScrollBar(), lineOf(caret), visibleLines());
        scrollToShow(self->horizontalScrollBar(), columnOf(caret), visibleColumns());
    }

    // Moves `bar` as little as needed for `position` to be among the `span` in view from it.
    static void scrollToShow(QScrollBar* bar, std::uint64_t position, int span) {
        const auto first = static_cast<std::uint64_t>(bar->value());
        const auto shown = static_cast<std::uint64_t>(std::max(1, span));
        if (position < first) {
            bar->setValue(clampToInt(position));
        } else if (position >= first + shown) {
            bar->setValue(clampToInt(position - shown + 1));
        }
    }

    void moveCaret(std::size_t to, bool extend) {
        caret = to;
        if (!extend)
            anchor = to;
        ensureCaretVisible();
        self->viewport()->update();
    }

    std::size_t offsetAt(QPointF point) const {
        const double row = std::floor(point.y() / lineHeight);
        const std::int64_t line =
            std::clamp<std::int64_t>(firstLine() + static_cast<std::int64_t>(row), 0,
                                     static_cast<std::int64_t>(lineCount()) - 1);
        const double column = std::max(0.0, firstColumn() + (point.x() - kTextMargin) / cellWidth);
        return buffer.offsetNearColumn(static_cast<std::size_t>(line), column);
    }

    // The caret's new place for a navigation key, or false when the key is not one.
    bool navigationTarget(const QKeyEvent* event, std::size_t& target) {
        const bool control = event->modifiers() & Qt::ControlModifier;
        const std::size_t line = lineOf(caret);
        const std::size_t last = lineCount() - 1;
        const bool vertical = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                              event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
        if (vertical && goalColumn < 0)
            goalColumn = static_cast<double>(columnOf(caret));
        const auto toLine = [&](std::size_t to) {
            target = buffer.offsetNearColumn(to, goalColumn);
        };
        const std::size_t page = static_cast<std::size_t>(std::max(1, visibleLines()));
        switch (event->key()) {
            case Qt::Key_Left:
                target = caret > lineStart(line)
                             ? textlines::previousBoundary(text(), lineStart(line), caret)
                             : (line > 0 ? lineEnd(line - 1) : caret);
                break;
            case Qt::Key_Right:
                if (caret < lineEnd(line)) {
                    const char* at = text().data() + caret;
                    target =
                        caret + textlines::characterAt(at, text().data() + lineEnd(line)).length;
                } else {
                    target = line < last ? lineStart(line + 1) : caret;
                }
                break;
            case Qt::Key_Up:
                toLine(line > 0 ? line - 1 : 0);
                break;
            case Qt::Key_Down:
                toLine(std::min(line + 1, last));
                break;
            case Qt::Key_PageUp:
                toLine(line > page ? line - page : 0);
                break;
            case Qt::Key_PageDown:
                toLine(std::min(line + page, last));
                break;
            case Qt::Key_Home:
                target = control ? 0 : lineStart(line);
                break;
            case Qt::Key_End:
                target = control ? text().size() : lineEnd(line);
                break;
            default:
                return false;
        }
        if (!vertical)
            goalColumn = -1;
        return true;
    }

    // A page key also moves the view by a page, as far as it goes.
    void scrollForPageKey(int key) {
        QScrollBar* vertical = self->verticalScrollBar();
        const int page = std::max(1, visibleLines());
        if (key == Qt::Key_PageDown)
            vertical->setValue(vertical->value() + page);
        if (key == Qt::Key_PageUp)
            vertical->setValue(vertical->value() - page);
    }

    QColor textColour() const {
        const QPalette& palette = self->palette();
        if (self->isEnabled())
            return palette.color(QPalette::Active, QPalette::Text);
        const QColor disabled = palette.color(QPalette::Disabled, QPalette::Text);
        const QColor enabled = palette.color(QPalette::Active, QPalette::Text);
        if (disabled != enabled)
            return disabled;
        // A palette set alike for every state still greys: halfway towards the background.
        const QColor base = palette.color(QPalette::Disabled, QPalette::Base);
        return QColor((enabled.red() + base.red()) / 2, (enabled.green() + base.green()) / 2,
                      (enabled.blue() + base.blue()) / 2);
    }

    void drawRow(QPainter& painter, const VisibleRow& row, qreal top) const {
        const qreal baseline = top + ascent;
        if (!row.run.isEmpty())
            painter.drawText(QPointF(kTextMargin, baseline), row.run);
        for (const auto& [cell, code] : row.loners) {
            QString single;
            appendCharacter(single, code);
            painter.drawText(QPointF(kTextMargin + cell * cellWidth, baseline), single);
        }
    }

    void paint(QPainter& painter, const QRect& area) {
        const QPalette& palette = self->palette();
        painter.fillRect(area, palette.color(QPalette::Base));
        painter.setFont(self->font());
        const int first = firstLine();
        const int fromColumn = firstColumn();
        const int cells = visibleColumns() + 2;
        const int rows = self->viewport()->height() / lineHeight + 1;
        const std::size_t selectionStart = std::min(anchor, caret);
        const std::size_t selectionEnd = std::max(anchor, caret);
        const QColor colour = textColour();
        for (int row = 0; row < rows; ++row) {
            const std::size_t line = static_cast<std::size_t>(first) + row;
            if (!buffer.hasLine(line))
                break;
            const qreal top = static_cast<qreal>(row) * lineHeight;
            if (top > area.bottom())
                break;
            if (top + lineHeight < area.top())
                continue;
            const VisibleRow visible =
                layOutRow(buffer.line(line), static_cast<std::uint64_t>(fromColumn), cells);
            painter.setPen(colour);
            drawRow(painter, visible, top);
            const std::size_t start = lineStart(line);
            const std::size_t end = lineEnd(line);
            const std::size_t from = std::max(selectionStart, start);
            const std::size_t to = std::min(selectionEnd, end);
            if (selectionStart < selectionEnd && from < to) {
                const qreal left =
                    kTextMargin +
                    (static_cast<qreal>(textlines::columnOf(text(), start, from)) - fromColumn) *
                        cellWidth;
                const qreal right =
                    kTextMargin +
                    (static_cast<qreal>(textlines::columnOf(text(), start, to)) - fromColumn) *
                        cellWidth;
                const QRectF band(left, top, right - left, lineHeight);
                painter.save();
                painter.setClipRect(band);
                painter.fillRect(band, palette.color(QPalette::Highlight));
                painter.setPen(palette.color(QPalette::HighlightedText));
                drawRow(painter, visible, top);
                painter.restore();
            }
        }
        if (self->hasFocus() && self->isEnabled()) {
            const std::size_t line = lineOf(caret);
            const std::int64_t row = static_cast<std::int64_t>(line) - first;
            if (row >= 0 && row < rows) {
                // One pixel left of its character: in the gap between two cells, or in the margin.
                const qreal x = kTextMargin +
                                (static_cast<qreal>(columnOf(caret)) - fromColumn) * cellWidth - 1;
                painter.fillRect(QRectF(x, static_cast<qreal>(row) * lineHeight, 1, lineHeight),
                                 colour);
            }
        }
    }
};

TextViewer::TextViewer(QWidget* parent)
    : QAbstractScrollArea(parent), impl_(std::make_unique<Impl>(this)) {
    setVerticalScrollBar(new ViewerScrollBar(Qt::Vertical));
    setHorizontalScrollBar(new ViewerScrollBar(Qt::Horizontal));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    impl_->measureFont();
    impl_->updateRanges();
    verticalScrollBar()->installEventFilter(this);
    horizontalScrollBar()->installEventFilter(this);
}

TextViewer::~TextViewer() = default;

void TextViewer::setText(const char* bytes, std::size_t length) {
    impl_->buffer.setText(bytes, length);
    impl_->resetView();
}

void TextViewer::setSharedText(std::shared_ptr<const char> block, std::size_t length) {
    impl_->buffer.setSharedText(std::move(block), length, impl_->whenIndexed());
    impl_->resetView();
}

void TextViewer::setSharedTextToZero(std::shared_ptr<const char> block, std::size_t room) {
    impl_->buffer.setSharedTextToZero(std::move(block), room);
    impl_->resetView();
}

void TextViewer::letGoOfSharedText() {
    impl_->buffer.letGoOfSharedText();
}

std::string_view TextViewer::text() const {
    return impl_->text();
}

int TextViewer::lineCount() const {
    impl_->settle();
    return clampToInt(impl_->lineCount());
}

std::string_view TextViewer::line(int index) const {
    return index < 0 ? std::string_view() : impl_->buffer.line(static_cast<std::size_t>(index));
}

bool TextViewer::showsSameBytes(const char* bytes, std::size_t length) const {
    return impl_->buffer.holds(bytes, length);
}

void TextViewer::resetView() {
    impl_->resetView();
}

int TextViewer::firstVisibleLine() const {
    return impl_->firstLine();
}

int TextViewer::firstVisibleColumn() const {
    return impl_->firstColumn();
}

bool TextViewer::scrollBy(int columns, int lines) {
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    const int oldLine = vertical->value();
    const int oldColumn = horizontal->value();
    const auto moved = [](int from, int by, int maximum) {
        return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{from} + by, 0, maximum));
    };
    impl_->reach(std::int64_t{oldLine} + lines, std::int64_t{oldColumn} + columns);
    ++impl_->quiet;
    vertical->setValue(moved(oldLine, lines, vertical->maximum()));
    horizontal->setValue(moved(oldColumn, columns, horizontal->maximum()));
    --impl_->quiet;
    return vertical->value() != oldLine || horizontal->value() != oldColumn;
}

void TextViewer::select(std::size_t anchor, std::size_t caret) {
    const std::size_t size = impl_->text().size();
    impl_->anchor = std::min(anchor, size);
    impl_->caret = std::min(caret, size);
    impl_->goalColumn = -1;
    viewport()->update();
}

void TextViewer::selectAll() {
    select(0, impl_->text().size());
}

std::string_view TextViewer::selectedText() const {
    const std::size_t from = std::min(impl_->anchor, impl_->caret);
    const std::size_t to = std::max(impl_->anchor, impl_->caret);
    return impl_->text().substr(from, to - from);
}

void TextViewer::copySelection() const {
    const std::string_view selected = selectedText();
    if (selected.empty())
        return;
    QGuiApplication::clipboard()->setText(textOfBytes(selected));
}

std::size_t TextViewer::anchorOffset() const {
    return impl_->anchor;
}

std::size_t TextViewer::caretOffset() const {
    return impl_->caret;
}

int TextViewer::lineOfOffset(std::size_t offset) const {
    return clampToInt(impl_->lineOf(std::min(offset, impl_->text().size())));
}

int TextViewer::columnOfOffset(std::size_t offset) const {
    return clampToInt(impl_->columnOf(std::min(offset, impl_->text().size())));
}

void TextViewer::setEventHandler(std::function<void(Event)> handler) {
    impl_->handler = std::move(handler);
}

int TextViewer::visibleLineCount() const {
    return impl_->visibleLines();
}

int TextViewer::visibleColumnCount() const {
    return impl_->visibleColumns();
}

void TextViewer::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    impl_->paint(painter, event->rect());
}

void TextViewer::keyPressEvent(QKeyEvent* event) {
    impl_->settle();
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    std::size_t target = 0;
    if (!impl_->navigationTarget(event, target)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    impl_->scrollForPageKey(event->key());
    impl_->moveCaret(target, event->modifiers() & Qt::ShiftModifier);
}

void TextViewer::mousePressEvent(QMouseEvent* event) {
    impl_->settle();
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    impl_->goalColumn = -1;
    impl_->moveCaret(impl_->offsetAt(event->position()), event->modifiers() & Qt::ShiftModifier);
}

void TextViewer::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    impl_->goalColumn = -1;
    impl_->moveCaret(impl_->offsetAt(event->position()), true);
}

void TextViewer::wheelEvent(QWheelEvent* event) {
    impl_->settle();
    QAbstractScrollArea::wheelEvent(event);
}

bool TextViewer::eventFilter(QObject* watched, QEvent* event) {
    // The person's hand on a scroll bar: its range must be the whole text's.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel ||
        event->type() == QEvent::KeyPress)
        impl_->settle();
    return QAbstractScrollArea::eventFilter(watched, event);
}

void TextViewer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        QAbstractScrollArea::mouseReleaseEvent(event);
}

void TextViewer::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
    if (impl_->handler)
        impl_->handler(Event::FocusGained);
}

void TextViewer::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
    if (impl_->handler)
        impl_->handler(Event::FocusLost);
}

void TextViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    impl_->updateRanges();
}

void TextViewer::scrollContentsBy(int dx, int dy) {
    viewport()->update();
    if (dy != 0)
        impl_->notify(Event::ScrolledVertically);
    if (dx != 0)
        impl_->notify(Event::ScrolledHorizontally);
}

void TextViewer::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        impl_->measureFont();
        impl_->updateRanges();
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::EnabledChange) {
        viewport()->update();
    }
}
