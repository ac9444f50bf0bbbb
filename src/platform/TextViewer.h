// The read-only text viewer behind the "EDIT" class: keeps the bytes and an index of line starts
// and paints only the lines in view, so that texts of hundreds of megabytes stay quick. It knows
// nothing of window handles or messages: the EDIT class turns its callbacks into notifications.
#pragma once

#include <QAbstractScrollArea>

#include <cstddef>
#include <cstdint>
#include <functional>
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
    void setText(const char* bytes, std::size_t length);
    std::string_view text() const;
    int lineCount() const;  // an empty text has one (empty) line

    // Zero-based index of the uppermost line in view.
    int firstVisibleLine() const;
    // Scrolls by whole lines and columns (negative: up or left), clamped to the text; notifies
    // nothing. Returns false only when nothing could move at all.
    bool scrollBy(int columns, int lines);
    int firstVisibleColumn() const;

    // Selection in byte offsets; the caret stands at its end.
    void select(std::size_t anchor, std::size_t caret);
    void selectAll();
    std::string_view selectedText() const;
    void copySelection() const;  // to the clipboard

    // Called for the person's actions: focus changes, and scrolling by scroll bar, wheel or keys.
    void setEventHandler(std::function<void(Event)> handler);

    int visibleLineCount() const;  // whole lines that fit the viewport

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

private:
    struct Impl;
    Impl* impl_;
};
