// The report command's HTML page: names from the inputs kept as text, what each codec's bytes
// hold, and the page opened in headless Chromium (when installed): its table, chart, sorting and
// the policy that keeps markup from running.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/catalogue/catalogue.h"
#include "core/sha256.h"
#include "report/html.h"
#include "report/runs.h"
#include "report_support.h"
#include "support/test_support.h"

namespace {

using namespace reporttest;
using bbtest::RunCommand;
using bbtest::ShellQuote;

// ---------------------------------------------------------------- the HTML page

// A run whose names try to be markup.
const std::string kHostileFile = "<script>alert(1)</script>.txt";
const std::string kHostileLabel = "<img src=x onerror=alert(2)>";

TEST(HtmlPage, NamesFromTheInputsAreTextAndThePageMayLoadNothing) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "h.json", RunDoc(kHostileLabel, {RowJson({.file = kHostileFile})}));
    const auto report = RunCommand(ShellQuote(kCli) + " report --format html " + ShellQuote(dir / "h.json") + " " +
                                   ShellQuote(dir / "h.json"));
    ASSERT_EQ(report.status, 0) << report.err;

    bb::CompareRow row;
    row.file = kHostileFile;
    row.codec = "LZ4";
    bb::MachineInfo machine;
    machine.cpu = kHostileLabel;
    std::ostringstream compare;
    bb::WriteCompareRows({row}, bb::CompareFormat::Html, compare, &machine);

    for (const std::string& page : {report.out, compare.str()}) {
        EXPECT_EQ(Count(page, "<script"), 1u) << "only the page's own script";
        EXPECT_EQ(Count(page, "<img"), 0u);
        EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;.txt"), std::string::npos);
        EXPECT_NE(page.find("&lt;img src=x onerror=alert(2)&gt;"), std::string::npos);
        // Scripts: the page's own alone, admitted by the digest of its exact text.
        const std::size_t open = page.find("<script>") + 8;
        const std::string script = page.substr(open, page.find("</script>", open) - open);
        const std::string digest = bb::Base64(bb::Sha256(script));
        EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                            "style-src 'unsafe-inline'; script-src 'sha256-" +
                            digest + "'; img-src data:;"),
                  std::string::npos)
            << digest;
        EXPECT_EQ(Count(page, "unsafe-inline"), 1u) << "for the styles only";
        // Nothing from the network: the only address is the SVG namespace's name.
        EXPECT_EQ(Count(page, "http:"), Count(page, "xmlns=\"http://www.w3.org/2000/svg\""));
        EXPECT_NE(page.find("<svg"), std::string::npos);
        EXPECT_EQ(page.find("<?xml"), std::string::npos);
    }
}

// Both pages say what each codec family's bytes hold, once per family, as the catalogue has it;
// a name the catalogue no longer knows is left out.
TEST(HtmlPage, SaysWhatEachCodecsBytesHold) {
    const std::vector<std::string> codecs{"zstd-lean:3 +4K dict", "zstd:1", "zstd:3", "LZ4", "memcpy", "gone:5"};
    bbtest::TempDir dir;
    std::vector<std::string> rows;
    std::vector<bb::CompareRow> compareRows;
    for (const std::string& codec : codecs) {
        rows.push_back(RowJson({.codec = codec}));
        compareRows.emplace_back().codec = codec;
        compareRows.back().file = "f.txt";
    }
    bbtest::WriteFile(dir / "r.json", RunDoc("", rows));
    const auto report = RunCommand(ShellQuote(kCli) + " report --format html " + ShellQuote(dir / "r.json"));
    ASSERT_EQ(report.status, 0) << report.err;
    std::ostringstream compare;
    bb::WriteCompareRows(compareRows, bb::CompareFormat::Html, compare, nullptr);

    for (const std::string& page : {report.out, compare.str()}) {
        for (const char* name : {"zstd-lean", "zstd", "LZ4", "memcpy"}) {
            const bb::CatalogueCodec& codec =
                std::string(name) == "memcpy" ? bb::MemcpyCodec() : *bb::FindCatalogueCodec(name);
            EXPECT_EQ(Count(page, "<dt>" + std::string(name) + "</dt><dd>" + bb::report::HtmlEscape(codec.bytes) +
                                      "</dd>"),
                      1u)
                << name;
        }
        EXPECT_EQ(page.find("<dt>gone"), std::string::npos);
        EXPECT_NE(page.find("without magic number"), std::string::npos);
    }
}

