#include "app/workbench/input_scan.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>

namespace bb {
namespace {

void Walk(const QFileInfo& info, InputScan& scan, QSet<QString>& seen) {
    const QString path = info.absoluteFilePath();
    if (!info.exists()) {
        scan.problems << QStringLiteral("not found: %1").arg(path);
        return;
    }
    if (info.isDir()) {
        // A folder is listed only when it can be both read and entered.
        if (!info.isReadable() || !info.isExecutable()) {
            scan.problems << QStringLiteral("cannot read folder: %1").arg(path);
            return;
        }
        const QDir dir(path);
        const QFileInfoList entries = dir.entryInfoList(
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name | QDir::DirsLast);
        for (const QFileInfo& entry : entries) {
            if (entry.isDir() && entry.isSymLink()) continue;
            Walk(entry, scan, seen);
        }
        return;
    }
    if (!info.isFile()) {  // devices, sockets and pipes are no data to compress
        scan.skipped << QStringLiteral("not a regular file: %1").arg(path);
        return;
    }
    if (!info.isReadable()) {
        scan.problems << QStringLiteral("cannot read file: %1").arg(path);
        return;
    }
    const QString canonical = info.canonicalFilePath();
    if (seen.contains(canonical)) return;
    seen.insert(canonical);
    scan.files << path;
    scan.totalBytes += info.size();
}

}  // namespace

InputScan ScanInputs(const QStringList& paths) {
    InputScan scan;
    QSet<QString> seen;
    for (const QString& path : paths) Walk(QFileInfo(path), scan, seen);
    return scan;
}

QString SkippedSummary(const QStringList& reasons) {
    if (reasons.isEmpty()) return {};
    QStringList order;
    QMap<QString, int> counts;
    for (const QString& line : reasons) {
        const QString reason = line.section(QStringLiteral(": "), 0, 0);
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
