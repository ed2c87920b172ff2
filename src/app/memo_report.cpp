#include "app/memo_report.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace bb {

void MemoReport::AppendLine(std::string_view line) {
    QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    if (!memo_.document()->isEmpty()) text.prepend(u'\n');
    QTextCursor cursor(memo_.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    // The caret follows the newest line, so the memo shows it once the window repaints.
    memo_.setTextCursor(cursor);
    memo_.ensureCursorVisible();
}

}  // namespace bb
