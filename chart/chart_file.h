#pragma once

#include <optional>
#include <string>

#include <QByteArray>
#include <QString>

namespace orvella::chart {

class TelemetryChart;

// The picture formats a chart file can have, chosen by the file name's ending: PNG and SVG
// always, JPEG where Qt's image writer has it (its plugin is optional).
struct ChartFormat {
    QByteArray name;  // Qt's name of the format; "svg" is drawn by QSvgGenerator
};

// The format of the ending (".png", ".SVG", ".jpg", ...), any case; nullopt for any other
// ending, or none.
[[nodiscard]] std::optional<ChartFormat> chartFormatOf(const QString& file);
// The endings chartFormatOf takes here, for a usage message: ".png, .svg, .jpg or .jpeg".
[[nodiscard]] QString chartFormatEndings();

// Writes the chart into a new file beside `file` and renames it over `file` only once every
// byte, the sync and the close succeeded, so that a failed write leaves an earlier file as it
// was and no new file behind. Returns an empty string on success, else the reason.
[[nodiscard]] std::string writeChartFile(TelemetryChart& chart, const std::string& file,
                                         const ChartFormat& format);

}  // namespace orvella::chart
