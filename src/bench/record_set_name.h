// The name a records run's rows carry in place of a file: the same inputs must give the same name
// in compare and in the workbench, or report and --baseline cannot match their rows.
#pragma once

#include <span>
#include <string>

#include "bench/records.h"

namespace bb {

// The inputs (files and folders, as given) joined by ", ": "set/a.json, set/b"; empty when unit is
// RecordUnit::None, whose rows are named after each file. Saved runs carry these names, so the
// rule stays as it is.
std::string RecordSetName(std::span<const std::string> inputs, RecordUnit unit);

}  // namespace bb
