// The files a run measures, from the files and folders the user added: folders are walked
// recursively; what cannot be read is reported instead of measured.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace bb {

struct InputScan {
    QStringList files;      // absolute paths, each once, in the order found
    qint64 totalBytes = 0;  // their sizes together
    QStringList problems;   // "cannot read folder: /x/y", one per unreadable folder or file
    QStringList skipped;    // "not a regular file: /x/fifo", "link not followed: /x/l": passed over on purpose
};

// Walks paths (files and folders) with ExpandInputs, as compare does: symbolic links inside the
// folders are not followed, so a link loop cannot walk forever; a path named itself may be a link;
// a file named twice (through a folder, a link or a hard link) is taken once.
InputScan ScanInputs(const QStringList& paths);
// "3 inputs skipped (2 not found, 1 not a regular file)" for reasons like the lists above
// ("reason: path"), counted by reason in the order first seen; empty when there are none.
QString SkippedSummary(const QStringList& reasons);

}  // namespace bb
