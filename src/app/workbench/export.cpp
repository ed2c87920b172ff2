#include "app/workbench/export.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QWidget>
#include <sstream>
#include <sys/stat.h>

namespace bb {
namespace {

// Writes bytes to path through a temporary file in its folder, renamed over path at the end.
bool WriteReplacing(const QString& path, const QByteArray& bytes, QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace

QString ExportRefusal(const QString& path, const QStringList& inputs) {
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0) return {};  // a new file
    if (!S_ISREG(target.st_mode)) return QStringLiteral("will not write %1: it is not a regular file").arg(path);
    for (const QString& input : inputs) {
        struct stat source {};
        if (::stat(QFile::encodeName(input).constData(), &source) == 0 && source.st_dev == target.st_dev &&
            source.st_ino == target.st_ino)
            return QStringLiteral("will not write %1: it is the input file %2").arg(path, input);
    }
    return {};
}

bool ExportRows(const std::vector<CompareRow>& rows, CompareFormat format, const MachineInfo& machine,
                const QString& path, QString& error, const RunSettings* settings) {
    std::ostringstream text;
    WriteCompareRows(rows, format, text, &machine, settings);
    const std::string bytes = text.str();
    return WriteReplacing(path, QByteArray(bytes.data(), qsizetype(bytes.size())), error);
}

bool ExportPicture(QWidget& widget, const QString& path, QString& error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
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
        painter.end();
    } else if (!widget.grab().save(&buffer, "PNG")) {
        error = QStringLiteral("cannot encode %1 as PNG").arg(path);
        return false;
    }
    return WriteReplacing(path, bytes, error);
}

}  // namespace bb
