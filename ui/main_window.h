#pragma once

#include <array>
#include <memory>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include "decoder/beacon_decoder.h"
#include "form/box_limits.h"
#include "qtstart/announcer.h"
#include "ui/field_box.h"
#include "ui/input_box.h"
#include "ui/line_widget.h"
#include "ui/qt_regional_format.h"

namespace orvella::ui {

// The one window: the input box Text2, the field boxes Text1(0..19) with their name and unit
// labels, the time box Text3, two headings and the arrow. Every change of the text of Text2
// runs the beacon decoder once; nothing else has behaviour.
class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(std::unique_ptr<RegionalFormat> format = std::make_unique<QtRegionalFormat>(),
                   QWidget* parent = nullptr);
    ~Form1() override;

    [[nodiscard]] FieldBox* Text1(int index) const { return m_text1.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] InputBox* Text2() const { return m_text2; }
    [[nodiscard]] FieldBox* Text3() const { return m_text3; }
    [[nodiscard]] QLabel* Label1(int index) const { return m_label1.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] QLabel* Label2(int index) const { return m_label2.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] QLabel* Label3() const { return m_label3; }
    [[nodiscard]] QLabel* Label4() const { return m_label4; }
    [[nodiscard]] LineWidget* Line(int number) const
    {
        return m_lines.at(static_cast<std::size_t>(number - 1));
    }

    // How many times the decoder has run: once per change of Text2.
    [[nodiscard]] long decoderRuns() const { return m_decoderRuns; }

    // From the next decode on, a box whose value is out of `limits` shows it in its colours,
    // its tool tip and its accessible description.
    void useLimits(limits::LimitSet limits);
    // Why the limits are not in effect, in the tool tip of Text2; the caption stays.
    void tellLimitsProblem(const QString& problem);

    // The window's own commands, in every box's context menu after the box's own and on the
    // keyboard wherever the focus is: the boxes as "Label: value unit" lines (Ctrl+Shift+C),
    // the record of the line last decoded as orvella-decode's JSON (Ctrl+Shift+J), and the
    // lines decoded from pastes in this session, to put one into Text2 again (Ctrl+Shift+L,
    // the most recent first).
    [[nodiscard]] QAction* copyFieldsAction() const { return m_copyFields; }
    [[nodiscard]] QAction* copyJsonAction() const { return m_copyJson; }
    [[nodiscard]] QMenu* recentLinesMenu() const { return m_recentLines; }
    // At most this many recent lines are kept; an older one drops off.
    static constexpr int kRecentLines = 10;

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Display;

    void buildControls();
    void Text2_Change();
    // Tells a screen reader user how the paste just made was decoded, through the
    // description of Text2, which a screen reader speaks when it changes on the focused box
    // (Qt 6.4 has no announcement of its own). What the window shows stays as it is.
    void describePaste();
    // After a run: the boxes it set, against the limits of the satellite now shown.
    void showLimits(const BeaconValues& run);
    void buildCommands();
    void updateCommands();
    void copyFields();
    void copyJson();
    // The line just decoded from a paste, first in the recent lines.
    void rememberLine(const QString& line);
    void putBack(const QString& line);

    std::array<QLabel*, kSlotCount> m_label1{};
    std::array<QLabel*, kSlotCount> m_label2{};
    std::array<FieldBox*, kSlotCount> m_text1{};
    std::array<LineWidget*, 3> m_lines{};
    QLabel* m_label3 = nullptr;
    QLabel* m_label4 = nullptr;
    InputBox* m_text2 = nullptr;
    FieldBox* m_text3 = nullptr;
    qtstart::Announcer* m_announcer = nullptr;
    QAction* m_copyFields = nullptr;
    QAction* m_copyJson = nullptr;
    QMenu* m_recentLines = nullptr;
    QString m_lastLine;  // the line last decoded, for its record
    struct RecentLine {
        QString line;
        QString shown;  // the satellite and the time it showed
    };
    QList<RecentLine> m_recent;

    std::unique_ptr<RegionalFormat> m_format;
    std::unique_ptr<Display> m_display;
    std::unique_ptr<BeaconDecoder> m_decoder;
    long m_decoderRuns = 0;
    std::optional<limits::LimitSet> m_limits;
    std::array<limits::State, kSlotCount> m_limitStates{};  // what each box shows
};

// The bold font, with Liberation Sans standing in where "MS Sans Serif" is missing, and DejaVu
// Sans for the characters that Liberation Sans lacks.
[[nodiscard]] QFont boldFont();
// The font of all other controls: Liberation Sans, and DejaVu Sans for what it lacks.
[[nodiscard]] QFont regularFont();

}  // namespace orvella::ui
