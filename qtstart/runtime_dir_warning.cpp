/*
 * Installs a Qt message handler that drops one warning, known by its type and opening words, and
 * hands every other message to the handler that was there before.
 */
#include "qtstart/runtime_dir_warning.h"

#include <QString>
#include <QtGlobal>

namespace orvella::app {
namespace {

QtMessageHandler g_previous = nullptr;

void withoutRuntimeDirWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    g_previous(type, context, message);
}

}  // namespace

void leaveOutRuntimeDirWarning()
{
    g_previous = qInstallMessageHandler(withoutRuntimeDirWarning);  // Qt's own handler when none was set
}

}  // namespace orvella::app
