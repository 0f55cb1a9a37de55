#pragma once

// For the Qt programs, the window and the chart.
namespace orvella::app {

// In a session without XDG_RUNTIME_DIR (ssh, cron, a container, a service) Qt warns
// "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-USER'" and goes on
// with that folder, which it makes and keeps private itself. The user can do nothing about it
// and the programs lose nothing, so that one warning is left out; every other message goes
// where Qt would send it. Setting XDG_RUNTIME_DIR instead would hand a folder of the
// program's choosing to what else reads it (D-Bus looks for the session bus there). Call it
// before the QApplication is made.
void leaveOutRuntimeDirWarning();

}  // namespace orvella::app
