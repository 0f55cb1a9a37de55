#include "chart/chart_file.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSvgGenerator>

#include "chart/telemetry_chart.h"
#include "text/write_all.h"

namespace orvella::chart {
namespace {

struct Ending {
    QLatin1StringView ending;
    const char* format;
};
constexpr std::array<Ending, 4> kEndings{{
    {QLatin1StringView(".png"), "png"},
    {QLatin1StringView(".svg"), "svg"},
    {QLatin1StringView(".jpg"), "jpeg"},
    {QLatin1StringView(".jpeg"), "jpeg"},
}};

bool available(const char* format)
{
    static const QList<QByteArray> written = QImageWriter::supportedImageFormats();
    return qstrcmp(format, "svg") == 0 || written.contains(QByteArray(format));
}

// The chart's SVG text; empty where the painter could not begin or end.
QByteArray svgOf(TelemetryChart& chart)
{
    (void)chart.picture();  // laid out, and the two plot areas aligned
    QBuffer text;
    text.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&text);
    svg.setSize(chart.size());
    svg.setViewBox(chart.rect());
    svg.setTitle(chart.windowTitle());
    QPainter painter;
    if (!painter.begin(&svg))
        return {};
    chart.render(&painter);
    return painter.end() ? text.data() : QByteArray();
}

QByteArray imageOf(TelemetryChart& chart, const QByteArray& format)
{
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    QImageWriter writer(&bytes, format);
    return writer.write(chart.picture()) ? bytes.data() : QByteArray();
}

std::string failure(std::string_view step)
{
    return std::string(step) + ": " + std::strerror(errno);
}

// The target a name stands for: where the name is a symbolic link, the file it points to, so
// that the link stays.
std::string resolved(const std::string& file)
{
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return file;
    char* target = ::realpath(file.c_str(), nullptr);
    if (!target)
        return file;  // a dangling link is replaced
    std::string path = target;
    std::free(target);
    return path;
}

// QSaveFile does the same, but it loses the failure of its last buffered write (a cut file
// then replaces the old one) and gives no reason for most failures.
std::string replaceFile(const std::string& file, std::string_view bytes)
{
    const std::string target = resolved(file);
    std::string temporary = target + ".XXXXXX";  // beside it: the rename stays on one file system
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failure("cannot create a file beside it");
    const auto abandon = [&](std::string_view step) {
        const std::string reason = failure(step);
        ::close(fd);
        ::unlink(temporary.c_str());
        return reason;
    };
    // The mode a new file gets, or the one of the file it replaces.
    struct stat old {};
    mode_t mode = 0;
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        return abandon("cannot set its mode");
    if (const int error = text::writeAll(fd, bytes)) {
        errno = error;
        return abandon("write error");
    }
    if (::fsync(fd) != 0)
        return abandon("write error");
    if (::close(fd) != 0) {
        const std::string reason = failure("write error");
        ::unlink(temporary.c_str());
        return reason;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const std::string reason = failure("cannot replace it");
        ::unlink(temporary.c_str());
        return reason;
    }
    return {};
}

}  // namespace

std::optional<ChartFormat> chartFormatOf(const QString& file)
{
    // A name that is only the ending (".png") is a hidden file without one.
    const QString name = QFileInfo(file).fileName();
    for (const Ending& row : kEndings)
        if (name.endsWith(row.ending, Qt::CaseInsensitive) && name.size() > row.ending.size() &&
            available(row.format))
            return ChartFormat{row.format};
    return std::nullopt;
}

QString chartFormatEndings()
{
    QStringList endings;
    for (const Ending& row : kEndings)
        if (available(row.format))
            endings.append(row.ending);
    const QString last = endings.takeLast();
    return endings.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

std::string writeChartFile(TelemetryChart& chart, const std::string& file, const ChartFormat& format)
{
    // Encoded in memory first: the encoders (libpng's above all) report a failed write badly,
    // and the whole picture is in memory anyway.
    const QByteArray bytes = format.name == "svg" ? svgOf(chart) : imageOf(chart, format.name);
    if (bytes.isEmpty())
        return "the chart could not be encoded as " + format.name.toStdString();
    return replaceFile(file, {bytes.constData(), static_cast<std::size_t>(bytes.size())});
}

}  // namespace orvella::chart
