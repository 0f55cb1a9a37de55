#include "ui/context_menu.h"

namespace orvella::ui {

void popUpInWindowFont(QMenu* menu, QWidget* box, QPoint globalPos)
{
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(box->window()->font());
    menu->popup(globalPos);
}

bool isContextMenuKey(const QKeyEvent& event)
{
    return event.key() == Qt::Key_F10 && (event.modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

}  // namespace orvella::ui
