/*
 * Carries a message as the accessible name of a one-pixel widget.
 */
#include "ui/announcer.h"

namespace orvella::ui {

Announcer::Announcer(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(parent->width(), 0, 1, 1);
    hide();
}

void Announcer::announce(const QString& message)
{
    // Hidden first, so that show() takes effect even when a message repeats.
    hide();
    m_message = message;
    setAccessibleName(message);
    if (!message.isEmpty())
        show();
}

}  // namespace orvella::ui
