// The program: the window Form1 on the one thread, until it is closed.
#include <memory>

#include <objbase.h>
#include <windows.h>

#include "form1_window.h"
#include "windows_regional_format.h"

namespace {

int run(HINSTANCE instance, int showCommand)
{
    orvella::win32::Form1 form(instance, std::make_unique<orvella::win32::WindowsRegionalFormat>());
    if (!form.handle())
        return 1;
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
