// Where the Qt window's controls lie and what they show whole, compared with pixels written out
// by hand: at 96 dpi, or at 144 under QT_SCALE_FACTOR=1.5, on Qt's offscreen platform.
#include <chrono>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/form1_pixels.h"
#include "ui/main_window.h"

using namespace orvella;
using namespace orvella::ui;
using expected::Edges;

namespace {

// Label1, Label2 and Text1 are arrays and use the id's index; for the single controls it is
// ignored. A line is no widget here and gives nullptr, which the caller must check before it reads
// a geometry.
QWidget* widgetOf(const Form1& form, form::ControlId id)
{
    switch (id.kind) {
    case form::Kind::Label1:
        return form.Label1(id.index);
    case form::Kind::Label2:
        return form.Label2(id.index);
    case form::Kind::Label3:
        return form.Label3();
    case form::Kind::Label4:
        return form.Label4();
    case form::Kind::Text1:
        return form.Text1(id.index);
    case form::Kind::Text2:
        return form.Text2();
    case form::Kind::Text3:
        return form.Text3();
    case form::Kind::Line:
        break;
    }
    return nullptr;
}

// Device pixels of a length in Qt's pixels of 96 per inch, halves up.
int device(int pixels, qreal ratio)
{
    // At a ratio of 1.5 a length of 3 is 4.5 and becomes 5, while an even length such as 4 comes
    // out whole at 6. At 1.0 nothing changes.
    return qRound(pixels * ratio);
}

Edges deviceEdges(const QRect& r, qreal ratio)
{
    // Right and bottom are exclusive: left + width, because QRect::right() would be one pixel
    // less. Both ends are rounded as positions, not the width by itself: left 3 and width 3 at 1.5
    // give the edges 5 and 9, so 4 pixels, where a width rounded alone would give 5.
    return {device(r.left(), ratio), device(r.top(), ratio), device(r.left() + r.width(), ratio),
            device(r.top() + r.height(), ratio)};
}

QString text(const Edges& e)
{
    return QString("(%1, %2)-(%3, %4)").arg(e.left).arg(e.top).arg(e.right).arg(e.bottom);
}

bool operator==(const Edges& a, const Edges& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

QString q(std::u16string_view text)
{
    // The length is passed along, so the view needs no terminating null, and toString() makes a
    // copy that outlives it.
    return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

}  // namespace

// Each test comes as a pair: the _data function adds rows, mostly an index into a table of
// expected pixels, and the test of the same name runs once a row on a window of its own. Positions
// are checked twice, from the widgets' geometry and from the painted picture.
class Form1GeometryTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Form1> m_form;
    // Set by init() from the window's real scale; it picks the column of expected pixels, so it
    // must be set before edgesOf() is used.
    bool m_at144 = false;

    Form1& form() { return *m_form; }
    qreal ratio() const { return m_form->devicePixelRatioF(); }
    const Edges& edgesOf(const expected::ControlPixels& row) const { return m_at144 ? row.at144 : row.at96; }

    // The picture of the whole window in device pixels.
    QImage window() { return form().grab().toImage(); }

private slots:
    // Qt Test calls this before each row. The window has to be exposed before its pixel ratio is
    // read, and a failure here keeps the test itself from running.
    void init()
    {
        m_form = std::make_unique<Form1>(std::make_unique<IsoFormat>());
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        const qreal scale = ratio();
        // There are expected pixels for these two scales alone, so any other one stops here
        // instead of being compared with the wrong column. Both values are exact in binary, which
        // makes == dependable.
        QVERIFY2(scale == 1.0 || scale == 1.5, qPrintable(QString("device pixel ratio %1").arg(scale)));
        m_at144 = scale == 1.5;
    }
    void cleanup() { m_form.reset(); }

    void clientArea()
    {
        const expected::Size size = m_at144 ? expected::kClient144 : expected::kClient96;
        // A height of 277 at 1.5 is 415.5 and counts as 416. The picture is measured as well,
        // since its size comes from the painting and not from this rounding.
        QCOMPARE(device(form().width(), ratio()), size.width);
        QCOMPARE(device(form().height(), ratio()), size.height);
        const QImage image = window();
        QCOMPARE(image.size(), QSize(size.width, size.height));
    }

    void everyControlLiesWhereTheTableSays_data()
    {
        QTest::addColumn<int>("row");
        // The row carries the control's name, so a failure names the control, and its data is the
        // plain index, which saves registering the table's type with Qt's meta-type system.
        for (std::size_t i = 0; i < expected::kControls.size(); ++i)
            QTest::newRow(expected::kControls[i].name) << static_cast<int>(i);
    }
    void everyControlLiesWhereTheTableSays()
    {
        QFETCH(int, row);
        const expected::ControlPixels& control = expected::kControls.at(static_cast<std::size_t>(row));
        QWidget* widget = widgetOf(form(), control.id);
        QVERIFY(widget);
        // geometry() is relative to the parent widget, so this comparison in window coordinates
        // holds for controls that are direct children of the form.
        const Edges actual = deviceEdges(widget->geometry(), ratio());
        QVERIFY2(actual == edgesOf(control),
                 qPrintable(QString("%1, expected %2").arg(text(actual), text(edgesOf(control)))));
    }

    void linesEndWhereTheTableSays_data()
    {
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < expected::kLines.size(); ++i)
            QTest::newRow(qPrintable(QString("Line%1").arg(expected::kLines[i].number)))
                << static_cast<int>(i);
    }
    void linesEndWhereTheTableSays()
    {
        QFETCH(int, row);
        const expected::LinePixels& line = expected::kLines.at(static_cast<std::size_t>(row));
        // The ends are points and not edges: both are rounded like any position, and the second
        // belongs to the line, which is why its own pixel must show the ink further down.
        const QLine drawn = form().Line(line.number)->line();
        const expected::Point from = m_at144 ? line.from144 : line.from96;
        const expected::Point to = m_at144 ? line.to144 : line.to96;
        QCOMPARE(QPoint(device(drawn.x1(), ratio()), device(drawn.y1(), ratio())), QPoint(from.x, from.y));
        QCOMPARE(QPoint(device(drawn.x2(), ratio()), device(drawn.y2(), ratio())), QPoint(to.x, to.y));
        // Both ends are painted, over the unit label's opaque grey.
        const QImage image = window();
        // pixelColor() reads the image's raw pixels whatever its ratio, so the table's device
        // coordinates can index it directly at both scales.
        const QColor ink = form().palette().color(QPalette::WindowText);
        QCOMPARE(image.pixelColor(from.x, from.y), ink);
        QCOMPARE(image.pixelColor(to.x, to.y), ink);
    }

