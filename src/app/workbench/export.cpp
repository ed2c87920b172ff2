#include "app/workbench/export.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QWidget>
#include <sstream>

#include "bench/machine.h"

namespace bb {

CompareFormat FormatForPath(const QString& path) {
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".csv"))) return CompareFormat::Csv;
    if (lower.endsWith(QLatin1String(".json"))) return CompareFormat::Json;
    if (lower.endsWith(QLatin1String(".md")) || lower.endsWith(QLatin1String(".markdown")))
        return CompareFormat::Markdown;
    return CompareFormat::Table;
}

bool ExportRows(const std::vector<CompareRow>& rows, CompareFormat format, const QString& path, QString& error) {
    std::ostringstream text;
    const MachineInfo machine = DescribeMachine();
    WriteCompareRows(rows, format, text, &machine);
    // Written under a temporary name and renamed, so a failure leaves no half file.
    QSaveFile file(path);
    const std::string bytes = text.str();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) ||
        !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool ExportPicture(QWidget& widget, const QString& path, QString& error) {
    if (path.toLower().endsWith(QLatin1String(".svg"))) {
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(widget.size());
        svg.setViewBox(QRect(QPoint(0, 0), widget.size()));
        svg.setTitle(widget.windowTitle());
        QPainter painter;
        if (!painter.begin(&svg)) {
            error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
        widget.render(&painter);
        painter.end();
        if (!QFile::exists(path)) {
            error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
        return true;
    }
    if (!widget.grab().save(path, "PNG")) {
        error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

}  // namespace bb
