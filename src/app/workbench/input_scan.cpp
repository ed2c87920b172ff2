/*
 * Turns the paths a user added into the list of files to measure, and condenses lists of reasons
 * into one line. Paths go to ExpandInputs in the file system's encoding; what it passes over
 * arrives through ScanEvents, and what it returns is sorted by AddFile. Both write into the same
 * InputScan, so problems and skipped hold lines from the walk as well as from the file checks.
 */
#include "app/workbench/input_scan.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>

#include "bench/compare.h"

namespace bb {
namespace {

// What the walk passes over, as the scan lists it; a file named twice is simply measured once.
class ScanEvents final : public CompareEvents {
public:
    explicit ScanEvents(InputScan& scan) : scan_(scan) {}
    void Skipped(const std::string& note, Skip why) override {
        const QString text = QFile::decodeName(QByteArray::fromStdString(note));
        // Reasons other than these two are dropped without a line.
        if (why == Skip::Unreadable) scan_.problems << text;
        else if (why == Skip::PassedOver) scan_.skipped << text;
    }

private:
    InputScan& scan_;
};

void AddFile(const QFileInfo& info, InputScan& scan) {
    const QString path = info.absoluteFilePath();
    // Asked first because isFile() is false for a missing path too, which would then be listed as
    // no regular file.
    if (!info.exists()) {
        scan.problems << QStringLiteral("not found: %1").arg(path);
    } else if (!info.isFile()) {  // devices, sockets and pipes are no data to compress
        scan.skipped << QStringLiteral("not a regular file: %1").arg(path);
    } else if (!info.isReadable()) {
        scan.problems << QStringLiteral("cannot read file: %1").arg(path);
    } else {
        scan.files << path;
        scan.totalBytes += info.size();
    }
}

}  // namespace

InputScan ScanInputs(const QStringList& paths) {
    InputScan scan;
    std::vector<std::string> given;
    for (const QString& path : paths) given.push_back(QFile::encodeName(path).toStdString());
    // The folders walked and each file taken once as compare takes them.
    ScanEvents events(scan);
    // ExpandInputs requires it, but the value is not used here: callers learn of trouble from the
    // lists in scan.
    bool allOk = true;
    for (const std::string& file : ExpandInputs(given, events, allOk))
        AddFile(QFileInfo(QFile::decodeName(QByteArray::fromStdString(file))), scan);
    return scan;
}

QString SkippedSummary(const QStringList& reasons) {
    if (reasons.isEmpty()) return {};
    QStringList order;
    QMap<QString, int> counts;
    for (const QString& line : reasons) {
        // The text before the first ": " is the reason, so a path that itself contains ": " does
        // not disturb the counting.
        const QString reason = line.section(QStringLiteral(": "), 0, 0);
        // QMap iterates in key order, so order keeps the sequence of first appearance; it has to
        // be tested before the count below creates the key.
        if (!counts.contains(reason)) order << reason;
        ++counts[reason];
    }
    QStringList parts;
    for (const QString& reason : order) parts << QStringLiteral("%1 %2").arg(counts[reason]).arg(reason);
    return QStringLiteral("%1 %2 skipped (%3)")
        .arg(reasons.size())
        .arg(reasons.size() == 1 ? QStringLiteral("input") : QStringLiteral("inputs"))
        .arg(parts.join(QStringLiteral(", ")));
}

}  // namespace bb