    // The sunken border is painted on the box's outermost pixels, and the window's grey lies
    // just outside it; a box one pixel off, or without its frame, shows here.
    void everyBoxShowsItsBorderAtItsEdges_data()
    {
        QTest::addColumn<int>("row");
        // The filter skips rows but keeps the index into the whole table, which is what the test
        // looks up.
        for (std::size_t i = 0; i < expected::kControls.size(); ++i)
            if (form::isTextBox(expected::kControls[i].id.kind))
                QTest::newRow(expected::kControls[i].name) << static_cast<int>(i);
    }
    void everyBoxShowsItsBorderAtItsEdges()
    {
        QFETCH(int, row);
        const expected::ControlPixels& control = expected::kControls.at(static_cast<std::size_t>(row));
        const Edges& e = edgesOf(control);
        const QImage image = window();
        const QColor grey(224, 224, 224);
        const QColor base = form().Text1(1)->palette().color(QPalette::Base);
        // A row in the upper half, which the next box of the column never covers.
        const int y = e.top + (e.bottom - e.top) / 3;
        // A box from 10 to 30 is probed at row 10 + 20 / 3 = 16 for its sides and at its middle
        // column for its top.
        const int x = (e.left + e.right) / 2;
        // The border's own colours belong to the style, so the test asks just that the pixel be
        // neither the window's grey nor the fill of a box.
        const auto isBorder = [&](int px, int py) {
            const QColor c = image.pixelColor(px, py);
            return c != grey && c != base;
        };
        QVERIFY2(isBorder(e.left, y), "left border");
        // The right edge is exclusive: e.right - 1 is the last column of the box and e.right the
        // first one outside. The bottom border is not asked for, as the next box of a column may
        // lie over it.
        QVERIFY2(isBorder(e.right - 1, y), "right border");
        QVERIFY2(isBorder(x, e.top), "top border");
        QCOMPARE(image.pixelColor(e.left - 1, y), grey);
        QCOMPARE(image.pixelColor(e.right, y), grey);
        if (control.id.kind != form::Kind::Text1 || control.id.index == 0)
            QCOMPARE(image.pixelColor(x, e.top - 1), grey);  // the box above overlaps the others
    }

