/*
 * Rearranges or differences the bytes of fixed-size elements without changing their total length,
 * and undoes it again. Apply and Invert both go through Run, which splits the data into whole
 * elements for the chosen transform and a tail that is copied unchanged. Since that split depends
 * on the length, Invert restores the data only with the same filter and the same length as Apply
 * had. Input and output must not overlap. Parse, ParseList and Name convert between filters and
 * their text form, and report errors as a returned string, empty on success.
 */
#include "codecs/filters/filters.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <bit>
#include <cstring>

namespace bb::filters {
namespace {

// Indexed by Kind in Name and cast back to Kind in Parse, so the order here must match the
// enumeration's.
constexpr std::string_view kNames[] = {"none", "shuffle", "bitshuffle", "delta"};

// The sizes are compared first because std::equal would otherwise read past a shorter b. The casts
// to unsigned char are needed since tolower is undefined for negative values.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Byte j of element i goes to plane j at position i. The common sizes are compiled with the size
// known, so that the loop over an element's bytes unrolls: the source is read once, in order, and
// each plane written in order.
template <std::size_t Size>
void ShuffleOf(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < Size; ++j) out[j * count + i] = in[i * Size + j];
}

// The same index pair as ShuffleOf with the two sides exchanged, which makes it the exact inverse.
template <std::size_t Size>
void UnshuffleOf(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < Size; ++j) out[i * Size + j] = in[j * count + i];
}

// Two elements of 4 bytes, a0 a1 a2 a3 b0 b1 b2 b3, become a0 b0 a1 b1 a2 b2 a3 b3. The loop for
// other sizes fills one plane at a time and gives the same layout as the templates.
void Shuffle(const std::uint8_t* in, std::uint8_t* out, std::size_t count, std::size_t size) {
    switch (size) {
        case 2: return ShuffleOf<2>(in, out, count);
        case 4: return ShuffleOf<4>(in, out, count);
        case 8: return ShuffleOf<8>(in, out, count);
        default: break;
    }
    for (std::size_t j = 0; j < size; ++j) {
        std::uint8_t* plane = out + j * count;
        for (std::size_t i = 0; i < count; ++i) plane[i] = in[i * size + j];
    }
}

void Unshuffle(const std::uint8_t* in, std::uint8_t* out, std::size_t count, std::size_t size) {
    switch (size) {
        case 2: return UnshuffleOf<2>(in, out, count);
        case 4: return UnshuffleOf<4>(in, out, count);
        case 8: return UnshuffleOf<8>(in, out, count);
        default: break;
    }
    for (std::size_t j = 0; j < size; ++j) {
        const std::uint8_t* plane = in + j * count;
        for (std::size_t i = 0; i < count; ++i) out[i * size + j] = plane[i];
    }
}