// compare's page: a speed's hover text gives its interval in MB/s (the table gives it as a
// percent), its clock, the fastest and a tie with the fastest; or why there is no interval.
TEST(HtmlPage, ASpeedsHoverTextGivesItsIntervalOrWhyThereIsNone) {
    const auto timed = [](std::optional<bb::Interval> interval, std::size_t rounds, bool cpu) {
        bb::Timing t;
        t.median = t.wallMedian = t.cpuMedian = 0.01;  // 100 MB/s of 10^6 bytes
        t.fastest = 0.008;
        t.interval = interval;
        t.cpuClock = cpu;
        t.iterations = static_cast<std::int64_t>(rounds);
        t.wall = t.cpu = std::vector<double>(rounds, 0.01);
        return t;
    };
    std::vector<bb::CompareRow> rows(2);
    for (bb::CompareRow& row : rows) {
        row.file = "f.txt";
        row.sourceBytes = 1000000;
        row.compressedBytes = 500000;
        row.ratio = 0.5;
        row.compressMBps = 100;
        row.verified = true;
    }
    rows[0].codec = "zstd:3";
    rows[0].compress = timed(bb::Interval{0.008, 0.0125}, 12, false);
    rows[1].codec = "LZ4";
    rows[1].compress = timed(std::nullopt, 3, true);
    rows[1].tiedCompress = true;
    std::ostringstream out;
    bb::WriteCompareRows(rows, bb::CompareFormat::Html, out, nullptr);
    const std::string page = out.str();

    // One line per row of the table: the hover text's line breaks are references.
    EXPECT_NE(page.find("title=\"compress 100.00 MB/s: the median of 12 rounds, wall clock&#10;"
                        "95% interval 80.00\xE2\x80\x93" "125.00 MB/s (\xC2\xB1" "22.5%)&#10;fastest 125.00 MB/s\">"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("title=\"compress 100.00 MB/s: the median of 3 rounds, CPU time (the machine was busy)&#10;"
                        "n=3, no interval (it needs 6 rounds)&#10;wall clock median 100.00 MB/s&#10;fastest 125.00 "
                        "MB/s&#10;\xE2\x89\x88 cannot be told apart from the fastest row of its file\">"),
              std::string::npos)
        << page;
    EXPECT_EQ(Count(page, "title=\"compress "), 2u) << "the speed cells alone";
    EXPECT_NE(page.find("Point at a speed for its 95% interval in MB/s"), std::string::npos);
    // The chart beside the table: the interval's bar, and its caption.
    EXPECT_EQ(Count(page, "<path class=\"interval\""), 2u) << "zstd:3's and the legend's";
    EXPECT_NE(page.find(">bars: 95% interval</text>"), std::string::npos);
}

// ---------------------------------------------------------------- in a browser

// Headless Chromium, when installed (scripts/install-deps.sh --browser): the page's DOM after its
// script ran, and the console lines Chromium logged.
struct BrowserResult {
    int status;
    std::string dom, console;
};

std::string Chromium() {
    for (const char* name : {"chromium", "chromium-browser"}) {
        const auto found = RunCommand(std::string("command -v ") + name);
        if (found.status == 0 && !found.out.empty()) return found.out.substr(0, found.out.find('\n'));
    }
    return {};
}

BrowserResult Open(const std::string& chromium, const std::string& url, const bbtest::TempDir& profile) {
    // --no-sandbox: tests run as root in CI; its own profile folder so that runs do not share state.
    const auto r = RunCommand(
        "timeout 90 " + ShellQuote(chromium) +
        " --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir=" + ShellQuote(profile.path().string()) +
        " --enable-logging=stderr --v=0 --virtual-time-budget=2000 --dump-dom " + ShellQuote(url));
    std::string console;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);)
        if (line.find(":CONSOLE") != std::string::npos) console += line + "\n";
    return {r.status, r.out, console};
}

// The codec cells of the table with id, in the order the DOM has them.
std::vector<std::string> CodecColumn(const std::string& dom, const std::string& id) {
    std::vector<std::string> codecs;
    const std::size_t start = dom.find("id=\"" + id + "\"");
    if (start == std::string::npos) return codecs;
    const std::size_t end = dom.find("</table>", start);
    for (std::size_t at = dom.find("<tr>", start); at < end; at = dom.find("<tr>", at + 1)) {
        // file, bytes, codec: the third cell.
        std::size_t cell = at;
        for (int k = 0; k < 3; ++k) cell = dom.find("<td", cell + 1);
        const std::size_t open = dom.find('>', cell) + 1;
        codecs.push_back(dom.substr(open, dom.find("</td>", open) - open));
    }
    return codecs;
}

