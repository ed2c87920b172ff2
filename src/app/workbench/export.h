// Writing the workbench's results where the user chose: the table in compare's formats, the chart
// as a picture. Every export goes to a temporary file in the target folder and is renamed into
// place, so a failure leaves the old file (or none) and never a half-written one.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "bench/machine.h"
#include "bench/measure.h"
#include "report/formats.h"

class QWidget;

namespace bb {

// Why path must not be written, or empty when it may: it exists and is not a regular file (a
// folder, a pipe, a device), or it is one of inputs (the same file by device and inode, so a hard
// or symbolic link to an input counts).
QString ExportRefusal(const QString& path, const QStringList& inputs);
// Writes rows to path with compare's writer, machine being what they were measured on (and
// settings how, when known); on failure returns false and sets error.
bool ExportRows(const std::vector<CompareRow>& rows, CompareFormat format, const MachineInfo& machine,
                const QString& path, QString& error, const RunSettings* settings = nullptr);
// Saves widget as PNG, or as SVG when path ends in .svg.
bool ExportPicture(QWidget& widget, const QString& path, QString& error);

}  // namespace bb