    // Which controls are bold, right-aligned and coloured, as the window's tables say.
    void stylesAsTheWindowTablesSay_data()
    {
        QTest::addColumn<int>("row");  // in the table of pixels
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("rightAligned");
        QTest::addColumn<QColor>("color");  // invalid: the palette's own
        const QColor own;
        // Looks the control up by name, so a name must be spelled as in the pixel table: a row is
        // added on a match alone.
        const auto add = [](const char* name, bool bold, bool right, QColor color) {
            for (std::size_t i = 0; i < expected::kControls.size(); ++i)
                if (qstrcmp(expected::kControls[i].name, name) == 0)
                    QTest::newRow(name) << static_cast<int>(i) << bold << right << color;
        };
        add("Text1(0)", true, false, QColor(0, 0, 192));
        add("Text1(1)", false, false, own);
        add("Text1(19)", false, false, own);
        add("Text2", true, false, own);
        add("Text3", true, true, own);
        add("Label3", true, false, own);
        add("Label4", true, false, own);
        add("Label1(0)", false, false, own);
        add("Label2(5)", false, false, own);
    }
    void stylesAsTheWindowTablesSay()
    {
        QFETCH(int, row);
        QFETCH(bool, bold);
        QFETCH(bool, rightAligned);
        QFETCH(QColor, color);
        QWidget* widget = widgetOf(form(), expected::kControls.at(static_cast<std::size_t>(row)).id);
        QCOMPARE(widget->font().bold(), bold);
        // The size is compared for the bold controls. 8.25 points are 8.25 * 96 / 72 = 11 pixels
        // at 96 dpi.
        if (bold)
            QCOMPARE(widget->font().pointSizeF(), 8.25);
        // The cast gives null for the labels and for Text2, which is no line edit, so their
        // alignment column is not compared.
        if (auto* box = qobject_cast<QLineEdit*>(widget))
            QCOMPARE(bool(box->alignment() & Qt::AlignRight), rightAligned);
        const QColor text = widget->palette().color(QPalette::Text);
        // An invalid colour in the row means that the control has none of its own and must show
        // the form's.
        if (color.isValid())
            QCOMPARE(text, color);
        else
            QCOMPARE(text, form().palette().color(QPalette::Text));
    }

