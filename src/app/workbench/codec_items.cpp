/*
 * Expands the codec catalogue into a flat list of codec and level pairs, and turns labels back
 * into choices to run. The label is the link between the two: the presets are only lists of
 * labels, and ChoicesFor matches them against the full list.
 */
#include "app/workbench/codec_items.h"

#include <algorithm>
#include <set>

#include "bench/compare.h"

namespace bb {

std::vector<CodecItem> WorkbenchCodecItems() {
    std::vector<CodecItem> items;
    const auto add = [&](const CatalogueCodec& codec, int level) {
        CodecChoice choice = ChooseCodec(codec, level);
        // Keeps the address of the codec passed in, so the loop below must bind by reference; a
        // copy would leave it dangling.
        items.push_back({&codec, choice.level, std::move(choice.label)});
    };
    for (const CatalogueCodec& codec : Catalogue()) {
        if (!codec.hasLevels) {
            add(codec, 0);
        } else if (codec.maxLevel - codec.minLevel <= 30) {
            // A difference of 30 still lists every level, 31 in all.
            for (int level = codec.minLevel; level <= codec.maxLevel; ++level) add(codec, level);
        } else {
            // Powers of two, and the default level where it is none (zopfli's 15 iterations).
            std::set<int> levels{codec.minLevel, codec.defaultLevel};
            // With levels 1 to 100 and default 15 this gives 1, 2, 4, 8, 15, 16, 32, 64; the
            // maximum is not added for itself. The counter is long long so that doubling cannot
            // overflow near int's limit.
            for (long long level = 2; level <= codec.maxLevel; level *= 2)
                if (level > codec.minLevel) levels.insert(static_cast<int>(level));
            for (const int level : levels) add(codec, level);
        }
    }
    add(MemcpyCodec(), 0);
    return items;
}

// Each must equal an item's label exactly, or ChoicesFor drops it silently.
std::vector<std::string> FastCodecsPreset() {
    return {"SynLZ", "LZO", "QuickLZ", "LZ4:1", "Snappy", "zstd:-5", "zstd:-1", "zstd:1", "memcpy"};
}

std::vector<std::string> DefaultLevelsPreset() {
    std::vector<std::string> labels;
    for (const CatalogueCodec& codec : Catalogue()) labels.push_back(ChooseCodec(codec, codec.defaultLevel).label);
    labels.emplace_back(MemcpyCodec().name);
    return labels;
}

// Walks the items, not the labels, so a repeated label is parsed once.
std::vector<CodecChoice> ChoicesFor(const std::vector<std::string>& labels) {
    std::vector<CodecChoice> choices;
    for (const CodecItem& item : WorkbenchCodecItems())
        if (std::find(labels.begin(), labels.end(), item.label) != labels.end())
            ParseCodecList(item.label, Catalogue(), false, choices);
    return choices;
}

}  // namespace bb
