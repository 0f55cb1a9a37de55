// What a screen reader user meets: the order of what the boxes tell on Tab, the context menu
// from the keyboard, and where Text3's characters lie when its text runs right to left.
#include <set>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include "tests/support/sample_frames.h"
#include "ui/main_window.h"
#include "ui/qt_regional_format.h"

using namespace orvella;
using namespace orvella::ui;

namespace {

// The leftmost and rightmost columns of `area` in which `image` has a pixel darker than mid grey.
std::pair<int, int> inkColumns(const QImage& image, QRect area)
{
    int first = -1;
    int last = -1;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

}  // namespace

class ScreenReaderTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Form1> m_form;

    void open(const QLocale& locale)
    {
        m_form = std::make_unique<Form1>(std::make_unique<QtRegionalFormat>(locale));
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QApplication::clipboard()->setText(QString::fromStdU16String(samples::fullFrame()));
        m_form->Text2()->setFocus();
        QTest::keyClick(m_form->Text2(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(!m_form->Text3()->text().isEmpty());
    }

    // -1 stands for Text2, -2 for Text3.
    QWidget* box(int index) const
    {
        if (index == -1)
            return m_form->Text2();
        if (index == -2)
            return m_form->Text3();
        return m_form->Text1(index);
    }

private slots:
    void cleanup() { m_form.reset(); }

    void tabTellsTheFocusBeforeTheSelection_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("back");
        QTest::addColumn<int>("to");
        QTest::newRow("Tab from GPS Week to GPS sec of week") << 4 << false << 5;
        QTest::newRow("Shift+Tab from GPS sec of week to GPS Week") << 5 << true << 4;
        QTest::newRow("Tab from VREG Box Temp to Text3") << 19 << false << -2;
        QTest::newRow("Tab from Text3 to Satellite") << -2 << false << 0;
    }
    void tabTellsTheFocusBeforeTheSelection()
    {
        QFETCH(int, from);
        QFETCH(bool, back);
        QFETCH(int, to);
        open(QLocale(QLocale::English, QLocale::UnitedStates));
        auto* left = static_cast<QLineEdit*>(box(from));
        auto* reached = static_cast<QLineEdit*>(box(to));
        left->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(left->hasSelectedText());

        // Qt tells assistive technology of the new focus right after focusChanged, and of a
        // selection as selectionChanged is emitted: the new box's selection must come after
        // the focus, and the box left must drop its selection without a word.
        QStringList told;
        const QObject listening;  // ends the connections with this test
        connect(qApp, &QApplication::focusChanged, &listening, [&] { told << "focus"; });
        connect(reached, &QLineEdit::selectionChanged, &listening,
                [&] { told << "selection of the box reached"; });
        connect(left, &QLineEdit::selectionChanged, &listening, [&] { told << "selection of the box left"; });
        QTest::keyClick(left, back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
        QTRY_COMPARE(reached->selectedText(), reached->text());  // as a line edit does on Tab
        QVERIFY(!left->hasSelectedText());
        QCOMPARE(told, QStringList({"focus", "selection of the box reached"}));
    }

    void eachPasteLeavesACue_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("cue");
        const QString frame = QString::fromStdU16String(samples::fullFrame());
        QTest::newRow("a beacon line") << frame << "Decoded: 2011-01-27 00:01:18 UTC";
        QTest::newRow("one character short")
            << frame.left(121)
            << "Not a beacon line: 121 characters, not 122 starting with F; the boxes keep their values";
        QTest::newRow("the line and a line break")
            << frame + "\n"
            << "Not a beacon line: 124 characters, not 122 starting with F; the boxes keep their values";
        QTest::newRow("a week that is no number: no time")
            << QString::fromStdU16String(samples::makeFrame({.week = u"16x0"}))
            << "Decoding stopped after GPS sec of week; the boxes after it keep their values";
        QTest::newRow("a battery count that is no number")
            << QString::fromStdU16String(samples::makeFrame({.battery = u"2x5"}))
            << "Decoding stopped after dr_z (ECEF); the boxes after it keep their values";
        QTest::newRow("placeholder housekeeping") << QString::fromStdU16String(samples::placeholderFrame())
                                                  << "Decoded without housekeeping: 2011-01-30 00:00:00 UTC; "
                                                     "the voltages and temperatures keep their "
                                                     "values";
    }
    void eachPasteLeavesACue()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, cue);
        m_form = std::make_unique<Form1>(std::make_unique<IsoFormat>());
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        InputBox* text2 = m_form->Text2();
        text2->setFocus();
        QTest::keyClicks(text2, "F1");  // typing leaves no cue
        QCOMPARE(text2->accessibleDescription(), QString());
        QTest::keyClick(text2, Qt::Key_A, Qt::ControlModifier);
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(text2, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(text2->accessibleDescription(), cue);
        // Told at once: a notification that has just become visible.
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(m_form.get());
        QStringList notifications;
        for (int i = 0; i < window->childCount(); ++i)
            if (window->child(i)->role() == QAccessible::Notification && !window->child(i)->state().invisible)
                notifications << window->child(i)->text(QAccessible::Name);
        QCOMPARE(notifications, QStringList{cue});
        QCOMPARE(text2->toPlainText(), pasted);  // the window shows what it showed before
    }

