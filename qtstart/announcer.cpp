/*
 * Speaks a message through the accessibility layer: the constructor registers, once for the
 * program, a factory that gives this class its notification role, and announce() names the widget
 * and shows it.
 */
#include "qtstart/announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace orvella::qtstart {
namespace {

QAccessibleInterface* announcerAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(Announcer::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
    return nullptr;
}

}  // namespace

Announcer::Announcer(QWidget* parent) : QWidget(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(announcerAccessible);
        return true;
    }();
    (void)installed;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(parent->width(), 0, 1, 1);
    hide();
}

void Announcer::announce(const QString& message)
{
    // A widget already visible would not become visible again, so it is hidden first; the same
    // message twice is thus shown twice.
    hide();
    m_message = message;
    setAccessibleName(message);
    if (!message.isEmpty())
        show();
}

}  // namespace orvella::qtstart
