// The regional forms of the time and the voltages, through the real window.
#include <QApplication>
#include <QClipboard>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

#include "decoder/gps_time.h"
#include "tests/support/sample_frames.h"
#include "ui/main_window.h"

using namespace orvella;
using namespace orvella::ui;

namespace {

// The text Text3 shows in a locale for a GPS week and seconds.
QString timeText(const QLocale& locale, std::u16string_view week, std::u16string_view seconds)
{
    // The format is a named local because GpsTime is handed it and must still find it alive when
    // value() runs. This path skips the window, so a failure here lies in the conversion or the
    // locale's form.
    const QtRegionalFormat format(locale);
    return QString::fromStdU16String(GpsTime(week, seconds, format).value());
}

// A number as the locale writes it in a date or time: its digits, no group separator.
QString digits(QLocale locale, int number)
{
    // Without this option en_US would write the year as 2,011, which no date contains. The locale
    // is taken by value, so the caller's copy keeps its own options.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(number);
}

}  // namespace

// Qt Test pairs each slot with the slot of the same name plus _data and runs it once per row. The
// formats rows go through the window, the locale rows call timeText directly, and
// systemLocaleDecides has no rows.
class RegionalFormatTest : public QObject {
    Q_OBJECT

private slots:
    void formats_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("week");
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("battery");
        // Week 1620 starts on Sunday 23 January 2011. 345678.5 s is four days (345600 s) plus 78.5
        // s, hence the 27th at 00:01:18: the half second is dropped and no leap seconds are taken
        // off.
        QTest::newRow("en_US") << "en_US"
                               << "1620"
                               << "345678.50000"
                               << "1/27/2011 12:01:18 AM UTC"
                               << "10.04";
        QTest::newRow("de_DE") << "de_DE"
                               << "1620"
                               << "345678.50000"
                               << "27.01.2011 00:01:18 UTC"
                               << "10,04";
        QTest::newRow("en_GB") << "en_GB"
                               << "1620"
                               << "345678.50000"
                               << "27/01/2011 00:01:18 UTC"
                               << "10.04";
        // Zero seconds is the very start of the week. The time part must still be written out at
        // midnight, not shortened to a bare date.
        QTest::newRow("en_US midnight is shown") << "en_US"
                                                 << "1620"
                                                 << "000000000000"
                                                 << "1/23/2011 12:00:00 AM UTC"
                                                 << "10.04";
        QTest::newRow("de_DE midnight is shown") << "de_DE"
                                                 << "1621"
                                                 << "000000000000"
                                                 << "30.01.2011 00:00:00 UTC"
                                                 << "10,04";
        // 3550 weeks of 604800 s plus 443647 s make 2147483647 s, the largest signed 32-bit count.
        QTest::newRow("en_US latest") << "en_US"
                                      << "3550"
                                      << "443647.00000"
                                      << "1/24/2048 3:14:07 AM UTC"
                                      << "10.04";
        // Both fields are negative and add up: one week before 6 January 1980 is 30 December 1979,
        // and one second less gives 23:59:59 on the 29th.
        QTest::newRow("de_DE before the epoch") << "de_DE"
                                                << "-001"
                                                << "-00000000001"
                                                << "29.12.1979 23:59:59 UTC"
                                                << "10,04";
    }
    void formats()
    {
        QFETCH(QString, locale);
        QFETCH(QString, week);
        QFETCH(QString, seconds);
        QFETCH(QString, time);
        QFETCH(QString, battery);
        const std::u16string weekText = week.toStdU16String();
        const std::u16string secondsText = seconds.toStdU16String();
        const std::u16string line = samples::makeFrame({.week = weekText, .seconds = secondsText});
        // The week and seconds texts replace fields in a fixed-length frame, so a new row must
        // keep their widths, four and twelve characters, as the zero padding in -00000000001 does.
        QCOMPARE(line.size(), kFrameLength);

        // The form takes ownership of a format built from the row's locale, so the result doesn't
        // depend on the machine's settings.
        Form1 form(std::make_unique<QtRegionalFormat>(QLocale(locale)));
        form.show();
        QApplication::clipboard()->setText(QString::fromStdU16String(line));
        form.Text2()->setFocus();
        // The frame arrives as a real Ctrl+V from the clipboard. The checks follow without
        // waiting, so the fields must be filled by the time keyClick returns.
        QTest::keyClick(form.Text2(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(form.Text3()->text(), time);
        QCOMPARE(form.Text1(12)->text(), battery);
    }

    // 2011-01-27 10:47:58: hour, minute, second and day all differ, and the hour reads the
    // same on 12- and 24-hour clocks.
    void everyLocaleGivesACleanTime_data()
    {
        QTest::addColumn<QLocale>("locale");
        for (const QLocale& locale :
             QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory))
            QTest::newRow(qPrintable(locale.bcp47Name())) << locale;
    }
    // With no expected text per locale, this checks only the shape: one UTC at the end, no remains
    // of a removed zone, and the numbers in the locale's own digits.
    void everyLocaleGivesACleanTime()
    {
        QFETCH(QLocale, locale);
        const QString text = timeText(locale, u"1620", u"384478.00000");
        const QString why = QString("%1: \"%2\"").arg(locale.name(), text);
        QVERIFY2(text.endsWith(u" UTC") && text.count(u"UTC") == 1, qPrintable(why));
        // Cuts the four characters of " UTC", which the check above has proved are there; a failed
        // QVERIFY2 leaves the slot.
        const QString time = text.chopped(4);
        // The empty test must come first, as front() and back() need at least one character.
        QVERIFY2(!time.isEmpty() && !time.front().isSpace() && !time.back().isSpace(), qPrintable(why));
        // A separator or opening bracket at the end would be left over from a zone that followed
        // it. The escapes are the Arabic, ideographic and fullwidth commas.
        QVERIFY2(!QStringView(u",;([{\u060c\u3001\uff0c").contains(time.back()), qPrintable(why));
        static const QRegularExpression doubledBlank(QStringLiteral("\\s\\s"));
        QVERIFY2(!time.contains(doubledBlank), qPrintable(why));
        static const QRegularExpression emptyBrackets(QStringLiteral("[\\p{Ps}]\\s*[\\p{Pe}]"));
        QVERIFY2(!time.contains(emptyBrackets), qPrintable(why));
        static const QRegularExpression opening(QStringLiteral("\\p{Ps}"));
        static const QRegularExpression closing(QStringLiteral("\\p{Pe}"));
        // Only the counts are compared, which catches a bracket that lost its partner but not a
        // wrong order.
        QVERIFY2(time.count(opening) == time.count(closing), qPrintable(why));
        // The month isn't looked for, since its 1 would be found inside 2011 anyway. A two-digit
        // year fails here.
        for (int number : {2011, 27, 10, 47, 58})
            QVERIFY2(time.contains(digits(locale, number)),
                     qPrintable(why + " lacks " + digits(locale, number)));
    }

    void chosenLocalesGiveTheirForm_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("time");
        // The remarks on zones tell where the locale's own form puts it; the expected texts all
        // end in UTC instead. The wording follows Qt's locale data, so a Qt update may change a
        // row.
        const QList<std::pair<const char*, const char*>> rows{
            {"en_US", "1/27/2011 12:01:18 AM UTC"},  // month first, 12-hour clock, midnight as 12 AM
            {"de_DE", "27.01.2011 00:01:18 UTC"},
            {"es_ES", "27/1/2011 0:01:18 UTC"},               // zone in brackets
            {"hr_HR", "27. 01. 2011. 00:01:18 UTC"},          // zone in brackets, blanks in the date
            {"sq_AL", "27.1.2011 12:01:18 E PARADITES UTC"},  // zone after a comma
            {"fa_IR", "۲۰۱۱/۱/۲۷ ۰:۰۱:۱۸ UTC"},               // Persian digits, year first, zone in brackets
            {"ar_EG", "٢٧\u200f/١\u200f/٢٠١١ ١٢:٠١:١٨ ص UTC"},  // Arabic digits and right-to-left marks
            {"zh_TW", "2011/1/27 上午12:01:18 UTC"},            // day period before the hour, zone in [ ]
            {"ko_KR", "2011. 1. 27. 오전 12시 1분 18초 UTC"},   // words after hour, minute and second
            {"ja_JP", "2011/01/27 0時01分18秒 UTC"},
            {"my_MM", "၂၇-၀၁-၂၀၁၁ ၀၀:၀၁:၁၈ UTC"},  // zone before the time
            {"C", "2011-01-27 00:01:18 UTC"},      // no regional settings: the ISO form
        };
        // QString reads these narrow literals as UTF-8, which the non-Latin rows depend on.
        for (const auto& [locale, time] : rows)
            QTest::newRow(locale) << QString(locale) << QString(time);
    }
    void chosenLocalesGiveTheirForm()
    {
        QFETCH(QString, locale);
        QFETCH(QString, time);
        QCOMPARE(timeText(QLocale(locale), u"1620", u"345678.50000"), time);
    }

    void systemLocaleDecides()
    {
        // The test runs twice: with LANG=de_DE.UTF-8, and with no LANG or LC_ variable at all.
        const QMap<QString, std::pair<QString, QString>> expected{
            {"de_DE.UTF-8", {",", "dd.MM.yyyy HH:mm:ss"}},
            {"", {".", "yyyy-MM-dd HH:mm:ss"}},
        };
        const QString lang = qEnvironmentVariable("LANG");
        // Any other LANG stops here with its name in the message; otherwise the lookups below
        // would compare against default-constructed empty texts.
        QVERIFY2(expected.contains(lang), qPrintable(lang));
        // Built without a locale, unlike everywhere else in these tests, so the environment of the
        // process decides.
        const QtRegionalFormat system;
        QCOMPARE(QString::fromStdU16String(std::u16string(system.decimalSeparator())), expected[lang].first);
        QCOMPARE(system.dateTimeFormat(), expected[lang].second);
    }
};

// Supplies main() with the application object that the window and clipboard need. The class is
// defined in a source file, so its moc output has to be included after it.
QTEST_MAIN(RegionalFormatTest)
#include "regional_format_test.moc"
