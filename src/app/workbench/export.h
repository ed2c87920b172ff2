// Writing the workbench's results where the user chose: the table in compare's formats, the chart
// as a picture.
#pragma once

#include <QString>
#include <vector>

#include "bench/measure.h"
#include "report/formats.h"

class QWidget;

namespace bb {

// The format a file name asks for by its suffix (.csv, .json, .md or .markdown, else the table).
CompareFormat FormatForPath(const QString& path);
// Writes rows to path with compare's writer; on failure returns false and sets error.
bool ExportRows(const std::vector<CompareRow>& rows, CompareFormat format, const QString& path, QString& error);
// Saves widget as PNG, or as SVG when path ends in .svg.
bool ExportPicture(QWidget& widget, const QString& path, QString& error);

}  // namespace bb
