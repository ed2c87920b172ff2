// Reading back the rows of compare's own JSON, for --baseline: a small strict JSON parser and the
// fields that a comparison needs.
#include <cctype>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <map>
#include <memory>
#include <variant>

#include "core/error.h"
#include "report/formats.h"

namespace bb {
namespace {

struct Json;
using Object = std::map<std::string, Json>;
using Array = std::vector<Json>;
struct Json {
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<Array>, std::shared_ptr<Object>> value;
};

class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    Json Document() {
        Json j = Value();
        Blank();
        if (at_ != text_.size()) Fail("text after the document");
        return j;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw Error("Not a compare JSON file: " + what + " at byte " + std::to_string(at_));
    }
    void Blank() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    bool Take(char c) {
        Blank();
        if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
        return false;
    }
    void Expect(char c) {
        if (!Take(c)) Fail(std::string("'") + c + "' expected");
    }
    bool Word(const char* word) {
        const std::size_t n = std::char_traits<char>::length(word);
        if (text_.compare(at_, n, word) != 0) return false;
        at_ += n;
        return true;
    }

    Json Value() {
        // Our own files nest three deep; a forged one must not run the parser out of stack.
        if (++depth_ > kMaxDepth) Fail("nesting deeper than " + std::to_string(kMaxDepth));
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{depth_};
        Blank();
        if (at_ >= text_.size()) Fail("a value expected");
        const char c = text_[at_];
        if (c == '{') return Json{std::make_shared<Object>(Members())};
        if (c == '[') return Json{std::make_shared<Array>(Elements())};
        if (c == '"') return Json{String()};
        if (Word("true")) return Json{true};
        if (Word("false")) return Json{false};
        if (Word("null")) return Json{nullptr};
        char* end = nullptr;
        const double number = std::strtod(text_.c_str() + at_, &end);
        if (end == text_.c_str() + at_) Fail("a value expected");
        at_ = static_cast<std::size_t>(end - text_.c_str());
        return Json{number};
    }
    Object Members() {
        Object object;
        Expect('{');
        if (Take('}')) return object;
        do {
            Blank();
            std::string key = String();
            Expect(':');
            object[key] = Value();
        } while (Take(','));
        Expect('}');
        return object;
    }
    Array Elements() {
        Array array;
        Expect('[');
        if (Take(']')) return array;
        do array.push_back(Value());
        while (Take(','));
        Expect(']');
        return array;
    }
    // Escapes are kept as far as names need them: \" \\ \/ and the control letters; \u as '?'.
    std::string String() {
        if (at_ >= text_.size() || text_[at_] != '"') Fail("a string expected");
        std::string out;
        for (++at_; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (c == '"') return ++at_, out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (++at_ >= text_.size()) break;
            switch (text_[at_]) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': out += '?', at_ += 4; break;
                default: out += text_[at_];
            }
        }
        Fail("a string not closed");
    }

    static constexpr int kMaxDepth = 64;
    const std::string& text_;
    std::size_t at_ = 0;
    int depth_ = 0;
};

const Json* Member(const Object& o, const char* key) {
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &it->second;
}
template <class T>
const T* As(const Json* j) {
    return j == nullptr ? nullptr : std::get_if<T>(&j->value);
}

// A count read from the file: a whole number that fits, or the file is refused (converting any
// other double to an integer is undefined).
template <class Integer>
Integer Count(double v, const char* field) {
    if (!(v >= 0 && v < static_cast<double>(std::numeric_limits<Integer>::max()) + 1.0 && v == std::floor(v)))
        throw Error(std::string("Not a compare JSON file: ") + field + " is not a count");
    return static_cast<Integer>(v);
}

std::optional<Timing> PhaseOf(const Object& row, const char* key) {
    const auto* phase = As<std::shared_ptr<Object>>(Member(row, key));
    if (phase == nullptr) return std::nullopt;
    const auto number = [&](const char* name) {
        const double* v = As<double>(Member(**phase, name));
        return v != nullptr ? *v : 0.0;
    };
    Timing t;
    t.fastest = number("fastest_seconds");
    t.median = number("median_seconds");
    t.p10 = number("p10_seconds");
    t.p90 = number("p90_seconds");
    t.cpuMedian = number("cpu_seconds");
    t.iterations = Count<std::int32_t>(number("iterations"), "iterations");
    return t;
}

}  // namespace

std::vector<CompareRow> ReadCompareJson(const std::string& text) {
    const Json document = Parser(text).Document();
    const auto* top = std::get_if<std::shared_ptr<Object>>(&document.value);
    const auto* list = top != nullptr ? As<std::shared_ptr<Array>>(Member(**top, "rows")) : nullptr;
    if (list == nullptr) throw Error("Not a compare JSON file: it has no \"rows\"");
    std::vector<CompareRow> rows;
    for (const Json& item : **list) {
        const auto* o = std::get_if<std::shared_ptr<Object>>(&item.value);
        if (o == nullptr) continue;
        CompareRow row;
        if (const auto* s = As<std::string>(Member(**o, "file"))) row.file = *s;
        if (const auto* s = As<std::string>(Member(**o, "codec"))) row.codec = *s;
        if (const double* v = As<double>(Member(**o, "block_size")))
            row.blockSize = Count<std::int32_t>(*v, "block_size");
        if (const double* v = As<double>(Member(**o, "threads"))) row.threads = Count<std::uint16_t>(*v, "threads");
        if (const double* v = As<double>(Member(**o, "source_bytes")))
            row.sourceBytes = Count<std::int64_t>(*v, "source_bytes");
        row.compress = PhaseOf(**o, "compress");
        row.decompress = PhaseOf(**o, "decompress");
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace bb
