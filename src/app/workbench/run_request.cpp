#include "app/workbench/run_request.h"

#include <algorithm>

#include "codecs/filters/filters.h"

namespace bb {

CompareRequest WorkbenchRequest(const WorkbenchSettings& settings) {
    CompareRequest request;
    for (const QString& label : settings.codecs)
        ParseCodecList(label.toStdString(), Catalogue(), false, request.codecs);
    std::vector<filters::Filter> filterList;
    if (const std::string reason = filters::ParseList(settings.filters.toStdString(), filterList); !reason.empty())
        throw ChoiceError("Filters: " + reason);
    if (!filterList.empty()) request.codecs = WithFilters(request.codecs, filterList);
    for (const QString& input : settings.inputs) request.files.push_back(input.toStdString());
    const auto records = static_cast<RecordsChoice>(settings.records);
    if (records == RecordsChoice::Blocks) request.blockSizes = {settings.blockSize};
    if (records == RecordsChoice::Lines || records == RecordsChoice::Files) {
        request.records = records == RecordsChoice::Lines ? RecordUnit::Lines : RecordUnit::Files;
        if (settings.dictSize > 0) request.dictSizes = {0, settings.dictSize};
    }
    request.threads = static_cast<unsigned>(std::max(settings.threads, 1));
    request.minSeconds = settings.seconds;
    request.minLoops = 1;
    // As compare sets them when --max-time is not given: the cap follows the time per step. A
    // value out of range (an edited settings file) is held to it.
    const double share = settings.precisionPercent / 100;
    request.precision = share > 0 ? std::min(share, kMaxPrecision) : 0;
    request.maxSeconds = DefaultMaxSeconds(request.minSeconds);
    ApplyCompareRules(request);
    return request;
}

}  // namespace bb
