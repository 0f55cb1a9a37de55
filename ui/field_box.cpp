#include "field_box.h"

#include <limits>

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace orvella::ui {

FieldBox::FieldBox(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setMaxLength(std::numeric_limits<int>::max());  // no length limit of its own
    setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(this, &QLineEdit::cursorPositionChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QLineEdit::selectionChanged, this, qOverload<>(&QWidget::update));
}

QRect FieldBox::textRect() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    // QLineEdit keeps 2 pixels left and right and 1 above and below the text.
    constexpr int horizontalMargin = 2;
    constexpr int verticalMargin = 1;
    return style()
        ->subElementRect(QStyle::SE_LineEditContents, &option, this)
        .marginsRemoved(textMargins())
        .adjusted(horizontalMargin, verticalMargin, -horizontalMargin, -verticalMargin);
}

void FieldBox::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    // Qt hides the caret of a read-only line edit; draw a steady one where it stands.
    if (!hasFocus())
        return;
    const QRect caret = cursorRect();
    QPainter painter(this);
    painter.fillRect(QRect(caret.center().x(), caret.top(), 1, caret.height()), palette().text());
}

}  // namespace orvella::ui
