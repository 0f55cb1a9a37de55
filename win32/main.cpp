// The program: the window Form1 on the one thread, until it is closed.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include "form/start_limits.h"
#include "form/window_arguments.h"
#include "orvella_version.h"
#include "text/terminal_text.h"
#include "text/write_all.h"
#include "win32/form1_window.h"
#include "win32/windows_regional_format.h"

namespace {

// `text` whole on standard output (1) or standard error (2), where the program was given one (a
// windowed program started from a console or a script); nowhere else. As orvella-decode.exe
// writes: to a console as UTF-16, so that it shows in any code page, to a pipe or a file as the
// bytes. False when a write failed.
bool writeTo(int fd, std::string_view text)
{
    const HANDLE handle = GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return true;
    return orvella::text::writeAll(fd, text) == 0;
}

// A line on standard error, where there is one. The file's name, its keys and the arguments
// are the user's text: made terminal-safe, so that no control character, C1 ones too, nor
// malformed UTF-8 reaches a console.
void tellError(std::string_view text, std::string_view after = {})
{
    std::string line = "orvella-beacon: ";
    orvella::text::appendTerminalSafe(line, text);
    line += '\n';
    line += after;
    (void)writeTo(2, line);
}

std::wstring wide(const std::string& utf8)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
    return text;
}

std::vector<std::filesystem::path> arguments()
{
    std::vector<std::filesystem::path> found;
    int count = 0;
    LPWSTR* given = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!given)
        return found;
    for (int i = 1; i < count; ++i)
        found.emplace_back(given[i]);
    LocalFree(given);
    return found;
}

int run(HINSTANCE instance, int showCommand)
{
    const orvella::form::WindowArguments argument = orvella::form::windowArguments(arguments());
    if (argument.help || argument.version) {
        // Answered without a window; line ends as orvella-decode.exe writes them.
        if (writeTo(1, argument.help ? std::string(orvella::form::kWindowUsage)
                                     : "orvella-beacon " ORVELLA_VERSION "\n"))
            return 0;
        tellError("write error");
        return 2;
    }
    if (!argument.error.empty()) {
        tellError(argument.error, std::string(orvella::form::kTryHelp) + "\n");
        return 2;
    }
    orvella::form::StartLimits limits = orvella::form::startLimits(argument.limits);

    orvella::win32::Form1 form(instance, std::make_unique<orvella::win32::WindowsRegionalFormat>());
    if (!form.handle())
        return 1;
    if (limits.limits)
        form.useLimits(std::move(*limits.limits));
    if (!limits.problem.empty()) {
        tellError(limits.problem);
        form.tellLimitsProblem(wide(limits.problem));
    }
    form.show(showCommand);
    MSG message{};
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        if (form.moveFocusOnTab(message) || form.runShortcut(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return got == 0 ? static_cast<int>(message.wParam) : 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    // Screen readers reach the boxes' objects through COM.
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    const int status = run(instance, showCommand);
    if (com)
        CoUninitialize();
    return status;
}
