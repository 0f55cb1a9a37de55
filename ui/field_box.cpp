#include "ui/field_box.h"

#include <algorithm>
#include <limits>

#include <QContextMenuEvent>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include "ui/context_menu.h"
#include "ui/control_table.h"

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

QRect FieldBox::characterRect(int offset) const
{
    const QString shown = displayText();
    if (offset < 0 || offset >= shown.size())
        return {};
    // The line edit lays its text out as one line in its font, in the direction of the text.
    // The same layout here tells where each character lies, and the caret, which the line
    // edit places itself, tells where the line edit put that layout.
    QTextLayout layout(shown, font());
    QTextOption option = layout.textOption();
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const QRect caret = cursorRect();
    const int origin = caret.left() + caret.width() / 2 - qRound(line.cursorToX(cursorPosition()));
    QRectF glyphs;
    for (const QGlyphRun& run : line.glyphRuns(offset, 1))
        glyphs |= run.boundingRect();
    if (glyphs.isEmpty()) {
        // A character without glyphs of its own (inside a cluster): the caret's place there.
        const qreal x = line.cursorToX(offset);
        glyphs = QRectF(x, 0, 0, 0);
    }
    const QRect area = textRect();
    const int left = origin + qRound(glyphs.left());
    return {left, area.top(), std::max(1, origin + qRound(glyphs.right()) - left), area.height()};
}

void FieldBox::showLimitColours(std::optional<form::LimitColours> colours)
{
    const auto same = [](const form::LimitColours& a, const form::LimitColours& b) {
        return a.background.red == b.background.red && a.background.green == b.background.green &&
               a.background.blue == b.background.blue && a.text.red == b.text.red &&
               a.text.green == b.text.green && a.text.blue == b.text.blue;
    };
    if (colours.has_value() == m_limitColours.has_value() && (!colours || same(*colours, *m_limitColours)))
        return;           // a new palette costs a repaint and a round of Qt's palette propagation
    if (!m_limitColours)  // the box's own look, before the first limit's colours
        m_ownPalette = testAttribute(Qt::WA_SetPalette) ? std::optional(palette()) : std::nullopt;
    m_limitColours = colours;
    if (!colours) {
        // A box without a palette of its own follows the window's again.
        setPalette(m_ownPalette.value_or(QPalette()));
        m_ownPalette.reset();
        return;
    }
    QPalette marked = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        marked.setColor(group, QPalette::Base, toQColor(colours->background));
        marked.setColor(group, QPalette::Text, toQColor(colours->text));
    }
    setPalette(marked);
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
    // A line edit reached by Tab selects its text in this handler, and Qt tells assistive
    // technology of the new focus only after it: a screen reader would read the selection,
    // then the box with its value again. Selected once Qt has told of the focus, the text is
    // read once, with the box.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason &&
        reason != Qt::ShortcutFocusReason) {
        QLineEdit::focusInEvent(event);
    } else {
        QFocusEvent unselecting(event->type(), Qt::OtherFocusReason);
        QLineEdit::focusInEvent(&unselecting);
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (hasFocus() && !hasSelectedText())
                    selectAll();
            },
            Qt::QueuedConnection);
    }
    restartBlinking();
}

void FieldBox::focusOutEvent(QFocusEvent* event)
{
    // A line edit drops its selection as the focus leaves, and a screen reader would say
    // "Text unselected" of the box being left before it reads the next one. The selection is
    // dropped without telling: the box is read afresh, selection and all, when it next has
    // the focus.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || !hasSelectedText()) {
        QLineEdit::focusOutEvent(event);
    } else {
        QFocusEvent keeping(event->type(), Qt::ActiveWindowFocusReason);
        QLineEdit::focusOutEvent(&keeping);
        deselectQuietly();
    }
    restartBlinking();
}

void FieldBox::deselectQuietly()
{
    // The line edit's text control, a child of its own, tells of every change of the
    // selection; where Qt keeps it elsewhere the deselection is told as usual.
    QObject* control = nullptr;
    for (QObject* child : children()) {
        if (qstrcmp(child->metaObject()->className(), "QWidgetLineControl") == 0)
            control = child;
    }
    const QSignalBlocker quiet(control);
    deselect();
    update();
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
    popUpInWindowFont(createStandardContextMenu(), this, event->globalPos(),
                      event->reason() == QContextMenuEvent::Keyboard);
}

void FieldBox::keyPressEvent(QKeyEvent* event)
{
    if (!isContextMenuKey(*event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QPoint caret = cursorRect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, caret, mapToGlobal(caret), event->modifiers());
    contextMenuEvent(&menu);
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
