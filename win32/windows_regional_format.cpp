/*
 * Writes an instant as date and time in a Windows locale's own format, with the year in four
 * digits. The constructor reads the decimal separator and the short date picture once, so later
 * changes to the regional settings do not reach those two in an existing object. An instant is
 * formatted as it stands, with no time zone conversion.
 */
#include "win32/windows_regional_format.h"

#include <array>

#include <windows.h>

namespace orvella::win32 {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "a WCHAR text is a char16_t text");

std::wstring localeText(const wchar_t* locale, LCTYPE item)
{
    std::array<wchar_t, 128> buffer{};
    const int written = GetLocaleInfoEx(locale, item, buffer.data(), static_cast<int>(buffer.size()));
    // The count includes the terminating NUL, which is dropped; 0 means failure and gives an empty
    // text.
    return written > 0 ? std::wstring(buffer.data(), static_cast<std::size_t>(written - 1)) : std::wstring();
}

void appendWide(std::u16string& out, const wchar_t* text, int lengthWithNul)
{
    if (lengthWithNul > 1)
        out.append(reinterpret_cast<const char16_t*>(text), static_cast<std::size_t>(lengthWithNul - 1));
}

}  // namespace

// Widens a run of exactly two y: "d/M/yy" becomes "d/M/yyyy", while "y" and "yyyy" stay.
std::wstring fourDigitYearPicture(std::wstring_view picture)
{
    std::wstring out;
    std::size_t i = 0;
    while (i < picture.size()) {
        const wchar_t c = picture[i];
        // Quoted text is copied untouched, so a y inside it is not widened; an unclosed quote runs
        // to the end.
        if (c == L'\'') {
            const std::size_t close = picture.find(L'\'', i + 1);
            const std::size_t end = close == std::wstring_view::npos ? picture.size() : close + 1;
            out += picture.substr(i, end - i);
            i = end;
            continue;
        }
        std::size_t end = i + 1;
        while (end < picture.size() && picture[end] == c)
            ++end;
        out += c == L'y' && end - i == 2 ? std::wstring_view(L"yyyy") : picture.substr(i, end - i);
        i = end;
    }
    return out;
}

WindowsRegionalFormat::WindowsRegionalFormat(std::wstring locale) : m_locale(std::move(locale))
{
    const std::wstring separator = localeText(localeName(), LOCALE_SDECIMAL);
    m_separator = separator.empty() ? u"." : std::u16string(separator.begin(), separator.end());
    m_dateFormat = fourDigitYearPicture(localeText(localeName(), LOCALE_SSHORTDATE));
}

const wchar_t* WindowsRegionalFormat::localeName() const
{
    return m_locale.empty() ? LOCALE_NAME_USER_DEFAULT : m_locale.c_str();
}

void WindowsRegionalFormat::appendDateTime(std::u16string& out, std::chrono::sys_seconds instant) const
{
    using namespace std::chrono;
    // floor, not truncation, keeps the time of day non-negative before 1970: -1 s gives 1969-12-31
    // 23:59:59.
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss time{instant - day};
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(static_cast<int>(date.year()));
    st.wMonth = static_cast<WORD>(static_cast<unsigned>(date.month()));
    st.wDay = static_cast<WORD>(static_cast<unsigned>(date.day()));
    st.wDayOfWeek = static_cast<WORD>(weekday{day}.c_encoding());
    st.wHour = static_cast<WORD>(time.hours().count());
    st.wMinute = static_cast<WORD>(time.minutes().count());
    st.wSecond = static_cast<WORD>(time.seconds().count());

    std::array<wchar_t, 96> dateText{};
    std::array<wchar_t, 96> timeText{};
    const wchar_t* picture = m_dateFormat.empty() ? nullptr : m_dateFormat.c_str();
    // Windows accepts either a picture or a date style flag, not both, so the flag is 0 when a
    // picture is given.
    const int dateLength =
        GetDateFormatEx(localeName(), picture == nullptr ? DATE_SHORTDATE : 0, &st, picture, dateText.data(),
                        static_cast<int>(dateText.size()), nullptr);
    const int timeLength =
        GetTimeFormatEx(localeName(), 0, &st, nullptr, timeText.data(), static_cast<int>(timeText.size()));
    // Both parts are checked before anything is appended, so `out` gets no half result. A length
    // of 1 is the NUL alone.
    if (dateLength <= 1 || timeLength <= 1) {
        IsoFormat().appendDateTime(out, instant);
        return;
    }
    appendWide(out, dateText.data(), dateLength);
    out += u' ';
    appendWide(out, timeText.data(), timeLength);
}

}  // namespace orvella::win32
