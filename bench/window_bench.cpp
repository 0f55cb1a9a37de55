// Decoder runs through the real window on Qt's offscreen platform: a pasted frame with its
// 21 box updates, without limits and with them (the updates alone, no paint), and until the
// boxes are painted; and a keystroke that leaves no frame (the whole key, and the run it sets
// off), also with ten million characters in the input box, as lines and as one line.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include <QApplication>
#include <QTest>

#include "form/start_limits.h"
#include "tests/support/sample_frames.h"
#include "ui/main_window.h"

namespace {

QString q(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

void PastedFullFrame(benchmark::State& state, bool withLimits)
{
    orvella::ui::Form1 form;
    if (withLimits) {
        // The test's sample limits: seven boxes out of limits in the first frame; in the
        // second, ORVE2's, the battery's back in limits, so that boxes change colour too.
        orvella::form::StartLimits limits =
            orvella::form::startLimits(std::filesystem::path(ORVELLA_LIMITS_SAMPLE));
        if (!limits.limits) {
            state.SkipWithError(limits.problem.c_str());
            return;
        }
        form.useLimits(std::move(*limits.limits));
    }
    form.show();
    // Two frames in turn, so that every run changes every box.
    const QString frames[] = {q(orvella::samples::fullFrame()),
                              q(orvella::samples::makeFrame({.satellite = u"2", .battery = u"254"}))};
    std::size_t next = 0;
    for (auto _ : state) {
        form.Text2()->setPlainText(frames[next]);  // one change, as a paste into the whole box
        next ^= 1;
    }
    state.counters["runs"] = static_cast<double>(form.decoderRuns());
}

// The same paste until the window has painted the changed boxes, as a user sees it: the
// paint events the box updates posted are run before the next paste.
void PastedFullFramePainted(benchmark::State& state)
{
    orvella::ui::Form1 form;
    form.show();
    QApplication::processEvents();  // the first paint of the whole window
    const QString frames[] = {q(orvella::samples::fullFrame()),
                              q(orvella::samples::makeFrame({.satellite = u"2", .battery = u"254"}))};
    std::size_t next = 0;
    for (auto _ : state) {
        form.Text2()->setPlainText(frames[next]);
        QApplication::processEvents();  // the posted updates: the boxes are painted
        next ^= 1;
    }
    state.counters["runs"] = static_cast<double>(form.decoderRuns());
}

void KeystrokeOnNonFrame(benchmark::State& state)
{
    orvella::ui::Form1 form;
    form.show();
    form.Text2()->setFocus();
    QTest::keyClicks(form.Text2(), q(orvella::samples::fullFrame().substr(0, 60)));
    bool typed = false;
    for (auto _ : state) {
        // A typed character, then its deletion: each a change and a decoder run.
        QTest::keyClick(form.Text2(), typed ? Qt::Key_Backspace : Qt::Key_7);
        typed = !typed;
    }
}

// The decoder run that a keystroke sets off, without Qt's handling of the key itself.
void RunAfterKeystrokeOnNonFrame(benchmark::State& state)
{
    orvella::ui::Form1 form;
    form.show();
    form.Text2()->setPlainText(q(orvella::samples::fullFrame().substr(0, 60)));
    for (auto _ : state)
        emit form.Text2()->textChanged();  // the Change notification, as the key's edit raises it
    state.counters["runs"] = static_cast<double>(form.decoderRuns());
}

// Ten million characters: beacon lines one after another, or one line without a break.
QString hugeText(bool lines)
{
    const QString line = q(orvella::samples::fullFrame()) + (lines ? QStringLiteral("\n") : QString());
    constexpr qsizetype kLength = 10'000'000;
    QString text;
    text.reserve(kLength + line.size());
    while (text.size() < kLength)
        text += line;
    text.truncate(kLength);
    return text;
}

// The windows with a huge text, made once each: pasting ten million characters as one line
// alone takes Qt seconds.
std::map<bool, std::unique_ptr<orvella::ui::Form1>> hugeForms;

orvella::ui::Form1& hugeForm(bool lines)
{
    std::unique_ptr<orvella::ui::Form1>& form = hugeForms[lines];
    if (!form) {
        form = std::make_unique<orvella::ui::Form1>();
        form->show();
        form->Text2()->setPlainText(hugeText(lines));
        form->Text2()->setFocus();
        form->Text2()->moveCursor(QTextCursor::End);
    }
    return *form;
}

void HugeTextBenchmark(benchmark::State& state, bool lines, bool wholeKeystroke)
{
    orvella::ui::Form1& form = hugeForm(lines);
    bool typed = false;
    for (auto _ : state) {
        if (wholeKeystroke) {
            QTest::keyClick(form.Text2(), typed ? Qt::Key_Backspace : Qt::Key_7);
            typed = !typed;
        } else {
            emit form.Text2()->textChanged();
        }
    }
    if (typed)
        QTest::keyClick(form.Text2(), Qt::Key_Backspace);  // the text as it was, for the next run
}

BENCHMARK_CAPTURE(PastedFullFrame, WithoutLimits, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PastedFullFrame, WithLimits, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(PastedFullFramePainted)->Unit(benchmark::kMicrosecond);
BENCHMARK(KeystrokeOnNonFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(RunAfterKeystrokeOnNonFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(HugeTextBenchmark, RunAfterKeystroke / TenMillionAsLines, true, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(HugeTextBenchmark, RunAfterKeystroke / TenMillionAsOneLine, false, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(HugeTextBenchmark, Keystroke / TenMillionAsLines, true, true)
    ->Unit(benchmark::kMillisecond);
// Qt lays out the whole line again on every change of it: seconds a keystroke.
BENCHMARK_CAPTURE(HugeTextBenchmark, Keystroke / TenMillionAsOneLine, false, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    hugeForms.clear();
    return 0;
}
