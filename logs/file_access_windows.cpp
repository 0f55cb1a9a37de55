#include "logs/file_access.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "text/wide_text.h"

namespace orvella::logs {

using text::utf8FromWide;
using text::wideFromUtf8;
namespace {

// Read, write and delete: a logger may go on writing, rename the file or remove it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The errno value of a Windows error, for the messages the POSIX build gives.
int errnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_DELETE_PENDING:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

HANDLE handleOf(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

int statusOfHandle(HANDLE handle, FileStatus& status)
{
    using Kind = FileStatus::Kind;
    SetLastError(NO_ERROR);  // FILE_TYPE_UNKNOWN is a failure only with an error set
    switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE:
        status = {Kind::Fifo, 0, 0, 0};
        return 0;
    case FILE_TYPE_CHAR:
        status = {Kind::Device, 0, 0, 0};
        return 0;
    case FILE_TYPE_DISK:
        break;
    default:
        if (const DWORD error = GetLastError(); error != NO_ERROR)
            return errnoOf(error);
        status = {Kind::Other, 0, 0, 0};
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info))
        return errnoOf(GetLastError());
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status = {folder ? Kind::Directory : Kind::Regular,
              (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow, info.dwVolumeSerialNumber,
              (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    return 0;
}

// A file removed while someone (this reader) still has it open keeps its name until the last
// handle closes, where Windows does not remove names at once; opening it is then refused as
// access denied. To a reader following the name, it is gone.
bool removedWhileOpen(DWORD error)
{
    if (error != ERROR_ACCESS_DENIED)
        return false;
    using LastStatus = LONG(WINAPI*)();
    static const auto lastStatus = reinterpret_cast<LastStatus>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus")));
    constexpr LONG kDeletePending = static_cast<LONG>(0xC0000056);  // STATUS_DELETE_PENDING
    return lastStatus && lastStatus() == kDeletePending;
}

// Typed or pasted lines from a console, as UTF-16 whatever its code page, into UTF-8 (at most 3
// bytes a unit). A line that starts with Ctrl+Z ends the input, as Windows' own tools take it.
long long readConsole(HANDLE console, char* buffer, std::size_t size)
{
    std::wstring units(size / 3, L'\0');
    DWORD got = 0;
    if (!ReadConsoleW(console, units.data(), static_cast<DWORD>(units.size()), &got, nullptr)) {
        errno = errnoOf(GetLastError());
        return -1;
    }
    units.resize(got);
    if (units.starts_with(L'\x1a'))
        return 0;
    const std::string text = utf8FromWide(units);
    std::copy(text.begin(), text.end(), buffer);
    return static_cast<long long>(text.size());
}

}  // namespace

int statusOf(int fd, FileStatus& status)
{
    const HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE)
        return EBADF;
    return statusOfHandle(handle, status);
}

int statusAt(const std::string& path, FileStatus& status)
{
    // No access asked, only its attributes: opening it this way has no effect on the file or
    // on whoever writes it. Backup semantics let a folder be opened too.
    const HANDLE handle = CreateFileW(wideFromUtf8(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return removedWhileOpen(error) ? ENOENT : errnoOf(error);
    }
    const int error = statusOfHandle(handle, status);
    CloseHandle(handle);
    return error;
}

int openFile(const std::string& path, bool nonBlocking, int& error)
{
    (void)nonBlocking;  // opening a named pipe's client end does not wait for its server
    const std::wstring wide = wideFromUtf8(path);
    // A folder opens on POSIX and fails on its first read; here it fails at once, in those words.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = EISDIR;
        return -1;
    }
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = errnoOf(GetLastError());
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        error = EMFILE;
        CloseHandle(handle);
    }
    return fd;
}

long long readFile(int fd, char* buffer, std::size_t size)
{
    const HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    if (DWORD mode = 0; GetConsoleMode(handle, &mode))
        return readConsole(handle, buffer, size);
    DWORD got = 0;
    if (ReadFile(handle, buffer, static_cast<DWORD>(size), &got, nullptr))
        return got;
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
        return 0;  // a pipe's writer closed it: the end, as on POSIX
    errno = errnoOf(error);
    return -1;
}

bool readFileAt(int fd, char* buffer, std::size_t size, std::uint64_t offset)
{
    const HANDLE handle = handleOf(fd);
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT))
        return false;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const bool read = ReadFile(handle, buffer, static_cast<DWORD>(size), &got, &at) != 0;
    // A read at an offset moves the position of a handle opened for synchronous reading.
    SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
    return read && got == size;
}

void rewindFile(int fd)
{
    SetFilePointerEx(handleOf(fd), LARGE_INTEGER{}, nullptr, FILE_BEGIN);
}

void closeFile(int fd)
{
    _close(fd);
}

}  // namespace orvella::logs
