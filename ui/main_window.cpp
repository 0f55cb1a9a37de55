#include "ui/main_window.h"

#include <algorithm>
#include <exception>

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QKeySequence>
#include <QPalette>
#include <QStringView>
#include <QTextCursor>
#include <QTextDocument>

#include "form/copy_fields.h"
#include "form/paste_cue.h"
#include "ui/context_menu.h"
#include "ui/control_table.h"
#include "ui/form1_accessible.h"
#include "ui/motif_hints.h"

namespace orvella::ui {
namespace {

// What a screen reader calls the two boxes that have no name label.
constexpr char kText2Name[] = "Beacon line";

QString toQString(std::u16string_view text)
{
    return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

// A view of the QString's characters, valid while it lives unchanged.
std::u16string_view toView(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// A tool tip that shows `text` as it stands: Qt shows a text that looks like markup (a file
// named "<b>.toml") as markup, so that one is escaped; any other stays plain.
QString plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// The window's colours in every group, whatever the desktop's palette: the light grey with the
// frame shades that styles derive from it, and black text on it and in the white boxes. Only
// the selection's pair of colours is the desktop's.
QPalette form1Palette()
{
    QPalette palette(toQColor(kBackground), toQColor(kBackground));
    const QPalette desktop = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, toQColor(kTextColour));
        palette.setColor(group, QPalette::Base, toQColor(kBoxColour));
        palette.setColor(group, QPalette::AlternateBase, toQColor(kBoxColour));
        for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
            palette.setColor(group, role, desktop.color(group, role));
    }
    return palette;
}

QLabel* makeLabel(QWidget* parent, TwipsRect rect, std::u16string_view caption)
{
    auto* label = new QLabel(toQString(caption), parent);
    label->setGeometry(toPixels(rect));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAutoFillBackground(true);  // opaque, in the window's colour
    return label;
}

FieldBox* makeBox(QWidget* parent, TwipsRect rect)
{
    auto* box = new FieldBox(parent);
    box->setGeometry(toPixels(rect));
    return box;
}

// The table's style of a control: its font, alignment and text colour; what it leaves unsaid
// stays as the widget has it.
void applyStyle(QWidget* widget, const TextStyle& style, const QFont& bold)
{
    if (style.bold)
        widget->setFont(bold);
    if (style.rightAligned)
        if (auto* box = qobject_cast<FieldBox*>(widget))
            box->setAlignment(Qt::AlignRight | Qt::AlignAbsolute |
                              Qt::AlignVCenter);  // right-to-left text too
    if (style.color) {
        QPalette palette = widget->palette();
        palette.setColor(qobject_cast<QLabel*>(widget) ? QPalette::WindowText : QPalette::Text,
                         toQColor(*style.color));
        widget->setPalette(palette);
    }
}

}  // namespace

QFont boldFont()
{
    QFont font;
    font.setFamilies(
        {toQString(kBoldFont.face), QString::fromLatin1(kRegularFace), QString::fromLatin1(kFallbackFace)});
    font.setPointSizeF(kBoldFont.pointSize);
    font.setWeight(static_cast<QFont::Weight>(kBoldFont.weight));
    return font;
}

QFont regularFont()
{
    QFont font;
    font.setFamilies({QString::fromLatin1(kRegularFace), QString::fromLatin1(kFallbackFace)});
    font.setPointSizeF(kRegularPointSize);
    return font;
}

// The decoder's four operations on the real boxes.
class Form1::Display final : public BeaconDisplay {
public:
    explicit Display(Form1& form) : m_form(form) {}

