#include "qt_regional_format.h"

#include <optional>

#include <QDateTime>
#include <QTimeZone>

namespace orvella::ui {
namespace {

// Calls `visit(start, length, letter)` for every run of one unquoted letter in a Qt
// date-time format; quoted text ('...') is skipped.
template <typename Visit>
void forEachField(const QString& format, Visit visit)
{
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c == u'\'') {
            const qsizetype close = format.indexOf(u'\'', i + 1);
            i = close < 0 ? format.size() : close + 1;
            continue;
        }
        qsizetype end = i + 1;
        while (end < format.size() && format[end] == c)
            ++end;
        if (c.isLetter())
            visit(i, end - i, c);
        i = end;
    }
}

// The format with every unquoted field for which `replacement(letter, length)` gives a text
// replaced by that text; other fields and quoted text stay as they are.
template <typename Replacement>
QString replaceFields(const QString& format, Replacement replacement)
{
    QString out;
    qsizetype copied = 0;
    forEachField(format, [&](qsizetype start, qsizetype length, QChar letter) {
        if (const std::optional<QString> text = replacement(letter, length)) {
            out += QStringView(format).mid(copied, start - copied);
            out += *text;
            copied = start + length;
        }
    });
    out += QStringView(format).mid(copied);
    return out;
}

}  // namespace

QString fourDigitYearDateFormat(const QLocale& locale)
{
    return replaceFields(locale.dateFormat(QLocale::ShortFormat), [](QChar letter, qsizetype length) {
        return letter == u'y' && length == 2 ? std::optional<QString>(QStringLiteral("yyyy")) : std::nullopt;
    });
}

QString timeFormatWithoutZone(const QLocale& locale)
{
    return replaceFields(locale.timeFormat(QLocale::LongFormat),
                         [](QChar letter, qsizetype) {
                             return letter == u't' ? std::optional<QString>(QString()) : std::nullopt;
                         })
        .trimmed();
}

QtRegionalFormat::QtRegionalFormat(const QLocale& locale)
    : m_locale(locale), m_separator(locale.decimalPoint().toStdU16String()),
      m_format(fourDigitYearDateFormat(locale) + u' ' + timeFormatWithoutZone(locale))
{
}

void QtRegionalFormat::appendDateTime(std::u16string& out, std::chrono::sys_seconds instant) const
{
    const auto seconds = instant.time_since_epoch().count();
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    out += m_locale.toString(time, m_format).toStdU16String();
}

}  // namespace orvella::ui
