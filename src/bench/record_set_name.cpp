/*
 * Appends the inputs in the order given, so the same files in another order give another name.
 */
#include "bench/record_set_name.h"

namespace bb {

std::string RecordSetName(std::span<const std::string> inputs, RecordUnit unit) {
    std::string name;
    if (unit == RecordUnit::None) return name;
    for (const std::string& input : inputs) (name.empty() ? name : name.append(", ")).append(input);
    return name;
}

}  // namespace bb
