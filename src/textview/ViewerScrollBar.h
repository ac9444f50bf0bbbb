// The viewer's scroll bars: the toolkit's scroll bar with its groove and thumb drawn by the
// viewer itself, so that the thumb reads as the thumb on every style and palette: a face darker
// than the groove, with a dark edge and a light inner line on its upper and left sides. The
// arrow buttons, the values and every action stay the toolkit's.
#pragma once

#include <QColor>
#include <QPalette>
#include <QScrollBar>

class ViewerScrollBar : public QScrollBar {
  public:
    // The colours the groove and the thumb are drawn in, taken from a palette group.
    struct Colours {
        QColor groove;     // halfway between Button and Light
        QColor face;       // halfway between Button and Mid
        QColor edge;       // Dark, all round the thumb
        QColor highlight;  // Light, the thumb's inner upper and left line
    };
    static Colours coloursOf(const QPalette& palette, QPalette::ColorGroup group);

    explicit ViewerScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
