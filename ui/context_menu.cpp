#include "context_menu.h"

namespace orvella::ui {

void popUpInWindowFont(QMenu* menu, QWidget* box, QPoint globalPos)
{
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(box->window()->font());
    menu->popup(globalPos);
}

}  // namespace orvella::ui