    std::u16string_view text2() override
    {
        // A text whose length rules out a frame reaches the decoder as the empty text, which
        // it rejects the same way: copying megabytes of a huge paste on every keystroke only
        // to learn their length would cost each keystroke tens of milliseconds.
        if (m_form.m_text2->beaconLength() != static_cast<qsizetype>(kFrameLength))
            return {};
        m_input = m_form.m_text2->beaconText();
        return toView(m_input);
    }
    void setText1(int index, std::u16string_view text) override
    {
        m_form.Text1(index)->setText(toQString(text));
    }
    std::u16string_view text1(int index) override
    {
        QString& read = m_read.at(static_cast<std::size_t>(index));
        read = m_form.Text1(index)->text();
        return toView(read);
    }
    void setText3(std::u16string_view text) override { m_form.m_text3->setText(toQString(text)); }

private:
    Form1& m_form;
    QString m_input;                         // what text2() last gave out
    std::array<QString, kSlotCount> m_read;  // what text1() last gave out, box by box
};

Form1::Form1(std::unique_ptr<RegionalFormat> format, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_format(std::move(format)), m_display(std::make_unique<Display>(*this)),
      m_decoder(std::make_unique<BeaconDecoder>(*m_display, *m_format))
{
    installForm1Accessibility();  // before anything that would tell assistive technology of the window
    setWindowTitle(toQString(kCaption));
    setFixedSize(toPixels(kClientWidth), toPixels(kClientHeight));
    setPalette(form1Palette());
    setAutoFillBackground(true);
    setFont(regularFont());

    buildControls();
    connect(m_text2, &QPlainTextEdit::textChanged, this, &Form1::Text2_Change);
    connect(m_text2, &InputBox::pasted, this, &Form1::describePaste);
    buildCommands();
    m_text1[0]->setFocus();  // tab index 0, not the input box
}

Form1::~Form1() = default;

void Form1::buildControls()
{
    const QFont bold = boldFont();

    // Created from the bottom of the stacking order up: later siblings lie on top.
    for (const ControlId id : bottomToTop()) {
        const auto i = static_cast<std::size_t>(id.index);
        QWidget* created = nullptr;
        switch (id.kind) {
        case Kind::Label1:
            created = m_label1[i] = makeLabel(this, nameRect(kFieldRows[i]), kFields[i].label);
            break;
        case Kind::Label2:
            created = m_label2[i] = makeLabel(this, unitRect(kFieldRows[i]), kFields[i].unit);
            break;
        case Kind::Label3:
            created = m_label3 = makeLabel(this, kLabel3.rect, kLabel3.caption);
            break;
        case Kind::Label4:
            created = m_label4 = makeLabel(this, kLabel4.rect, kLabel4.caption);
            break;
        case Kind::Line:  // numbered from 1
            m_lines[i - 1] = new LineWidget(toPixels(kLines[i - 1].from), toPixels(kLines[i - 1].to), this);
            break;
        case Kind::Text1:
            created = m_text1[i] = makeBox(this, boxRect(kFieldRows[i]));
            break;
        case Kind::Text2:
            created = m_text2 = new InputBox(this);
            m_text2->setGeometry(toPixels(kText2.rect));
            break;
        case Kind::Text3:
            created = m_text3 = makeBox(this, kText3.rect);
            break;
        }
        if (created)
            applyStyle(created, styleOf(id), bold);
    }

    // Each field box is named by its name label, its blanks tidied ("Battery  Temp" has two),
    // and described by its unit as a word; the captions on screen stay as they are.
    for (std::size_t i = 0; i < kFieldRows.size(); ++i) {
        m_label1[i]->setBuddy(m_text1[i]);
        m_text1[i]->setAccessibleName(toQString(kFields[i].label).simplified());
        m_text1[i]->setAccessibleDescription(toQString(kFields[i].unitWord));
    }
    m_text2->setAccessibleName(QString::fromLatin1(kText2Name));
    m_announcer = new Announcer(this);
    m_text3->setAccessibleName(toQString(form::kText3Name));

    // The focus follows the tab indices; only the text boxes take it.
    QWidget* previous = nullptr;
    for (const ControlId id : focusCycle()) {
        QWidget* box = id.kind == Kind::Text2   ? static_cast<QWidget*>(m_text2)
                       : id.kind == Kind::Text3 ? m_text3
                                                : Text1(id.index);
        if (previous)
            setTabOrder(previous, box);
        previous = box;
    }
}

void Form1::buildCommands()
{
    // Shortcuts that no standard key of Qt's takes: Ctrl+C copies a box's selection, and
    // Ctrl+Shift+Z is redo in some desktops' bindings, but Ctrl+Shift+C, J and L are free.
    m_copyFields = new QAction(tr("Copy all fields"), this);
    m_copyFields->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    connect(m_copyFields, &QAction::triggered, this, &Form1::copyFields);
    m_copyJson = new QAction(tr("Copy all fields as JSON"), this);
    m_copyJson->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J));
    connect(m_copyJson, &QAction::triggered, this, &Form1::copyJson);
    m_recentLines = new QMenu(tr("Recent lines"), this);
    m_recentLines->setFont(font());
    m_recentLines->setToolTipsVisible(true);
    QAction* recent = m_recentLines->menuAction();
    recent->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    // From the keyboard, the list opens at the caret of the box with the focus.
    connect(recent, &QAction::triggered, this, [this] {
        if (m_recent.isEmpty())
            return;
        QWidget* box = QApplication::focusWidget() ? QApplication::focusWidget() : m_text2;
        const QRect caret = box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        m_recentLines->popup(box->mapToGlobal(caret.isValid() ? caret.center() : QPoint(0, box->height())));
        chooseFirstItemOnceShown(m_recentLines);
    });
    for (QAction* action : {m_copyFields, m_copyJson, recent}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    updateCommands();
}

void Form1::updateCommands()
{
    bool shown = !m_text3->text().isEmpty();
    for (const FieldBox* box : m_text1)
        shown = shown || !box->text().isEmpty();
    m_copyFields->setEnabled(shown);
    m_copyJson->setEnabled(!m_lastLine.isEmpty());
    m_recentLines->menuAction()->setEnabled(!m_recent.isEmpty());
}

void Form1::copyFields()
{
    std::array<QString, kSlotCount> texts;
    std::array<QString, kSlotCount> reasons;
    form::ShownFields shown;
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        texts[i] = m_text1[i]->text();
        reasons[i] = m_text1[i]->toolTip();
        shown.texts[i] = toView(texts[i]);
        shown.reasons[i] = toView(reasons[i]);
    }
    const QString time = m_text3->text();
    shown.time = toView(time);
    QApplication::clipboard()->setText(QString::fromStdU16String(form::fieldsText(shown)));
}