    // A box of -1 stands for Text3, another number for that Text1. The texts are only measured
    // against the box and never put into it.
    void everyTextFitsItsBox_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        // The satellite and the mode are any one character of the frame.
        QTest::newRow("satellite W") << 0 << "ORVEW";
        // Both W and M are tried, because which of them is wider depends on the font.
        QTest::newRow("satellite M") << 0 << "ORVEM";
        QTest::newRow("mode W") << 1 << "W";
        QTest::newRow("mode M") << 1 << "M";
        QTest::newRow("flag") << 2 << "OFF";
        QTest::newRow("week") << 4 << "-999";
        QTest::newRow("seconds") << 5 << "-99999.99999";
        for (int i = 6; i < 12; ++i)
            QTest::newRow(qPrintable(QString("coordinate %1").arg(i))) << i << "-6378137.000";
        for (int i = 12; i < 15; ++i)
            QTest::newRow(qPrintable(QString("voltage %1").arg(i))) << i << "-39.35";
        for (int i = 15; i < 20; ++i)
            QTest::newRow(qPrintable(QString("temperature %1").arg(i))) << i << "-999";
        QTest::newRow("time en_US") << -1 << "12/28/2047 10:58:58 PM UTC";
        QTest::newRow("time de_DE") << -1 << "28.12.2047 22:58:58 UTC";
        QTest::newRow("time ISO") << -1 << "2047-12-28 22:58:58 UTC";
    }
    void everyTextFitsItsBox()
    {
        QFETCH(int, box);
        QFETCH(QString, text);
        FieldBox* field = box < 0 ? form().Text3() : form().Text1(box);
        const QFontMetrics metrics(field->font());
        const QRect area = field->textRect();
        // Text and room are both in Qt's own pixels, so no ratio enters and the same check serves
        // both scales.
        QVERIFY2(
            metrics.horizontalAdvance(text) <= area.width(),
            qPrintable(QString("%1 px in %2 px").arg(metrics.horizontalAdvance(text)).arg(area.width())));
        QVERIFY2(metrics.height() <= area.height(),
                 qPrintable(QString("%1 px high in %2 px").arg(metrics.height()).arg(area.height())));
    }

    // The time texts of the main locales at instants with wide digits and both day periods,
    // the widest of each locale.
    void everyLocalesTimeFitsText3_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char* name :
             {"en_US", "en_GB", "de_DE", "fr_FR", "fr_CA", "es_ES", "it_IT", "pt_BR", "nl_NL", "pl_PL",
              "ru_RU", "uk_UA", "tr_TR", "el_GR", "sv_SE", "fi_FI", "hu_HU", "cs_CZ", "ja_JP", "zh_CN",
              "zh_TW", "ko_KR", "ar_EG", "he_IL", "hi_IN", "vi_VN", "id_ID", "fa_IR"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void everyLocalesTimeFitsText3()
    {
        QFETCH(QString, locale);
        using namespace std::chrono;
        // On a 12-hour clock these read 10:58:58 PM, 9:58:58 PM and 10:58:58 AM. The three months
        // differ too, for locales that write the month as a word.
        const sys_seconds instants[] = {
            sys_days{2047y / December / 28} + 22h + 58min + 58s,
            sys_days{2048y / January / 18} + 21h + 58min + 58s,
            sys_days{2047y / September / 28} + 10h + 58min + 58s,
        };
        // The locale is handed to the format directly, so the one the test runs under plays no
        // part.
        const QtRegionalFormat format{QLocale(locale)};
        const QFontMetrics metrics(form().Text3()->font());
        const int room = form().Text3()->textRect().width();
        for (const sys_seconds instant : instants) {
            // The format appends, so the string starts anew for every instant; one kept outside
            // the loop would grow and measure too wide.
            std::u16string out;
            format.appendDateTime(out, instant);
            // The suffix is added here by hand, as its width takes room in the box too.
            const QString shown = q(out) + " UTC";
            const int width = metrics.horizontalAdvance(shown);
            QVERIFY2(width <= room,
                     qPrintable(QString("\"%1\": %2 px in %3 px").arg(shown).arg(width).arg(room)));
        }
    }
};

// Qt keeps nothing of the user's: its configuration, cache and runtime folders lie in a
// folder of the test's own.
int main(int argc, char** argv)
{
    // Declared before the application and the test, so it is destroyed after them and the folders
    // outlast whatever Qt still writes on its way out.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    const QDir dir(home.path());
    for (const char* name : {"config", "cache", "data", "runtime"})
        dir.mkdir(name);
    // The XDG rules want the runtime folder open to its owner alone, and Qt complains about other
    // permissions.
    QFile::setPermissions(dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The environment has to be complete before QApplication is constructed, because Qt and its
    // plugins read these variables while starting.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", dir.filePath("cache").toLocal8Bit());
    qputenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", dir.filePath("runtime").toLocal8Bit());
    // Keeps GSettings in memory, so that a desktop theme plugin neither reads nor writes the
    // user's stored settings.
    qputenv("GSETTINGS_BACKEND", "memory");
    QApplication app(argc, argv);
    Form1GeometryTest test;
    // QApplication has already taken its own options out of argc and argv, so the rest goes to Qt
    // Test. The result is the number of failures, and zero means success to the caller.
    return QTest::qExec(&test, argc, argv);
}

#include "form1_geometry_test.moc"
