// The memo as a run's report box.
#pragma once

#include <string_view>

#include "bench/run.h"

class QPlainTextEdit;

namespace bb {

// Appends each line below everything the memo holds, typed text included. The memo's lines are
// its text split at line breaks: the first line into an empty memo makes no blank line above it,
// and an empty line leaves a trailing line break.
class MemoReport final : public ReportBox {
public:
    explicit MemoReport(QPlainTextEdit& memo) : memo_(memo) {}
    void AppendLine(std::string_view line) override;

private:
    QPlainTextEdit& memo_;
};

}  // namespace bb
