#pragma once

#include <QLocale>
#include <QString>

#include "decoder/regional_format.h"

namespace orvella::ui {

// The regional settings of a QLocale: its decimal separator, and its short date (with a
// four-digit year) and long time (without the time zone) for the UTC time; the ISO form
// "2011-01-27 00:01:18" where the time settings are those of the C locale (no LANG at all).
class QtRegionalFormat final : public RegionalFormat {
public:
    explicit QtRegionalFormat(const QLocale& locale = QLocale::system());

    [[nodiscard]] std::u16string_view decimalSeparator() const override { return m_separator; }
    void appendDateTime(std::u16string& out, std::chrono::sys_seconds instant) const override;

    [[nodiscard]] QString dateTimeFormat() const { return m_format; }

private:
    QLocale m_locale;
    std::u16string m_separator;
    QString m_format;
};

// The locale's short date format, a two-digit year widened to four digits.
[[nodiscard]] QString fourDigitYearDateFormat(const QLocale& locale);
// The locale's long time format without its time-zone part and what only framed it, and
// with AM/PM for the day period "B" that Qt 6.4 cannot print.
[[nodiscard]] QString timeFormatWithoutZone(const QLocale& locale);
// The form of the UTC time in Text3, before its " UTC".
[[nodiscard]] QString utcTimeFormat(const QLocale& locale);

}  // namespace orvella::ui