// The 8 x 8 bit matrix whose row i is byte i of x, transposed: bit b of byte k goes to bit k of
// byte b. Three rounds of swapping blocks across the diagonal (2 x 2, 4 x 4, then 8 x 8 bits).
std::uint64_t TransposeBits(std::uint64_t x) {
    // Each round finds the bits that differ between two mirrored places and flips both, which
    // swaps them. For x = 0x100 (bit 0 of byte 1), t is 0x2 and x becomes 0x2 (bit 1 of byte 0);
    // the later rounds leave it alone. Transposing twice gives x back, so both directions share
    // this function.
    std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

// Over groups of 8 elements: bit b of byte j of each element goes to bit plane 8j + b, one byte
// per group, the group's first element in the byte's lowest bit. Elements past the last whole
// group are left to the caller (they pass unchanged).
void Bitshuffle(const std::uint8_t* in, std::uint8_t* out, std::size_t count, std::size_t size) {
    const std::size_t groups = count / 8;
    for (std::size_t j = 0; j < size; ++j) {
        for (std::size_t g = 0; g < groups; ++g) {
            // Points at byte j of the group's first element; steps of size then reach the same
            // byte in the other seven.
            const std::uint8_t* e = in + g * 8 * size + j;
            std::uint64_t x = 0;
            for (unsigned k = 0; k < 8; ++k) x |= std::uint64_t{e[k * size]} << (8 * k);
            x = TransposeBits(x);
            // With 16 elements of 2 bytes there are 2 groups, so bit 3 of byte 1 goes to plane 11,
            // at output bytes 22 and 23. The planes lie end to end and fill groups * 8 * size
            // bytes.
            for (unsigned b = 0; b < 8; ++b) out[(8 * j + b) * groups + g] = static_cast<std::uint8_t>(x >> (8 * b));
        }
    }
}

// Runs Bitshuffle's steps backwards: gathers one byte from each of eight bit planes, transposes,
// and scatters the rows to the eight elements.
void Unbitshuffle(const std::uint8_t* in, std::uint8_t* out, std::size_t count, std::size_t size) {
    const std::size_t groups = count / 8;
    for (std::size_t j = 0; j < size; ++j) {
        for (std::size_t g = 0; g < groups; ++g) {
            std::uint64_t x = 0;
            for (unsigned b = 0; b < 8; ++b) x |= std::uint64_t{in[(8 * j + b) * groups + g]} << (8 * b);
            x = TransposeBits(x);
            std::uint8_t* e = out + g * 8 * size + j;
            for (unsigned k = 0; k < 8; ++k) e[k * size] = static_cast<std::uint8_t>(x >> (8 * k));
        }
    }
}

// Goes through memcpy because the buffers need not be aligned for T.
template <typename T>
T Load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
void Store(std::uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Little-endian machines only read the element as an integer; others (and odd sizes) go byte by
// byte with the carry.
template <typename T>
void DeltaOf(const std::uint8_t* in, std::uint8_t* out, std::size_t count, bool encode) {
    T previous = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const T v = Load<T>(in + i * sizeof(T));
        if (encode) {
            // Differences wrap around in T, and the cast cuts off the wider result of integer
            // promotion. With one-byte elements, 250 then 4 is stored as 250 then 10; decoding
            // adds 250 + 10 = 260, which wraps to 4.
            Store<T>(out + i * sizeof(T), static_cast<T>(v - previous));
            previous = v;
        } else {
            previous = static_cast<T>(previous + v);
            Store<T>(out + i * sizeof(T), previous);
        }
    }
}

// Subtracts or adds whole elements as little-endian numbers, lowest byte first. A carry out of the
// last byte is dropped, which matches the wrapping in DeltaOf. The size must not exceed
// kMaxElementSize, the room in previous; Run checks this.
void DeltaBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count, std::size_t size, bool encode) {
    std::uint8_t previous[kMaxElementSize] = {};
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* v = in + i * size;
        std::uint8_t* o = out + i * size;
        unsigned carry = 0;
        for (std::size_t j = 0; j < size; ++j) {
            if (encode) {
                // Adding 256 keeps d from going below 0, and a d under 256 means a borrow from the
                // next byte. For 256 minus 255 in 3 bytes, the first byte gives 256 + 0 - 255 = 1
                // with a borrow, and the second 256 + 1 - 0 - 1 = 256, stored as 0 without one.
                const unsigned d = 256u + v[j] - previous[j] - carry;
                carry = d < 256u ? 1u : 0u;
                o[j] = static_cast<std::uint8_t>(d);
            } else {
                const unsigned s = previous[j] + v[j] + carry;
                carry = s >> 8;
                o[j] = static_cast<std::uint8_t>(s);
            }
        }
        // Both directions keep the original element: the input when encoding, the restored output
        // when decoding. It is copied after the loop because every byte of the old one is still
        // needed inside it.
        std::memcpy(previous, encode ? v : o, size);
    }
}

// The integer versions and DeltaBytes produce the same bytes, so the choice affects speed and not
// the format. Big-endian machines must take the byte version to keep it so.
void Delta(const std::uint8_t* in, std::uint8_t* out, std::size_t count, std::size_t size, bool encode) {
    if constexpr (std::endian::native == std::endian::little) {
        switch (size) {
            case 1: return DeltaOf<std::uint8_t>(in, out, count, encode);
            case 2: return DeltaOf<std::uint16_t>(in, out, count, encode);
            case 4: return DeltaOf<std::uint32_t>(in, out, count, encode);
            case 8: return DeltaOf<std::uint64_t>(in, out, count, encode);
            default: break;
        }
    }
    DeltaBytes(in, out, count, size, encode);
}

