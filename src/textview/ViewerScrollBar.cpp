// Draws the groove and the thumb over what the style drew there. The thumb is left out when there
// is nothing to scroll: a thumb as long as the groove would say nothing and hide the groove.
#include "textview/ViewerScrollBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

QColor halfway(const QColor& one, const QColor& other) {
    return QColor((one.red() + other.red()) / 2, (one.green() + other.green()) / 2,
                  (one.blue() + other.blue()) / 2);
}

}  // namespace

ViewerScrollBar::Colours ViewerScrollBar::coloursOf(const QPalette& palette,
                                                    QPalette::ColorGroup group) {
    const QColor button = palette.color(group, QPalette::Button);
    return {halfway(button, palette.color(group, QPalette::Light)),
            halfway(button, palette.color(group, QPalette::Mid)),
            palette.color(group, QPalette::Dark), palette.color(group, QPalette::Light)};
}

ViewerScrollBar::ViewerScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

void ViewerScrollBar::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);  // the frame and the arrow buttons
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
    if (groove.isEmpty())
        return;
    const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                       : isActiveWindow() ? QPalette::Active
                                                          : QPalette::Inactive;
    const Colours colours = coloursOf(palette(), group);
    QPainter painter(this);
    painter.fillRect(groove, colours.groove);
    if (maximum() <= minimum())
        return;
    const QRect thumb =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this) &
        groove;
    if (thumb.width() < 3 || thumb.height() < 3)
        return;
    painter.fillRect(thumb, colours.edge);
    const QRect inside = thumb.adjusted(1, 1, -1, -1);
    painter.fillRect(inside, colours.highlight);
    painter.fillRect(inside.adjusted(1, 1, 0, 0), colours.face);
}
