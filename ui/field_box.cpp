#include "field_box.h"

#include <limits>

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>

#include "context_menu.h"

namespace orvella::ui {

FieldBox::FieldBox(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setMaxLength(std::numeric_limits<int>::max());  // no length limit of its own
    setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(this, &QLineEdit::cursorPositionChanged, this, &FieldBox::restartBlinking);
    connect(this, &QLineEdit::selectionChanged, this, qOverload<>(&QWidget::update));
    connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this,
            &FieldBox::restartBlinking);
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
    // Qt hides the caret of a read-only line edit; draw it where Qt would draw it.
    if (!hasFocus() || !m_caretShown)
        return;
    // Qt's cursor rectangle reaches 5 pixels left and 4 right of the caret's column, and the
    // column is the first free one after the glyph before it; its centre rounded down would
    // lie on that glyph.
    const QRect cursor = cursorRect();
    const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    QPainter painter(this);
    painter.fillRect(QRect(cursor.left() + cursor.width() / 2, cursor.top(), width, cursor.height()),
                     palette().text());
}

void FieldBox::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    restartBlinking();
}

void FieldBox::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    restartBlinking();
}

void FieldBox::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_blink.timerId()) {
        QLineEdit::timerEvent(event);
        return;
    }
    m_caretShown = !m_caretShown;
    update();
}

void FieldBox::contextMenuEvent(QContextMenuEvent* event)
{
    popUpInWindowFont(createStandardContextMenu(), this, event->globalPos());
}

void FieldBox::restartBlinking()
{
    m_blink.stop();
    m_caretShown = hasFocus();
    // Half the flash time visible, half hidden; below 2 ms the platform wants no blinking.
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    if (m_caretShown && flashTime >= 2)
        m_blink.start(flashTime / 2, this);
    update();
}

}  // namespace orvella::ui
