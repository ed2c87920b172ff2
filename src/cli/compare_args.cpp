#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

#include "cli/codec_names.h"
#include "cli/compare_command.h"

namespace bb {
namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

}  // namespace

CompareOptions ParseCompareArgs(const std::vector<std::string>& args, std::span<const CodecEntry> table) {
    CompareOptions options;
    bool codecsGiven = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (name != "--codecs" && name != "--time" && name != "--loops" && name != "--format" && name != "--chart")
            throw UsageError("unknown option: " + arg);
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else {
            if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
            value = args[++i];
        }

        if (name == "--codecs") {
            codecsGiven = true;
            options.codecs.clear();
            std::string_view rest = value;
            while (true) {
                const std::size_t comma = rest.find(',');
                const std::string_view label = Trim(rest.substr(0, comma));
                if (label.empty()) throw UsageError("empty codec name in --codecs " + value);
                const CodecEntry* row = EqualsIgnoreCase(label, MemcpyCodec().label) ? &MemcpyCodec() : nullptr;
                for (const CodecEntry& candidate : table)
                    if (row == nullptr && EqualsIgnoreCase(label, candidate.label)) row = &candidate;
                if (row == nullptr) {
                    std::vector<std::string_view> labels;
                    for (const CodecEntry& candidate : table) labels.push_back(candidate.label);
                    labels.push_back(MemcpyCodec().label);
                    throw UsageError(UnknownCodecMessage(label, labels));
                }
                const bool seen = std::any_of(options.codecs.begin(), options.codecs.end(),
                                              [&](const CodecEntry& c) { return c.label == row->label; });
                if (!seen) options.codecs.push_back(*row);
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        } else if (name == "--time") {
            double seconds = 0;
            const char* end = value.data() + value.size();
            const auto [ptr, ec] = std::from_chars(value.data(), end, seconds);
            if (value.empty() || ec != std::errc() || ptr != end || !std::isfinite(seconds) || seconds < 0)
                throw UsageError("--time takes a number of seconds, 0 or more: " + value);
            options.minSeconds = seconds;
        } else if (name == "--loops") {
            std::int64_t loops = 0;
            const char* end = value.data() + value.size();
            const auto [ptr, ec] = std::from_chars(value.data(), end, loops);
            if (value.empty() || ec != std::errc() || ptr != end || loops < 1)
                throw UsageError("--loops takes a whole number, 1 or more: " + value);
            options.minLoops = loops;
        } else if (name == "--format") {
            if (EqualsIgnoreCase(value, "table")) options.format = CompareFormat::Table;
            else if (EqualsIgnoreCase(value, "markdown")) options.format = CompareFormat::Markdown;
            else if (EqualsIgnoreCase(value, "csv")) options.format = CompareFormat::Csv;
            else if (EqualsIgnoreCase(value, "json")) options.format = CompareFormat::Json;
            else throw UsageError("--format takes table, markdown, csv or json: " + value);
        } else {
            if (value.empty()) throw UsageError("--chart needs a file name");
            // The chart is always SVG; a name promising another format would mislead.
            if (value.size() < 4 || !EqualsIgnoreCase(std::string_view(value).substr(value.size() - 4), ".svg"))
                throw UsageError("--chart writes SVG, so its file name must end in .svg: " + value);
            options.chartPath = value;
        }
    }
    if (!codecsGiven) {
        options.codecs.assign(table.begin(), table.end());
        options.codecs.push_back(MemcpyCodec());
    }
    if (options.files.empty()) throw UsageError("compare needs at least one file");
    return options;
}

}  // namespace bb
