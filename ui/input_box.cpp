#include "input_box.h"

#include <QKeyEvent>
#include <QTextDocument>

namespace orvella::ui {

InputBox::InputBox(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);  // a beacon line has no blanks
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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

void InputBox::keyPressEvent(QKeyEvent* event)
{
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
