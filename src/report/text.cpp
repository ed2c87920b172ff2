/*
 * Formats numbers for the reports and escapes text for each output format. The XML and JSON
 * escapers share one path: NextCodePoint decodes a character, the escaper replaces it if the
 * format needs that, and AppendUtf8 encodes the rest again, so malformed input leaves as valid
 * UTF-8. The Markdown and CSV functions and the width count work byte by byte instead, which is
 * enough because the bytes they look for are ASCII or told apart by their top bits.
 */
#include "report/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace bb {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at text[i] and advances i past it. A byte that does not start a
// well-formed sequence (overlong, surrogate, beyond U+10FFFF, cut short) is consumed alone and
// comes back as U+FFFD.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length;
    char32_t cp;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // Callers keep i below text.size(), so the subtraction can't wrap. This check must come before
    // the loop below, which reads length - 1 bytes past the lead.
    if (text.size() - i < length) {
        ++i;
        return kReplacement;
    }
    for (std::size_t k = 1; k < length; ++k) {
        // Only the lead byte is given up, so the byte that broke the sequence is decoded afresh:
        // C3 41 gives U+FFFD and then "A".
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // The minimum catches a value spelled with more bytes than it needs: C0 AF decodes to 0x2F,
    // below 0x80, and comes out as two U+FFFD, one for each byte.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += length;
    return cp;
}

// There is no range check here: cp has to be a value from NextCodePoint or kReplacement. U+FFFD
// itself is written as EF BF BD.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string Fixed(double value, int decimals) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    // snprintf returns the length the whole text would have had, so it is capped at the 63
    // characters that the buffer holds. A negative return, an error, gives an empty string.
    return std::string(buffer, n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1) : 0);
}

std::string Significant(double value, int figures) {
    // The negated comparison also catches NaN, which, like zero, has no usable logarithm for the
    // next step.
    if (!(value > 0) || !std::isfinite(value)) return Fixed(value, 0);
    const int magnitude = static_cast<int>(std::floor(std::log10(value)));
    // For 0.0512 to 4 figures the magnitude is -2, so 4 - 1 + 2 = 5 decimals give 0.05120. The
    // lower clamp keeps every whole digit of a large value: 41234 to 3 figures stays 41234.
    return Fixed(value, std::clamp(figures - 1 - magnitude, 0, 12));
}

std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
    return width;
}

std::string MarkdownCell(std::string_view text) {
    std::string out;
    for (const char c : Printable(text)) {
        // strchr also finds the string's terminating null, so without the second test a null
        // character would get a backslash.
        if (std::strchr("\\`*_[]<>|~", c) != nullptr && c != '\0') out += '\\';
        out += c;
    }
    return out;
}

std::string CsvField(std::string_view text) {
    const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        // A quote inside a quoted field is doubled: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string XmlEscape(std::string_view text) {
    std::string out;
    // The loop has no step of its own, as NextCodePoint moves i on by at least one byte.
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = NextCodePoint(text, i);
        switch (cp) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                // XML 1.0 admits no control characters but tab and the line ends.
                AppendUtf8(out, (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') ? kReplacement : cp);
        }
    }
    return out;
}

// Appended, not `"\"" + JsonEscape(text)`: that inserts at the front of a temporary, which g++ 12
// at -O3 misreads as an overlapping copy (-Wrestrict).
std::string JsonQuoted(std::string_view text) {
    return std::string(1, '"').append(JsonEscape(text)).append(1, '"');
}

std::string JsonEscape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = NextCodePoint(text, i);
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (cp < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(cp));
                    out += buffer;
                } else {
                    AppendUtf8(out, cp);
                }
        }
    }
    return out;
}

}  // namespace bb
