// The read-only text viewer behind the "EDIT" class: keeps the bytes and an index of line starts
// and paints only the lines in view, so that texts of hundreds of megabytes stay quick. It knows
// nothing of window handles or messages: the EDIT class turns its callbacks into notifications.
// Scroll bar policies, the font and the palette are set by whoever owns the widget; the viewer
// reads its colours from the palette: Base behind, Text for text, Highlight and HighlightedText
// for the selection, and a greyed Text when disabled. The text starts a small margin inside the
// box, and the scroll bars draw their own groove and thumb (ViewerScrollBar).
#pragma once

#include <QAbstractScrollArea>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class TextViewer : public QAbstractScrollArea {
    Q_OBJECT
  public:
    enum class Event { FocusGained, FocusLost, ScrolledVertically, ScrolledHorizontally };

    explicit TextViewer(QWidget* parent = nullptr);
    ~TextViewer() override;

    // Shows `length` bytes (one copy and a line index). CR LF, a lone LF and a lone CR each end a
    // line. The view returns to the first line and column, caret and selection at the start.
    // Notifies nothing.
    //
    // Showing the same bytes again is cheap: when they equal the bytes the viewer holds (see
    // showsSameBytes), nothing is copied or indexed; only the view is reset as above. The bytes
    // of the last non-empty text are held on while an empty text is shown, so emptying the box
    // and then setting the same text again is cheap as well. The comparison is by content, so a
    // caller that reuses its buffer for new bytes of the same length never sees stale text.
    // Texts of 4 GiB and more are cut to 4 GiB - 1 bytes; if memory runs out, the box is empty.
    void setText(const char* bytes, std::size_t length);
    // The same for the first `length` bytes of a block shared with the caller, shown without a
    // copy (only indexed). The block must not change while the viewer holds it: until the next
    // setText or setSharedText that shows other bytes, or letGoOfSharedText. A large text is shown
    // at once and indexed past its first lines on a helper thread (TextBuffer::setSharedText);
    // meanwhile the scroll bars' ranges are those of the lines indexed so far, and become the
    // whole text's when the index is done, or as soon as lineCount() is asked, the person scrolls
    // or clicks, or scrollBy needs them.
    void setSharedText(std::shared_ptr<const char> block, std::size_t length);
    // The same for the zero-terminated text of a shared block of `room` bytes, whose length the
    // index finds on its way (TextBuffer::setSharedTextToZero).
    void setSharedTextToZero(std::shared_ptr<const char> block, std::size_t room);
    // Lets go of a shared block held on behind an empty text (TextBuffer::letGoOfSharedText).
    void letGoOfSharedText();
    std::string_view text() const;  // valid until the next setText
    int lineCount() const;          // an empty text has one (empty) line; at most INT_MAX
    // The bytes of one line without its line break; empty for a line number out of range.
    std::string_view line(int index) const;

    // True when setText(bytes, length) would find the bytes it already holds (shown, or held on
    // behind an empty text). Costs one comparison of the bytes, none when `bytes` is the held
    // copy itself (text().data()).
    bool showsSameBytes(const char* bytes, std::size_t length) const;
    // What setText does to the view, without touching the bytes: first line and column, caret
    // and selection at the start. For a caller that knows for itself the text is unchanged.
    void resetView();

    // Zero-based index of the uppermost line in view.
    int firstVisibleLine() const;
    // Scrolls by whole lines and columns (negative: up or left), clamped to the text; notifies
    // nothing. The last line may come up to the top: the first visible line runs from 0 to
    // lineCount() - 1, for the person's scroll bar as for this call, so a box that follows
    // another with as many lines can always reach its line. The first visible column runs from
    // 0 to the widest line's bound minus the visible columns plus one (so that a caret after the
    // longest line can be seen). Returns false when the view did not move.
    bool scrollBy(int columns, int lines);
    int firstVisibleColumn() const;

    // Selection in byte offsets; the caret stands at its end. Offsets past the text are clamped.
    void select(std::size_t anchor, std::size_t caret);
    void selectAll();
    std::string_view selectedText() const;
    // To the clipboard as text: valid UTF-8 as its characters, any other byte as its Latin-1
    // character. An empty selection leaves the clipboard alone.
    void copySelection() const;
    std::size_t anchorOffset() const;
    std::size_t caretOffset() const;

    // Where a byte offset stands: its line, and the column its character starts at (tabs advance
    // to every eighth column, every other character takes one).
    int lineOfOffset(std::size_t offset) const;
    int columnOfOffset(std::size_t offset) const;

    // Called for the person's actions: focus changes, and scrolling by scroll bar, wheel or keys.
    void setEventHandler(std::function<void(Event)> handler);

    int visibleLineCount() const;    // whole lines that fit the viewport
    int visibleColumnCount() const;  // whole columns that fit the viewport

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
