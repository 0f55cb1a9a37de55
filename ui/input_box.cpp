#include "ui/input_box.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextDocument>

#include "ui/context_menu.h"

namespace orvella::ui {

InputBox::InputBox(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);  // a beacon line has no blanks
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel drawn in event() fills the background; an opaque viewport would cover the
    // inner part of its frame, where the style draws part of the focus.
    viewport()->setAutoFillBackground(false);
    // The document tells of a change before it lays the text out again.
    connect(document(), &QTextDocument::contentsChange, this, &InputBox::chooseWrapMode);
}

void InputBox::chooseWrapMode()
{
    const QTextOption::WrapMode mode = beaconLength() > kWordWrapLimit
                                           ? QTextOption::WrapAnywhere
                                           : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() != mode)
        setWordWrapMode(mode);
}

QString InputBox::beaconText() const
{
    // The raw text keeps every character (toPlainText() would turn non-breaking spaces into
    // blanks); only the separators between paragraphs become line breaks.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return text;
}

qsizetype InputBox::beaconLength() const
{
    // The document counts one separator between paragraphs and one after the last; each
    // separator but that last one becomes the two characters CR LF.
    const QTextDocument* text = document();
    return text->characterCount() - 1 + text->blockCount() - 1;
}

bool InputBox::event(QEvent* event)
{
    // The paint events of the box itself draw its frame (the text has a viewport of its own):
    // drawn as the style draws a line edit's, it shows the focus as the other boxes do.
    if (event->type() != QEvent::Paint)
        return QPlainTextEdit::event(event);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    return true;
}

void InputBox::contextMenuEvent(QContextMenuEvent* event)
{
    popUpInWindowFont(createStandardContextMenu(event->pos()), this, event->globalPos(),
                      event->reason() == QContextMenuEvent::Keyboard);
}

void InputBox::insertFromMimeData(const QMimeData* source)
{
    QPlainTextEdit::insertFromMimeData(source);
    emit pasted();
}

void InputBox::keyPressEvent(QKeyEvent* event)
{
    if (isContextMenuKey(*event)) {
        // At the caret, in the viewport's coordinates as the menu's own event would give it.
        const QPoint caret = cursorRect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, caret, viewport()->mapToGlobal(caret),
                               event->modifiers());
        contextMenuEvent(&menu);
        return;
    }
    // Shift+Enter would insert a line separator of Qt's own; it starts a new line like Enter.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ShiftModifier)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), static_cast<ushort>(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

}  // namespace orvella::ui
