#include "text/write_all.h"

#include <algorithm>
#include <cerrno>

#include <io.h>
#include <windows.h>

#include "text/wide_text.h"

namespace orvella::text {
namespace {

int errnoOfWrite(DWORD error)
{
    switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:  // the pipe is being closed
    case ERROR_PIPE_NOT_CONNECTED:
        return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_INVALID_HANDLE:
    case ERROR_ACCESS_DENIED:  // a handle opened only for reading
        return EBADF;
    default:
        return EIO;
    }
}

// Text for a console, as UTF-16, so that it shows whatever the console's code page. The text
// is whole UTF-8 (whole records, whole messages), already made terminal-safe by its writer.
int writeConsole(HANDLE console, std::string_view bytes)
{
    const std::wstring wide = wideFromUtf8(bytes);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
        // In pieces: a console takes a limited amount at once.
        std::size_t piece = std::min<std::size_t>(rest.size(), 8192);
        if (piece < rest.size() && IS_HIGH_SURROGATE(rest[piece - 1]))
            --piece;  // a surrogate pair stays whole
        DWORD written = 0;
        if (!WriteConsoleW(console, rest.data(), static_cast<DWORD>(piece), &written, nullptr))
            return errnoOfWrite(GetLastError());
        if (written == 0)
            return EIO;
        rest.remove_prefix(std::min<std::size_t>(written, rest.size()));
    }
    return 0;
}

}  // namespace

int writeAll(int fd, std::string_view bytes)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
        return EBADF;
    if (DWORD mode = 0; GetConsoleMode(handle, &mode))
        return writeConsole(handle, bytes);
    // A pipe or a file: the bytes as they are.
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), piece, &written, nullptr))
            return errnoOfWrite(GetLastError());
        if (written == 0)
            return EIO;
        bytes.remove_prefix(written);
    }
    return 0;
}

}  // namespace orvella::text
