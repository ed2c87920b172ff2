/*
 * Carries a WorkbenchSettings to and from the "workbench" group of a QSettings. Loading starts
 * from the struct's defaults and passes them as fallbacks, so a missing key leaves its field as it
 * was. The Choose panel's values go through one visitor in both directions, which keeps the keys
 * read and the keys written the same. Ranges are not checked here: the controls and the request
 * hold the values to theirs.
 */
#include "app/workbench/workbench_settings.h"

#include "app/workbench/codec_items.h"

#include <type_traits>

namespace bb {

namespace {

// The panel's values under "choose/" in the workbench's group, each with its name there.
template <typename Visit>
void EachChooseValue(ChooseSettings& values, Visit visit) {
    // The names are the stored keys: under a new name, the value saved under the old one is no
    // longer found. A field without a line here is neither saved nor loaded. The visitor must take
    // both int and double.
    visit("objective", values.objective);
    visit("minCompressMBps", values.minCompressMBps);
    visit("minDecompressMBps", values.minDecompressMBps);
    visit("maxHeapMiB", values.maxHeapMiB);
    visit("maxRatio", values.maxRatio);
    visit("storagePerGbMonth", values.storagePerGbMonth);
    visit("months", values.months);
    visit("cpuPerCoreHour", values.cpuPerCoreHour);
    visit("transferPerGb", values.transferPerGb);
    visit("reads", values.reads);
}

QString ChooseKey(const char* name) { return QStringLiteral("choose/") + QLatin1String(name); }

}  // namespace

// The fallback serves missing keys only. A stored text that is no number reads as 0, not as the
// default.
WorkbenchSettings LoadWorkbenchSettings(QSettings& settings) {
    WorkbenchSettings values;
    settings.beginGroup(QStringLiteral("workbench"));
    values.inputs = settings.value(QStringLiteral("inputs")).toStringList();
    // A saved empty list means that no codec was checked and must stay empty; the preset is for
    // settings that have no such key.
    if (settings.contains(QStringLiteral("codecs"))) {
        values.codecs = settings.value(QStringLiteral("codecs")).toStringList();
    } else {
        for (const std::string& label : FastCodecsPreset()) values.codecs << QString::fromStdString(label);
    }
    // Must be read before the records, whose fallback depends on it: without a records key, 65536
    // gives Blocks and 0 gives WholeFile.
    values.blockSize = settings.value(QStringLiteral("blockSize"), values.blockSize).toLongLong();
    values.filters = settings.value(QStringLiteral("filters"), values.filters).toString();
    // Settings from before the Records control: a block size meant blocks.
    values.records =
        settings
            .value(QStringLiteral("records"),
                   static_cast<int>(values.blockSize > 0 ? RecordsChoice::Blocks : RecordsChoice::WholeFile))
            .toInt();
    values.dictSize = settings.value(QStringLiteral("dictSize"), values.dictSize).toLongLong();
    values.threads = settings.value(QStringLiteral("threads"), values.threads).toInt();
    values.seconds = settings.value(QStringLiteral("seconds"), values.seconds).toDouble();
    values.precisionPercent = settings.value(QStringLiteral("precision"), values.precisionPercent).toDouble();
    values.linkMbps = settings.value(QStringLiteral("linkMbps"), values.linkMbps).toDouble();
    values.chartMode = settings.value(QStringLiteral("chartMode"), values.chartMode).toInt();
    values.lastFolder = settings.value(QStringLiteral("lastFolder")).toString();
    // The type of each field picks the conversion, int or double, and its default is the fallback.
    EachChooseValue(values.choose, [&settings](const char* name, auto& value) {
        value = settings.value(ChooseKey(name), value).template value<std::remove_reference_t<decltype(value)>>();
    });
    settings.endGroup();
    return values;
}

void SaveWorkbenchSettings(QSettings& settings, const WorkbenchSettings& values) {
    settings.beginGroup(QStringLiteral("workbench"));
    settings.setValue(QStringLiteral("inputs"), values.inputs);
    settings.setValue(QStringLiteral("codecs"), values.codecs);
    settings.setValue(QStringLiteral("blockSize"), values.blockSize);
    settings.setValue(QStringLiteral("filters"), values.filters);
    settings.setValue(QStringLiteral("records"), values.records);
    settings.setValue(QStringLiteral("dictSize"), values.dictSize);
    settings.setValue(QStringLiteral("threads"), values.threads);
    settings.setValue(QStringLiteral("seconds"), values.seconds);
    settings.setValue(QStringLiteral("precision"), values.precisionPercent);
    settings.setValue(QStringLiteral("linkMbps"), values.linkMbps);
    settings.setValue(QStringLiteral("chartMode"), values.chartMode);
    settings.setValue(QStringLiteral("lastFolder"), values.lastFolder);
    // EachChooseValue takes a reference it could change, so it gets a copy of the const values.
    ChooseSettings choose = values.choose;
    EachChooseValue(choose,
                    [&settings](const char* name, const auto& value) { settings.setValue(ChooseKey(name), value); });
    // Closes the group begun above; otherwise later keys of the same QSettings would land inside
    // it.
    settings.endGroup();
}

}  // namespace bb
