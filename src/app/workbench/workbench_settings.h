// The workbench's choices, remembered between sessions in QSettings.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include "bench/results.h"

namespace bb {

// What the Records control offers; blocks take the block size.
enum class RecordsChoice { WholeFile, Blocks, Lines, Files };

// The Choose panel's values: the objective (Objective as a number), the constraints (0: none) and
// the cost objective's prices.
struct ChooseSettings {
    int objective = 0;
    double minCompressMBps = 0;
    double minDecompressMBps = 0;
    double maxHeapMiB = 0;  // the peak heap of a step, as measured
    double maxRatio = 0;    // compressed / source
    // Round figures of the order a rented machine and its storage cost, so that the cost objective
    // weighs something before the user enters their own.
    double storagePerGbMonth = 0.02;
    double months = 12;
    double cpuPerCoreHour = 0.05;
    double transferPerGb = 0.05;
    double reads = 1;

    bool operator==(const ChooseSettings&) const = default;
};

struct WorkbenchSettings {
    QStringList inputs;    // files and folders, as added
    QStringList codecs;    // labels, "zstd:3"
    qint64 blockSize = 0;  // 0: each file whole
    QString filters = QStringLiteral("none");  // as compare's --filter: "none,shuffle:4"
    int records = 0;       // RecordsChoice as a number: whole files, blocks, lines, files
    qint64 dictSize = 0;   // with lines or files: a dictionary of this size beside none; 0: none
    int threads = 1;
    double seconds = 0.25;  // time per measurement
    // Then on until the median's interval is within this percent of it, as compare --precision;
    // 0: off.
    double precisionPercent = kDefaultPrecision * 100;
    double linkMbps = 100;  // 0: no end-to-end column
    int chartMode = 0;      // ChartMode as a number
    QString lastFolder;     // where the dialogs open
    ChooseSettings choose;

    bool operator==(const WorkbenchSettings&) const = default;
};

// Missing keys keep the defaults above (codecs: the fast codecs).
WorkbenchSettings LoadWorkbenchSettings(QSettings& settings);
void SaveWorkbenchSettings(QSettings& settings, const WorkbenchSettings& values);

}  // namespace bb
