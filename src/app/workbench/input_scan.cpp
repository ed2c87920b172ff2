#include "app/workbench/input_scan.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include "core/folder_walk.h"

namespace bb {
namespace {

void AddFile(const QFileInfo& info, InputScan& scan, QSet<QString>& seen) {
    const QString path = info.absoluteFilePath();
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
    for (const QString& given : paths) {
        scan.inputs.push_back(given.toStdString());
        const QFileInfo info(given);
        if (!info.exists()) {
            scan.problems << QStringLiteral("not found: %1").arg(info.absoluteFilePath());
            continue;
        }
        if (!info.isDir()) {
            AddFile(info, scan, seen);
            continue;
        }
        // The folders are walked as compare walks them.
        FolderWalk walk;
        WalkFolder(QFile::encodeName(info.absoluteFilePath()).toStdString(), walk);
        for (const std::string& file : walk.files) AddFile(QFileInfo(QFile::decodeName(QByteArray::fromStdString(file))), scan, seen);
        for (const std::string& problem : walk.unreadable) scan.problems << QFile::decodeName(QByteArray::fromStdString(problem));
        for (const std::string& passed : walk.skipped) scan.skipped << QFile::decodeName(QByteArray::fromStdString(passed));
    }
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