TEST(HtmlPage, OpensInChromiumWithTableAndChartSortsByAColumnAndLogsNoError) {
    const std::string chromium = Chromium();
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh --browser installs it)";
    bbtest::TempDir dir, profile;
    const auto page = RunCommand(ShellQuote(kCli) + " report --format html " + ShellQuote(kLaptop) + " " +
                                 ShellQuote(kArm) + " > " + ShellQuote(dir / "page.html"));
    ASSERT_EQ(page.status, 0) << page.err;

    // The console check sees errors at all: a page that fails must be caught.
    bbtest::WriteFile(dir / "fails.html", std::string("<!DOCTYPE html><script>undefinedFunction();</script>"));
    const BrowserResult fails = Open(chromium, "file://" + (dir / "fails.html"), profile);
    ASSERT_NE(fails.console.find("undefinedFunction"), std::string::npos)
        << "Chromium's console lines are not seen; stderr format changed?\n"
        << fails.console;

    const BrowserResult plain = Open(chromium, "file://" + (dir / "page.html"), profile);
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(plain.console, "");
    EXPECT_NE(plain.dom.find("<svg"), std::string::npos);
    EXPECT_NE(plain.dom.find("<polyline"), std::string::npos);
    EXPECT_NE(plain.dom.find("id=\"partial\""), std::string::npos);
    EXPECT_EQ(CodecColumn(plain.dom, "shared"), (std::vector<std::string>{"LZ4", "zstd:3", "memcpy"}));
    // The script ran: it titled the sortable headings.
    EXPECT_NE(plain.dom.find("title=\"sort by this column\""), std::string::npos);

    // compare's page, from a real run: the same page parts, with its machine and one table.
    bbtest::WriteFile(dir / "data.txt", bbtest::Repeat("a line of text to compress, ", 2000));
    const auto compare = RunCommand(ShellQuote(kCli) + " compare --codecs synlz,lz4 --time 0 --format html " +
                                    ShellQuote(dir / "data.txt") + " > " + ShellQuote(dir / "compare.html"));
    ASSERT_EQ(compare.status, 0) << compare.err;
    const BrowserResult comparePage = Open(chromium, "file://" + (dir / "compare.html") + "#sort=rows:1:asc", profile);
    EXPECT_EQ(comparePage.console, "");
    // The chart's marks (whether a front line is drawn depends on the speeds measured).
    EXPECT_NE(comparePage.dom.find("<circle"), std::string::npos);
    // Sorted by codec name: LZ4 before SynLZ, the other way round from the order they ran in.
    EXPECT_LT(comparePage.dom.find(">LZ4<"), comparePage.dom.find(">SynLZ<"));

    // Sorted by the first run's compress speed (column 6) as a link asks, both ways.
    const struct {
        const char* hash;
        std::vector<std::string> codecs;
    } sorts[] = {{"#sort=shared:6:asc", {"zstd:3", "LZ4", "memcpy"}},
                 {"#sort=shared:6:desc", {"memcpy", "LZ4", "zstd:3"}},
                 {"#sort=shared:2:asc", {"LZ4", "memcpy", "zstd:3"}}};
    for (const auto& s : sorts) {
        const BrowserResult sorted = Open(chromium, "file://" + (dir / "page.html") + s.hash, profile);
        EXPECT_EQ(sorted.console, "") << s.hash;
        EXPECT_EQ(CodecColumn(sorted.dom, "shared"), s.codecs) << s.hash;
        EXPECT_NE(sorted.dom.find(std::string("aria-sort=\"") +
                                  (std::string(s.hash).ends_with("asc") ? "ascending" : "descending")),
                  std::string::npos)
            << s.hash;
    }
}

// Markup that would mark the page if it ran: a script, and an event handler of an image that fails.
const std::string kMarking =
    "<script>document.documentElement.setAttribute(\"data-script\", \"ran\")</script>"
    "<img src=\"data:,\" onerror=\"document.documentElement.setAttribute('data-handler', 'ran')\">";

// A name carrying it is text; and should markup ever reach the page unescaped (here put in by
// hand), the policy keeps it from running while the page's own script still runs.
TEST(HtmlPage, MarkupFromTheInputsNeverRunsAndThePagesOwnScriptDoes) {
    const std::string chromium = Chromium();
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh --browser installs it)";
    bbtest::TempDir dir, profile;
    std::string quoted;  // as a JSON string's content
    for (const char c : kMarking) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    bbtest::WriteFile(dir / "h.json", RunDoc("", {RowJson({.file = quoted + ".txt"}), RowJson({.codec = quoted})}));
    const auto page = RunCommand(ShellQuote(kCli) + " report --format html " + ShellQuote(dir / "h.json"));
    ASSERT_EQ(page.status, 0) << page.err;
    bbtest::WriteFile(dir / "named.html", page.out);
    const std::size_t body = page.out.find("<body>\n") + 7;
    bbtest::WriteFile(dir / "tampered.html", page.out.substr(0, body) + kMarking + page.out.substr(body));

    for (const char* name : {"named.html", "tampered.html"}) {
        SCOPED_TRACE(name);
        const BrowserResult opened = Open(chromium, "file://" + (dir / name), profile);
        ASSERT_EQ(opened.status, 0);
        EXPECT_EQ(opened.dom.find("data-script=\"ran\""), std::string::npos);
        EXPECT_EQ(opened.dom.find("data-handler=\"ran\""), std::string::npos);
        EXPECT_NE(opened.dom.find("title=\"sort by this column\""), std::string::npos) << "the page's own script ran";
        EXPECT_EQ(opened.console.find("Uncaught"), std::string::npos) << opened.console;
    }
}

}  // namespace