    void shiftF10OpensTheContextMenuAtTheCaret_data()
    {
        QTest::addColumn<int>("box");
        QTest::newRow("Text2") << -1;
        QTest::newRow("Text3") << -2;
        for (int i = 0; i < kSlotCount; ++i)
            QTest::newRow(qPrintable(QString("Text1(%1)").arg(i))) << i;
    }
    void shiftF10OpensTheContextMenuAtTheCaret()
    {
        QFETCH(int, box);
        open(QLocale(QLocale::English, QLocale::UnitedStates));
        QWidget* target = this->box(box);
        target->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(target, Qt::Key_End);  // the caret away from the box's middle
        const QPoint caret =
            target->mapToGlobal(target->inputMethodQuery(Qt::ImCursorRectangle).toRect().center());
        QVERIFY(!QApplication::activePopupWidget());
        QTest::keyClick(target, Qt::Key_F10, Qt::ShiftModifier);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // At the caret; where the screen's right edge is nearer than the menu is wide, the
        // menu ends at that edge, on the caret's line.
        const QRect screen = menu->screen()->availableGeometry();
        const QPoint wanted = caret.x() + menu->width() > screen.right() + 1
                                  ? QPoint(screen.right() + 1 - menu->width(), caret.y())
                                  : caret;
        QVERIFY2((menu->pos() - wanted).manhattanLength() <= 2,
                 qPrintable(QString("menu at %1,%2, caret at %3,%4")
                                .arg(menu->pos().x())
                                .arg(menu->pos().y())
                                .arg(caret.x())
                                .arg(caret.y())));
        // Its first item chosen, which a screen reader says as the menu opens.
        QTRY_VERIFY(menu->activeAction());
        QAction* first = nullptr;
        for (QAction* action : menu->actions())
            if (!first && !action->isSeparator() && action->isEnabled())
                first = action;
        QCOMPARE(menu->activeAction(), first);
        menu->close();
        QTest::keyClick(target, Qt::Key_F10);  // F10 alone opens nothing
        QVERIFY(!QApplication::activePopupWidget());
    }

    void text3IsRightAlignedAndItsCharactersFound_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("ar_EG") << "ar_EG" << true;
        QTest::newRow("ckb_IQ") << "ckb_IQ" << true;
        QTest::newRow("en_US") << "en_US" << false;
    }
    void text3IsRightAlignedAndItsCharactersFound()
    {
        QFETCH(QString, locale);
        QFETCH(bool, rightToLeft);
        open(QLocale(locale));
        FieldBox* text3 = m_form->Text3();
        const QString text = text3->text();
        QCOMPARE(text.isRightToLeft(), rightToLeft);

        // Drawn at the right edge of the text area, not the left.
        const QRect area = text3->textRect();
        const QImage image = text3->grab().toImage();
        const auto [inkLeft, inkRight] = inkColumns(image, area);
        // A few pixels stay free for the font's right bearing.
        QVERIFY2(inkRight >= area.right() - 6,
                 qPrintable(QString("ink ends at %1 of %2").arg(inkRight).arg(area.right())));
        QVERIFY2(inkLeft > area.left() + 10, qPrintable(QString("ink starts at %1").arg(inkLeft)));

        // Inside each character's rectangle, the line edit itself finds the caret positions
        // before and after that character, whichever way its run goes; together the
        // rectangles cover the ink.
        QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(text3)->textInterface();
        const QPoint origin = text3->mapToGlobal(QPoint(0, 0));
        int left = std::numeric_limits<int>::max();
        int right = std::numeric_limits<int>::min();
        for (int i = 0; i < text.size(); ++i) {
            const QRect rect = reader->characterRect(i).translated(-origin);
            QVERIFY2(area.contains(rect),
                     qPrintable(QString("character %1 at %2..%3").arg(i).arg(rect.left()).arg(rect.right())));
            if (rect.width() < 6)
                continue;  // too narrow to tell a pixel's rounding from a misplaced character
            const int y = rect.center().y();
            const std::set<int> found{text3->cursorPositionAt(QPoint(rect.left() + rect.width() / 4, y)),
                                      text3->cursorPositionAt(QPoint(rect.right() - rect.width() / 4, y))};
            QVERIFY2(found == (std::set<int>{i, i + 1}),
                     qPrintable(QString("character %1 at %2..%3 finds %4 and %5")
                                    .arg(i)
                                    .arg(rect.left())
                                    .arg(rect.right())
                                    .arg(*found.begin())
                                    .arg(*found.rbegin())));
            left = std::min(left, rect.left());
            right = std::max(right, rect.right());
        }
        // The rectangles are the characters' advances, a few pixels of bearing wider than the ink.
        QVERIFY2(
            left <= inkLeft + 1 && right >= inkRight - 1 && inkLeft - left <= 6 && right - inkRight <= 6,
            qPrintable(
                QString("characters %1..%2, ink %3..%4").arg(left).arg(right).arg(inkLeft).arg(inkRight)));
        QVERIFY(reader->characterRect(static_cast<int>(text.size())).isEmpty());
    }
};

QTEST_MAIN(ScreenReaderTest)
#include "screen_reader_test.moc"
