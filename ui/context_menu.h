#pragma once

#include <QKeyEvent>
#include <QMenu>
#include <QPoint>
#include <QWidget>

namespace orvella::ui {

// Pops up a box's standard context menu at `globalPos` in the font of the box's window (a
// menu is a window of its own and would take the application's font), with the window's own
// actions after the box's; the menu deletes itself when it closes. Opened from the keyboard,
// its first item is chosen, so that a screen reader says it at once. Takes a null menu as no
// menu.
void popUpInWindowFont(QMenu* menu, QWidget* box, QPoint globalPos, bool fromKeyboard);

// Chooses the menu's first item that can be chosen once the menu has the focus, so that a
// screen reader says it at once (see popUpInWindowFont).
void chooseFirstItemOnceShown(QMenu* menu);

// Shift+F10, the other key for the context menu besides the Menu key, which Qt alone knows.
[[nodiscard]] bool isContextMenuKey(const QKeyEvent& event);

}  // namespace orvella::ui
