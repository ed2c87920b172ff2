// What the workbench's tests share: a file written for a run, the options of a short run, a
// controller wired to a model as the window wires them, and a row as a measurement gives it.
#pragma once

#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <string>

#include "app/workbench/codec_items.h"
#include "app/workbench/results_model.h"
#include "app/workbench/run_controller.h"
#include "bench/statistics.h"

namespace workbenchtest {

// A file of n bytes that compresses: text with some variety.
inline QString WriteFile(const QTemporaryDir& dir, const QString& name, int n) {
    QByteArray bytes;
    for (int i = 0; bytes.size() < n; ++i) bytes += QByteArray::number(i % 97) + (i % 5 ? " abc " : "\n");
    bytes.truncate(n);
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != n) qFatal("cannot write %s", qPrintable(path));
    return path;
}

inline bb::MeasureOptions Options(const QStringList& files, double seconds) {
    bb::MeasureOptions options;
    options.codecs = bb::ChoicesFor({"SynLZ", "memcpy"});
    for (const QString& f : files) options.files.push_back(f.toStdString());
    options.minSeconds = seconds;
    return options;
}

// Wires a controller to a model as the window does.
inline void Connect(bb::RunController& controller, bb::ResultsModel& model) {
    QObject::connect(&controller, &bb::RunController::rowDone, &model, &bb::ResultsModel::AddRow);
    QObject::connect(&controller, &bb::RunController::fileFailed, &model, &bb::ResultsModel::AddUnreadFile);
    QObject::connect(&controller, &bb::RunController::finished, &model, [&] { model.SetFinalRows(controller.Rows()); });
}

inline bb::CompareRow Row(const char* codec, std::int64_t compressed, double compressMBps, double decompressMBps) {
    bb::CompareRow row;
    // Not `= "f"`: g++ 12 at -O3 misreads that replace as an overlapping copy (-Wrestrict).
    row.file = std::string(1, 'f');
    row.codec = codec;
    row.sourceBytes = 1000000;
    row.compressedBytes = compressed;
    row.ratio = static_cast<double>(compressed) / 1e6;
    // As measured: the seconds of the headline (the median) and of the fastest iterations, alike
    // here, the speeds derived from them.
    row.compress = bb::Timing{};
    row.compress->fastest = row.compress->median = 1.0 / compressMBps;
    row.decompress = bb::Timing{};
    row.decompress->fastest = row.decompress->median = 1.0 / decompressMBps;
    row.compressMBps = bb::MegabytesPerSecond(row.sourceBytes, row.compress->fastest);
    row.decompressMBps = bb::MegabytesPerSecond(row.sourceBytes, row.decompress->fastest);
    row.verified = true;
    return row;
}

}  // namespace workbenchtest
