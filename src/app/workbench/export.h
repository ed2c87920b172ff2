// Writing the workbench's results where the user chose: the table in compare's formats, the chart
// as a picture. Every export is written as compare writes its outputs (ReplaceFileContents), so a
// failure leaves the old file (or none) and never a half-written one.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "bench/machine.h"
#include "bench/measure.h"
#include "report/formats.h"

class QWidget;

namespace bb {

// Writes rows to path with compare's writer, machine being what they were measured on (and
// settings how, when known). Refused before anything is written as compare refuses an output
// (RefuseUnsafeOutput): one of inputs, or no regular file. On failure returns false and sets
// error to compare's message, its detail after it.
bool ExportRows(const std::vector<CompareRow>& rows, CompareFormat format, const MachineInfo& machine,
                const QString& path, const QStringList& inputs, QString& error, const RunSettings* settings = nullptr);
// Saves widget as PNG, or as SVG when path ends in .svg; refused and failing as ExportRows.
bool ExportPicture(QWidget& widget, const QString& path, const QStringList& inputs, QString& error);

}  // namespace bb
