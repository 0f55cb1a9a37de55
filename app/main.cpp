// The program: the window Form1 on the one event thread, until it is closed.
#include <cstdio>

#include <QApplication>
#include <QFile>
#include <QIcon>

#include "main_window.h"
#include "orvella_version.h"
#include "start_limits.h"
#include "terminal_text.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);  // Qt's own options aside, the program reads only --limits
    QApplication::setApplicationName(QStringLiteral("Project1"));
    QApplication::setApplicationVersion(QStringLiteral(ORVELLA_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvella/globe.png")));
    QApplication::setDesktopFileName(QStringLiteral(ORVELLA_APP_ID));  // its desktop entry

    std::vector<std::filesystem::path> arguments;
    const QStringList given = QApplication::arguments();
    for (qsizetype i = 1; i < given.size(); ++i)
        arguments.emplace_back(QFile::encodeName(given[i]).toStdString());
    const orvella::form::LimitsArgument argument = orvella::form::limitsArgument(arguments);
    if (argument.missing) {
        std::fprintf(stderr, "orvella-beacon: %s\n", orvella::form::kMissingLimitsFile);
        return 2;
    }
    orvella::form::StartLimits limits = orvella::form::startLimits(argument.file);

    orvella::ui::Form1 form;
    if (limits.limits)
        form.useLimits(std::move(*limits.limits));
    if (!limits.problem.empty()) {
        // The file's name and its keys are the user's text: no escape sequence reaches a terminal.
        std::fprintf(stderr, "orvella-beacon: %s\n",
                     orvella::beaconlog::terminalSafe(limits.problem).c_str());
        form.tellLimitsProblem(QString::fromStdString(limits.problem));
    }
    form.show();
    return QApplication::exec();
}