void Form1::copyJson()
{
    const std::string json = form::recordJson(toView(m_lastLine), m_limits ? &*m_limits : nullptr);
    if (!json.empty())
        QApplication::clipboard()->setText(QString::fromStdString(json));
}

void Form1::rememberLine(const QString& line)
{
    m_recent.removeIf([&line](const RecentLine& recent) { return recent.line == line; });
    m_recent.prepend({line, (m_text1[0]->text() + "  " + m_text3->text()).trimmed()});
    while (m_recent.size() > kRecentLines)
        m_recent.removeLast();
    // Each line by the satellite and the time it showed, numbered for the keyboard; the line
    // itself in the tool tip.
    m_recentLines->clear();
    for (int i = 0; i < m_recent.size(); ++i) {
        const RecentLine& recent = m_recent[i];
        QString shown = recent.shown;
        QAction* item =
            m_recentLines->addAction(QString("&%1 %2").arg((i + 1) % 10).arg(shown.replace("&", "&&")));
        item->setToolTip(recent.line);
        connect(item, &QAction::triggered, this, [this, line = recent.line] { putBack(line); });
    }
}

void Form1::putBack(const QString& line)
{
    // As a paste would: one change of the text, undoable, and its cue.
    QTextCursor cursor(m_text2->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(line);
    describePaste();
}

void Form1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    dropResizeFromMotifHints(this);  // the native window exists now and is not yet mapped
}

void Form1::describePaste()
{
    // A screen reader says a description only when it differs from the one it knows, so
    // each cue names what tells this paste apart: the time, the length, the field.
    const BeaconValues& run = m_decoder->values();
    const QString time = m_text3->text();
    const QString cue = QString::fromStdU16String(
        form::pasteCue(run, toView(time), static_cast<std::size_t>(m_text2->beaconLength()),
                       m_limits ? &m_limitStates : nullptr));
    m_text2->setAccessibleDescription(cue);
    m_announcer->announce(cue);
    if (run.outcome != Outcome::NotAFrame) {
        rememberLine(m_text2->beaconText());
        updateCommands();
    }
}

void Form1::Text2_Change()
{
    ++m_decoderRuns;
    m_decoder->run();
    if (m_decoder->values().outcome != Outcome::NotAFrame) {
        m_lastLine = m_text2->beaconText();
        updateCommands();
    }
    if (!m_limits)
        return;
    try {
        showLimits(m_decoder->values());
    } catch (const std::exception&) {
        // Out of memory for a tool tip's text: the boxes keep the states they showed.
    }
}

void Form1::useLimits(limits::LimitSet limits)
{
    m_limits = std::move(limits);
}

void Form1::tellLimitsProblem(const QString& problem)
{
    // A screen reader is given the plain text, not the tool tip's: Qt would give it the markup.
    m_text2->setAccessibleDescription(problem);
    m_text2->setToolTip(plainToolTip(problem));
}

void Form1::showLimits(const BeaconValues& run)
{
    if (run.fieldsSet == 0)
        return;  // nothing new is shown
    const QString satellite = m_text1[0]->text();
    const limits::Table& table = m_limits->forSatellite(toView(satellite));
    const limits::Values values = limits::valuesOf(run, *m_display);
    for (std::size_t i = 0; i < run.fieldsSet; ++i) {
        FieldBox* box = m_text1[i];
        const BoxLimit limit = checkBox(table, values, static_cast<int>(i));
        m_limitStates[i] = limit.state;
        box->showLimitSign(limitSign(limit.state));
        const QString toolTip = QString::fromStdU16String(limit.toolTip);
        if (toolTip != box->toolTip())
            box->setToolTip(toolTip);
        const QString description =
            limit.inLimits() ? toQString(kFields[i].unitWord) : QString::fromStdU16String(limit.description);
        if (description != box->accessibleDescription())  // a screen reader is told of each change
            box->setAccessibleDescription(description);
    }
}

}  // namespace orvella::ui
