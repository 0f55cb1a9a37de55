// The program: the window Form1 on the one thread, until it is closed.
#include <memory>
#include <string>
#include <vector>

#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include "form1_window.h"
#include "start_limits.h"
#include "windows_regional_format.h"

namespace {

// A line on standard error, where the program was given one (a windowed program started from
// a console or a script); nowhere else.
void tellError(const std::string& text)
{
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (!error || error == INVALID_HANDLE_VALUE)
        return;
    std::string line = "orvella-beacon: " + text + "\r\n";
    // The file's name and its keys are the user's text: no control character reaches a console.
    for (std::size_t i = 0; i + 2 < line.size(); ++i)
        if (static_cast<unsigned char>(line[i]) < 0x20 || line[i] == 0x7F)
            line[i] = '?';
    DWORD written = 0;
    WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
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
    const orvella::form::LimitsArgument argument = orvella::form::limitsArgument(arguments());
    if (argument.missing) {
        tellError(orvella::form::kMissingLimitsFile);
        return 2;
    }
    orvella::form::StartLimits limits = orvella::form::startLimits(argument.file);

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
        if (form.moveFocusOnTab(message))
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
