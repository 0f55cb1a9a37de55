// The program: the window Form1 on the one event thread, until it is closed.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QIcon>

#include "form/start_limits.h"
#include "form/window_arguments.h"
#include "orvella_version.h"
#include "qtstart/runtime_dir_warning.h"
#include "text/terminal_text.h"
#include "text/write_all.h"
#include "ui/main_window.h"

namespace {

// The arguments after the program's name, as the bytes they came as.
std::vector<std::filesystem::path> pathsOf(const QStringList& given)
{
    std::vector<std::filesystem::path> arguments;
    for (qsizetype i = 1; i < given.size(); ++i)
        arguments.emplace_back(QFile::encodeName(given[i]).toStdString());
    return arguments;
}

// The help or the version on standard output: 0, or 2 after a failed write (a closed pipe is
// no failure, as for orvella-decode).
int answer(const orvella::form::WindowArguments& arguments)
{
    const std::string text =
        arguments.help ? std::string(orvella::form::kWindowUsage) : "orvella-beacon " ORVELLA_VERSION "\n";
    std::signal(SIGPIPE, SIG_IGN);
    const int error = orvella::text::writeAll(STDOUT_FILENO, text);
    if (error == 0 || error == EPIPE)
        return 0;
    std::fprintf(stderr, "orvella-beacon: write error: %s\n", std::strerror(error));
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // --help and --version answer before Qt starts, which would want a display; Qt's own
    // options (-platform, -style, ...) are known only once it has started, so anything else
    // is judged after that.
    if (const auto early = orvella::form::windowArguments({argv + std::min(argc, 1), argv + argc});
        early.help || early.version)
        return answer(early);
    orvella::app::leaveOutRuntimeDirWarning();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Project1"));
    QApplication::setApplicationVersion(QStringLiteral(ORVELLA_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvella/globe.png")));
    QApplication::setDesktopFileName(QStringLiteral(ORVELLA_APP_ID));  // its desktop entry

    const orvella::form::WindowArguments arguments =
        orvella::form::windowArguments(pathsOf(QApplication::arguments()));
    if (arguments.help || arguments.version)
        return answer(arguments);
    if (!arguments.error.empty()) {
        // The arguments are the user's text: no escape sequence reaches a terminal.
        std::fprintf(stderr, "orvella-beacon: %s\n%s\n", orvella::text::terminalSafe(arguments.error).c_str(),
                     orvella::form::kTryHelp);
        return 2;
    }
    orvella::form::StartLimits limits = orvella::form::startLimits(arguments.limits);

    orvella::ui::Form1 form;
    if (limits.limits)
        form.useLimits(std::move(*limits.limits));
    if (!limits.problem.empty()) {
        // The file's name and its keys are the user's text: no escape sequence reaches a terminal.
        std::fprintf(stderr, "orvella-beacon: %s\n", orvella::text::terminalSafe(limits.problem).c_str());
        form.tellLimitsProblem(QString::fromStdString(limits.problem));
    }
    form.show();
    return QApplication::exec();
}
