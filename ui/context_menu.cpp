#include "ui/context_menu.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QTimer>
#include <QWindow>

namespace orvella::ui {
namespace {

void chooseFirstItem(QMenu* menu)
{
    if (menu->activeAction())
        return;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->isEnabled() && action->isVisible()) {
            menu->setActiveAction(action);
            return;
        }
    }
}

}  // namespace

void popUpInWindowFont(QMenu* menu, QWidget* box, QPoint globalPos, bool fromKeyboard)
{
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(box->window()->font());
    const QList<QAction*> windowActions = box->window()->actions();
    if (!windowActions.isEmpty()) {
        menu->addSeparator();
        menu->addActions(windowActions);
    }
    menu->popup(globalPos);
    if (fromKeyboard)
        chooseFirstItemOnceShown(menu);
}

void chooseFirstItemOnceShown(QMenu* menu)
{
    // On X11 the menu's window takes the focus after it is shown, and Qt then tells assistive
    // technology that the main window is active again: an item chosen before that would be
    // said, then the window's name over it. So the item is chosen once the menu has the focus
    // (at once where it has it already), and in any case after half a second.
    const auto choose = [menu] {
        QMetaObject::invokeMethod(
            menu, [menu] { chooseFirstItem(menu); }, Qt::QueuedConnection);
    };
    if (QGuiApplication::focusWindow() && QGuiApplication::focusWindow() == menu->windowHandle()) {
        choose();
    } else {
        auto* waiting = new QMetaObject::Connection;
        *waiting = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, menu,
                                    [menu, waiting, choose](QWindow* window) {
                                        if (window != menu->windowHandle())
                                            return;
                                        QObject::disconnect(*waiting);
                                        choose();
                                    });
        QObject::connect(menu, &QObject::destroyed, [waiting] { delete waiting; });
    }
    QTimer::singleShot(500, menu, [menu] { chooseFirstItem(menu); });
}

bool isContextMenuKey(const QKeyEvent& event)
{
    return event.key() == Qt::Key_F10 && (event.modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

}  // namespace orvella::ui
