#pragma once

#include <QLine>
#include <QWidget>

namespace orvella::ui {

// A straight one-pixel line in the window-text colour, drawn over what lies below it and
// transparent to the mouse.
class LineWidget : public QWidget {
    Q_OBJECT
public:
    // `from` and `to` in the parent's pixels.
    LineWidget(QPoint from, QPoint to, QWidget* parent);

    [[nodiscard]] QLine line() const { return m_line; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLine m_line;
};

}  // namespace orvella::ui
