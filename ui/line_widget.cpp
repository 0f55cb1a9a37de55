#include "ui/line_widget.h"

#include <algorithm>

#include <QPainter>

namespace orvella::ui {

LineWidget::LineWidget(QPoint from, QPoint to, QWidget* parent) : QWidget(parent), m_line(from, to)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Both end points inside; QRect::normalized() would drop a pixel on each side.
    setGeometry(QRect(QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                      QPoint(std::max(from.x(), to.x()), std::max(from.y(), to.y()))));
}

void LineWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(palette().windowText(), 0));  // cosmetic: one pixel at any scale
    const QLine line = m_line.translated(-pos());
    painter.drawLine(line);
    painter.drawPoint(line.p2());  // the end point belongs to the line too
}

}  // namespace orvella::ui
