#pragma once

#include <string>
#include <string_view>

#include "decoder/regional_format.h"

namespace orvella::win32 {

// The regional settings of a Windows locale, the user's unless one is named: its decimal
// separator, and its short date (with a four-digit year) and long time for the UTC time.
class WindowsRegionalFormat final : public RegionalFormat {
public:
    // `locale` is a name such as L"de-DE"; empty for the user's settings.
    explicit WindowsRegionalFormat(std::wstring locale = {});

    [[nodiscard]] std::u16string_view decimalSeparator() const override { return m_separator; }
    // The ISO form where Windows cannot format the instant, so that the box is never blank.
    void appendDateTime(std::u16string& out, std::chrono::sys_seconds instant) const override;

    [[nodiscard]] const std::wstring& dateFormat() const { return m_dateFormat; }

private:
    [[nodiscard]] const wchar_t* localeName() const;

    std::wstring m_locale;
    std::u16string m_separator;
    std::wstring m_dateFormat;
};

// A Windows date picture with a two-letter year widened to four ("d/M/yy" to "d/M/yyyy");
// quoted text stays as it is.
[[nodiscard]] std::wstring fourDigitYearPicture(std::wstring_view picture);

}  // namespace orvella::win32
