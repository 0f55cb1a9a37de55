#include "ui/qt_regional_format.h"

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

// What stands beside a time zone only to part it from the time or to enclose it: blanks, a
// comma or semicolon (also in their Arabic and CJK forms), and a bracket of the kind given.
bool framesZone(QChar c, QChar::Category bracket)
{
    return c.isSpace() || c.category() == bracket || QStringView(u",;\u060c\u3001\uff0c").contains(c);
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
    // Qt 6.4 prints the day period "B" of the Taiwanese forms as the letter itself; the
    // locale's AM/PM text is the nearest form that Qt knows.
    QString format =
        replaceFields(locale.timeFormat(QLocale::LongFormat), [](QChar letter, qsizetype length) {
            return letter == u'B' && length == 1 ? std::optional<QString>(QStringLiteral("AP"))
                                                 : std::nullopt;
        });
    for (;;) {
        qsizetype start = -1;
        qsizetype end = -1;
        forEachField(format, [&](qsizetype at, qsizetype length, QChar letter) {
            if (letter == u't' && start < 0) {
                start = at;
                end = at + length;
            }
        });
        if (start < 0)
            return format.trimmed();
        // The zone takes with it what only framed it: the blanks, comma or opening bracket
        // before it and the closing bracket after it, as in "H:mm:ss (t)" or "h:mm:ss AP, t".
        while (start > 0 && framesZone(format[start - 1], QChar::Punctuation_Open))
            --start;
        while (end < format.size() && framesZone(format[end], QChar::Punctuation_Close))
            ++end;
        // A zone between two fields, as in "h:mm t AP", leaves one blank to part them.
        const bool between = start > 0 && end < format.size();
        format.replace(start, end - start, between ? QStringLiteral(" ") : QString());
    }
}

QString utcTimeFormat(const QLocale& locale)
{
    // Told apart by its forms, not its language: the system locale takes its forms from
    // LC_TIME but its language from LANG or LC_MESSAGES.
    const QLocale c = QLocale::c();
    if (locale.dateFormat(QLocale::ShortFormat) == c.dateFormat(QLocale::ShortFormat) &&
        locale.timeFormat(QLocale::LongFormat) == c.timeFormat(QLocale::LongFormat))
        return QStringLiteral("yyyy-MM-dd HH:mm:ss");
    return fourDigitYearDateFormat(locale) + u' ' + timeFormatWithoutZone(locale);
}

QtRegionalFormat::QtRegionalFormat(const QLocale& locale)
    : m_locale(locale), m_separator(locale.decimalPoint().toStdU16String()), m_format(utcTimeFormat(locale))
{
}

void QtRegionalFormat::appendDateTime(std::u16string& out, std::chrono::sys_seconds instant) const
{
    const auto seconds = instant.time_since_epoch().count();
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    out += m_locale.toString(time, m_format).toStdU16String();
}

}  // namespace orvella::ui
