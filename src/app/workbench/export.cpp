/*
 * Renders the result table or the chart into memory, then passes the finished bytes to one shared
 * writer. Nothing touches the destination while rendering, so a drawing or encoding failure leaves
 * it as it was. The writer checks the path against the inputs, replaces the file, and turns a
 * thrown Error into a false return with a message for the status line.
 */
#include "app/workbench/export.h"

#include <QBuffer>
#include <QPainter>
#include <QPixmap>
#include <QSvgGenerator>
#include <QWidget>
#include <sstream>
#include <string>

#include "core/error.h"
#include "core/files.h"

namespace bb {
namespace {

// Writes bytes as the whole of path unless path is one of inputs or no regular file.
bool WriteExport(const QString& path, const QStringList& inputs, const void* bytes, std::int64_t size, QString& error) {
    std::vector<std::string> sources;
    for (const QString& input : inputs) sources.push_back(input.toStdString());
    try {
        // Must come before the replacement: it throws, and so skips the next call, when the path
        // is one of the run's own inputs.
        RefuseUnsafeOutput(path.toStdString(), sources);
        ReplaceFileContents(path.toStdString(), bytes, size);
        return true;
    } catch (const Error& e) {
        // One status line: the message, then the detail the command line shows on the next.
        std::string text = MessageText(e.what());
        if (const std::string detail = ErrorDetail(e); !detail.empty()) text.append(" ").append(MessageText(detail));
        error = QString::fromStdString(text);
        return false;
    }
}

}  // namespace

bool ExportRows(const std::vector<CompareRow>& rows, CompareFormat format, const MachineInfo& machine,
                const QString& path, const QStringList& inputs, QString& error, const RunSettings* settings) {
    std::ostringstream text;
    WriteCompareRows(rows, format, text, &machine, settings);
    const std::string bytes = text.str();
    return WriteExport(path, inputs, bytes.data(), static_cast<std::int64_t>(bytes.size()), error);
}

bool ExportPicture(QWidget& widget, const QString& path, const QStringList& inputs, QString& error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The case of the ending does not matter: chart.SVG gives SVG, while chart.svg.bak or a name
    // with no ending falls through to PNG.
    if (path.toLower().endsWith(QLatin1String(".svg"))) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(widget.size());
        svg.setViewBox(QRect(QPoint(0, 0), widget.size()));
        svg.setTitle(widget.windowTitle());
        QPainter painter;
        if (!painter.begin(&svg)) {
            error = QStringLiteral("cannot draw the chart for %1").arg(path);
            return false;
        }
        widget.render(&painter);
        // The generator completes the document when painting ends, so this has to happen before
        // bytes is handed to WriteExport below.
        painter.end();
    } else if (!widget.grab().save(&buffer, "PNG")) {
        error = QStringLiteral("cannot encode %1 as PNG").arg(path);
        return false;
    }
    return WriteExport(path, inputs, bytes.constData(), bytes.size(), error);
}

}  // namespace bb