void Run(const Filter& filter, std::span<const std::uint8_t> input, std::span<std::uint8_t> output, bool forward) {
    // The shorter span sets the length; output bytes past it are left untouched.
    const std::size_t n = std::min(input.size(), output.size());
    const std::size_t size = filter.elementSize;
    // An element size out of range acts as a plain copy in both directions, so it still inverts.
    // The test of n avoids handing memcpy the null pointers that empty spans may hold.
    if (filter.kind == Kind::None || size == 0 || size > kMaxElementSize) {
        if (n != 0) std::memcpy(output.data(), input.data(), n);
        return;
    }
    std::size_t count = n / size;
    // Bitshuffle works on groups of 8. For 103 bytes of 4-byte elements, count drops from 25 to
    // 24, 96 bytes are transformed and 7 are copied; shuffle would transform 100 and copy 3.
    if (filter.kind == Kind::Bitshuffle) count -= count % 8;
    const std::size_t done = count * size;
    const std::uint8_t* in = input.data();
    std::uint8_t* out = output.data();
    switch (filter.kind) {
        case Kind::Shuffle: (forward ? Shuffle : Unshuffle)(in, out, count, size); break;
        case Kind::Bitshuffle: (forward ? Bitshuffle : Unbitshuffle)(in, out, count, size); break;
        case Kind::Delta: Delta(in, out, count, size, forward); break;
        case Kind::None: break;
    }
    if (n > done) std::memcpy(out + done, in + done, n - done);
}

}  // namespace

// Assigns filter only on success, so a refused text leaves the caller's value as it was. Spaces
// are not skipped here; ParseList trims around each item.
std::string Parse(std::string_view text, Filter& filter) {
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    if (SameIgnoringCase(name, "none")) {
        if (colon != std::string_view::npos) return "the filter none takes no element size";
        filter = {};
        return {};
    }
    Kind kind = Kind::None;
    // Starts at 1 because "none" is handled above, which leaves Kind::None free to mean that no
    // name matched.
    for (std::size_t k = 1; k < std::size(kNames); ++k)
        if (SameIgnoringCase(name, kNames[k])) kind = static_cast<Kind>(k);
    std::string reason;
    if (kind == Kind::None) {
        reason = "unknown filter: ";
        reason.append(name).append(" (filters: none, shuffle:N, bitshuffle:N, delta:N)");
        return reason;
    }
    if (colon == std::string_view::npos) {
        reason.append(name).append(" needs an element size: ").append(name).append(":N, N from 1 to 16");
        return reason;
    }
    const std::string_view digits = text.substr(colon + 1);
    std::size_t size = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    // The end check refuses trailing characters such as "4x". The limit of 16 in the messages is
    // fixed text, so a change to kMaxElementSize has to be made there too.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || size == 0 ||
        size > kMaxElementSize) {
        reason = "the element size of ";
        reason.append(name).append(" must be 1 to 16 bytes, not ").append(digits);
        return reason;
    }
    filter = {kind, size};
    return {};
}

// Adds the filters of a comma-separated text to list, skipping those already there. They are
// gathered in parsed first, so one bad item leaves list unchanged.
std::string ParseList(std::string_view text, std::vector<Filter>& list) {
    std::vector<Filter> parsed;
    for (;;) {
        const std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front()))) item.remove_prefix(1);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back()))) item.remove_suffix(1);
        Filter filter;
        // An empty item, from an empty text, a doubled comma or a trailing one, reaches Parse as
        // an empty name and is refused as unknown.
        std::string reason = Parse(item, filter);
        if (!reason.empty()) return reason;
        // The first occurrence keeps its place: "delta:4, DELTA:4, none" gives delta:4, then none.
        if (std::find(parsed.begin(), parsed.end(), filter) == parsed.end()) parsed.push_back(filter);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    for (const Filter& filter : parsed)
        if (std::find(list.begin(), list.end(), filter) == list.end()) list.push_back(filter);
    return {};
}

// Gives the form that Parse accepts, in lower case and without leading zeros: a filter read from
// "SHUFFLE:04" is named "shuffle:4".
std::string Name(const Filter& filter) {
    std::string name(kNames[static_cast<std::size_t>(filter.kind)]);
    if (filter.kind != Kind::None) name.append(1, ':').append(std::to_string(filter.elementSize));
    return name;
}

void Apply(const Filter& filter, std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    Run(filter, input, output, true);
}

void Invert(const Filter& filter, std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    Run(filter, input, output, false);
}

}  // namespace bb::filters
