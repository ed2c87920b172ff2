// HTML: one page that opens from a mail attachment or a CI artifact with no network. Its styles and
// script are inline, and its Content-Security-Policy admits nothing else, so that a page that was
// tampered with cannot load or send anything either. The script is admitted by its SHA-256 alone:
// should a name from the inputs ever slip past the escaping as markup, no script or event handler
// of its runs.
#include "report/html.h"

#include <algorithm>
#include <ostream>

#include "bench/catalogue/catalogue.h"
#include "bench/measure.h"
#include "core/files.h"
#include "core/sha256.h"
#include "report/chart.h"
#include "report/chart_style.h"
#include "report/choice_text.h"
#include "report/columns.h"
#include "report/runs.h"
#include "report/sample_text.h"
#include "report/text.h"
#include "report/writers.h"

namespace bb::report {
namespace {

// The selectors depend on markup made elsewhere in the page: HtmlTableText sets the classes rows,
// cols and n and the title attributes, InlineSvg sets chart, and the script sets aria-sort, which
// draws the arrow beside the sorted heading. Renaming one of these means changing it in each
// place.
constexpr const char* kStyle = R"(
body { font-family: "DejaVu Sans", Helvetica, Arial, sans-serif; font-size: 14px; margin: 1.5em; color: #222; }
h1 { font-size: 1.4em; } h2 { font-size: 1.15em; margin-top: 1.6em; }
dl.machine, dl.bytes { display: grid; grid-template-columns: max-content auto; gap: 0.15em 1em; }
dl dt { font-weight: bold; } dl dd { margin: 0; }
table.rows { border-collapse: collapse; margin: 0.6em 0; }
table.rows th, table.rows td { padding: 0.2em 0.6em; border-bottom: 1px solid #ddd; white-space: nowrap; }
table.rows td.n { text-align: right; font-variant-numeric: tabular-nums; }
table.rows thead th { background: #f2f2f2; position: sticky; top: 0; }
table.rows thead tr.cols th { cursor: pointer; user-select: none; }
table.rows thead th[aria-sort="ascending"]::after { content: " \25B2"; }
table.rows thead th[aria-sort="descending"]::after { content: " \25BC"; }
table.rows tbody tr:hover { background: #e8f0fe; }
table.rows td[title] { text-decoration: underline dotted #999; }
.chart svg circle:hover, .chart svg path:hover { stroke: #000; stroke-width: 3; }
)";

// Sorting by a column heading's click; the order is kept in the address (#sort=TABLE:COLUMN:asc),
// so that a link opens the page sorted. Numbers sort as numbers (64K, 1.5M as sizes), "-" last.
constexpr const char* kScript = R"(
(function () {
  "use strict";
  var units = { "": 1, K: 1024, M: 1048576, G: 1073741824, T: 1099511627776 };
  function key(cell) {
    var t = cell.textContent.trim();
    var m = /^~?([-+]?[0-9]+(?:\.[0-9]+)?)([KMGT]?)(?:$|[\s%])/.exec(t);
    if (m) return { num: parseFloat(m[1]) * units[m[2]] };
    if (t === "" || t === "-") return null;
    return { text: t };
  }
  function compare(a, b) {
    if (a === null || b === null) return a === b ? 0 : a === null ? 1 : -1;
    if ("num" in a && "num" in b) return a.num - b.num;
    if ("num" in a) return -1;
    if ("num" in b) return 1;
    return a.text.localeCompare(b.text);
  }
  function sortTable(table, column, ascending) {
    var body = table.tBodies[0];
    if (!body) return;
    var rows = Array.prototype.slice.call(body.rows);
    var keyed = rows.map(function (row, i) { return { row: row, key: key(row.cells[column]), at: i }; });
    keyed.sort(function (a, b) {
      var c = compare(a.key, b.key);
      if (c !== 0 && a.key !== null && b.key !== null && !ascending) c = -c;
      return c !== 0 ? c : a.at - b.at;
    });
    keyed.forEach(function (k) { body.appendChild(k.row); });
    var heads = table.querySelectorAll("thead tr.cols th");
    for (var i = 0; i < heads.length; ++i)
      heads[i].setAttribute("aria-sort", i === column ? (ascending ? "ascending" : "descending") : "none");
  }
  function fromAddress() {
    var m = /^#sort=([A-Za-z0-9_-]+):([0-9]+):(asc|desc)$/.exec(window.location.hash);
    if (!m) return;
    var table = document.getElementById(m[1]);
    if (table && table.tBodies[0] && table.tBodies[0].rows.length > 0 &&
        +m[2] < table.tBodies[0].rows[0].cells.length)
      sortTable(table, +m[2], m[3] === "asc");
  }
  var tables = document.querySelectorAll("table.rows");
  Array.prototype.forEach.call(tables, function (table) {
    var heads = table.querySelectorAll("thead tr.cols th");
    Array.prototype.forEach.call(heads, function (head, column) {
      head.title = "sort by this column";
      head.addEventListener("click", function () {
        var ascending = head.getAttribute("aria-sort") !== "ascending";
        sortTable(table, column, ascending);
        history.replaceState(null, "", "#sort=" + table.id + ":" + column + ":" + (ascending ? "asc" : "desc"));
      });
    });
  });
  fromAddress();
  window.addEventListener("hashchange", fromAddress);
})();
)";

}  // namespace

// Its result goes both between tags and inside double-quoted attributes below, so the escaping has
// to hold for both.
std::string HtmlEscape(std::string_view text) { return XmlEscape(text); }

namespace {

// A hover text's line breaks as references, so that each row of the table stays one line of the
// page.
std::string TitleText(std::string_view text) {
    // Escapes first and replaces the line breaks afterwards; the other way round, the & of each
    // reference would itself be escaped and the hover text would show it literally.
    std::string out;
    for (const char c : HtmlEscape(text)) c == '\n' ? out.append("&#10;") : out.append(1, c);
    return out;
}

}  // namespace

// Builds the table from plain text, escaping each cell, heading, group and title itself, so
// callers must not escape beforehand. The id is what the script writes into the address and looks
// up again, so it has to be unique on the page and keep to letters, digits, _ and -.
std::string HtmlTableText(const HtmlTable& table) {
    std::string s = "<table class=\"rows\" id=\"" + HtmlEscape(table.id) + "\">\n<thead>\n";
    // The optional upper heading row. The spans should add up to the number of headings, or the
    // groups stand over the wrong columns.
    if (!table.groups.empty()) {
        s += "<tr class=\"groups\">";
        for (const auto& [text, span] : table.groups)
            s += "<th colspan=\"" + std::to_string(span) + "\">" + HtmlEscape(text) + "</th>";
        s += "</tr>\n";
    }
    // The script attaches its click handlers to the cells of this row alone and uses their
    // position as the column number. The class keeps the group row above, whose cells span several
    // columns, out of that count.
    s += "<tr class=\"cols\">";
    for (const std::string& heading : table.headings) s += "<th>" + HtmlEscape(heading) + "</th>";
    s += "</tr>\n</thead>\n<tbody>\n";
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto& row = table.rows[r];
        s += "<tr>";
        for (std::size_t c = 0; c < row.size(); ++c) {
            // The flags and titles may be shorter than the rows, or missing altogether, as the
            // titles are for tables of several runs; a cell without an entry is left-aligned and
            // gets no hover text.
            const bool right = c < table.right.size() && table.right[c];
            const bool titled = r < table.titles.size() && c < table.titles[r].size() && !table.titles[r][c].empty();
            s += std::string("<td") + (right ? " class=\"n\"" : "") +
                 (titled ? " title=\"" + TitleText(table.titles[r][c]) + "\"" : std::string()) + ">" +
                 HtmlEscape(row[c]) + "</td>";
        }
        s += "</tr>\n";
    }
    return s + "</tbody>\n</table>\n";
}

// Lists the machine as terms and values. The label, the timing floor and the libraries appear when
// known; the other items are written even when their text is empty.
std::string MachineHtml(const MachineInfo& m) {
    std::string s = "<dl class=\"machine\">\n";
    // The term goes in unescaped, so it must stay a literal of this function; the text may come
    // from a saved run and is escaped.
    const auto item = [&](const char* term, const std::string& text) {
        s += std::string("<dt>") + term + "</dt><dd>" + HtmlEscape(text) + "</dd>\n";
    };
    if (!m.label.empty()) item("label", m.label);
    item("processor", m.cpu);
    item("processors online", std::to_string(m.cores));
    item("governor", m.governor);
    item("kernel", m.kernel);
    item("built by", m.compiler);
    item("load average", Fixed(m.loadAverage, 2));
    // The sentence names both figures, so one without the other shows neither.
    if (m.clockNs && m.handoffNs)
        item("timing floor", "a clock reading " + Fixed(*m.clockNs, 1) + " ns, a hand-off to the threads " +
                                 Fixed(*m.handoffNs, 1) + " ns");
    if (!m.libraries.empty()) {
        std::string libraries;
        for (std::size_t i = 0; i < m.libraries.size(); ++i)
            libraries += (i == 0 ? "" : ", ") + m.libraries[i].first + " " + m.libraries[i].second;
        item("libraries", libraries);
    }
    return s + "</dl>\n";
}

// Explains each codec family once, in the order the labels first name it, however many levels or
// rows it has. Labels that match no codec, and codecs without such a text, are passed over.
std::string CodecBytesHtml(const std::vector<std::string>& codecLabels) {
    std::vector<const CatalogueCodec*> families;
    for (const std::string& label : codecLabels) {
        // Cuts the label at its first colon or blank: "name:9" gives "name". With neither,
        // find_first_of returns npos and substr takes the whole label.
        const std::string_view name = std::string_view(label).substr(0, label.find_first_of(": "));
        // The memcpy codec is tested by name on its own, apart from the catalogue lookup.
        const CatalogueCodec* codec =
            EqualsIgnoreCase(name, MemcpyCodec().name) ? &MemcpyCodec() : FindCatalogueCodec(name);
        // Duplicates are found by address, which works as long as a name leads to the same object
        // each time; the pointers are also read after this loop, so they must not refer to
        // temporaries.
        if (codec != nullptr && !codec->bytes.empty() &&
            std::find(families.begin(), families.end(), codec) == families.end())
            families.push_back(codec);
    }
    // Without a family the heading is left out too, so callers can append the result
    // unconditionally.
    if (families.empty()) return {};
    std::string s = "<h2>What a codec's bytes hold</h2>\n<dl class=\"bytes\">\n";
    for (const CatalogueCodec* codec : families)
        s += "<dt>" + HtmlEscape(codec->name) + "</dt><dd>" + HtmlEscape(codec->bytes) + "</dd>\n";
    return s + "</dl>\n";
}

// Puts a standalone SVG document into the page. An XML declaration is allowed at the start of an
// SVG file but not inside HTML, so it is dropped with the line breaks after it. The rest goes in
// as markup, unescaped, so names within it must have been escaped when the chart was drawn.
std::string InlineSvg(const std::string& svg) {
    std::string_view text(svg);
    if (text.starts_with("<?xml")) {
        const std::size_t end = text.find("?>");
        // The 2 skips the closing "?>" itself; if it is not found, nothing is removed.
        text.remove_prefix(end == std::string_view::npos ? 0 : end + 2);
        while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.remove_prefix(1);
    }
    return "<div class=\"chart\">\n" + std::string(text) + "</div>\n";
}

// Wraps a finished body into the page. The title is plain text and escaped here, while the body is
// HTML already and written as it stands. The script comes after the body because it looks for the
// tables as soon as it runs, and they must have been parsed by then.
void WriteHtmlPage(const std::string& title, const std::string& body, std::ostream& out) {
    // Computed once, on the first page written. The browser hashes exactly what stands between the
    // script tags, so kScript must be written there without even an added line break; otherwise
    // the hash no longer matches and sorting stops working.
    static const std::string scriptHash = "'sha256-" + Base64(Sha256(kScript)) + "'";
    // default-src 'none' is the fallback for loading scripts, styles, images and the like, and the
    // entries after it open single kinds again. base-uri and form-action do not fall back on it
    // and have to be named. The policy stands ahead of the style and script because a policy in a
    // meta element does not govern what was parsed before it.
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'; script-src "
        << scriptHash << "; img-src data:; base-uri 'none'; form-action 'none'\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        << "<title>" << HtmlEscape(title) << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n"
        << "<h1>" << HtmlEscape(title) << "</h1>\n"
        << body << "<script>" << kScript << "</script>\n</body>\n</html>\n";
}

namespace {

// Each speed cell's hover text: the speed's figures in full (SpeedFigures), its interval in MB/s
// above all, which the table gives only as a percent.
std::vector<std::vector<std::string>> SpeedTitles(const Grid& grid, const std::vector<CompareRow>& rows) {
    // One text per cell, in the shape of the grid, with empty meaning no hover text. The rows must
    // be the ones the grid was made from, in the same order, since the row index is used for both.
    std::vector<std::vector<std::string>> titles(rows.size(), std::vector<std::string>(grid.headings.size()));
    // Finds the speed columns by their exact heading, so rewording a heading in the grid silently
    // loses its hover texts. A substring search would not do: "decompress MB/s" contains "compress
    // MB/s".
    for (std::size_t c = 0; c < grid.headings.size(); ++c)
        for (const bool decompress : {false, true})
            if (grid.headings[c] == (decompress ? "decompress MB/s" : "compress MB/s"))
                for (std::size_t r = 0; r < rows.size(); ++r) titles[r][c] = SpeedFigures(rows[r], decompress);
    return titles;
}

// Each run's estimates for its whole input: the headline, then a small table of the estimated rows.
std::string EstimatesHtml(const RunsTable& table, const std::vector<CompareRun>& runs) {
    // Stays empty when no run has estimates, so both page writers add the result without asking.
    std::string s;
    const std::vector<EstimatedRun> estimated = EstimatedRuns(table, runs);
    for (std::size_t i = 0; i < estimated.size(); ++i) {
        const EstimatedRun& e = estimated[i];
        s += IsOneRun(table) ? "<h2>Estimated for the whole input</h2>\n"
                             : "<h3>Estimated for the whole input: " + HtmlEscape(e.label) + "</h3>\n";
        s += "<p>" + HtmlEscape(EstimateHeadline(e.rows, e.Settings())) + ".</p>\n";
        // The first table is "estimates", the next "estimates2", then "estimates3": the ids differ
        // so that a sort kept in the address finds its own table.
        const std::string id = "estimates" + (i == 0 ? std::string() : std::to_string(i + 1));
        const std::vector<std::string> headings = {"codec", "ratio (95% interval)", "whole input",
                                                   "compressed (95% interval)", "from", "note"};
        // Filled by position: id, no groups, headings, alignment, and rows still to come. The
        // cells pushed below must keep the order of these headings.
        HtmlTable html{id, {}, headings, {false, true, true, true, true, false}, {}};
        for (const CompareRow& row : e.rows)
            if (row.estimate) {
                const EstimateWords w = WordsOf(row);
                html.rows.push_back({w.label, w.ratio, w.whole, w.compressed, w.units, w.unseen});
            }
        s += HtmlTableText(html);
    }
    return s;
}

// Of one run: what it was measured on, its rows with every figure, the choice when criteria were
// given, and the chart of its rows (over the link, the chosen row marked).
void WriteOneRun(const std::vector<CompareRow>& rows, const MachineInfo* machine, double linkMbps,
                 const RunChoice* choice, const std::string& estimates, std::ostream& out) {
    // Collects the sections in page order and writes them at the end. The grid, the hover texts
    // and the chart are all made from the same rows in the same order, so an index means the same
    // row in each.
    std::string body;
    if (machine != nullptr) body += "<h2>Measured on</h2>\n" + MachineHtml(*machine);
    const Grid grid = RowsGrid(rows, linkMbps);
    body += "<h2>Rows</h2>\n" +
            HtmlTableText({"rows", {}, grid.headings, grid.right, grid.rows, SpeedTitles(grid, rows)});
    // The hint appears when at least one row has timings; rows without them have no such figures
    // to point at.
    if (std::any_of(rows.begin(), rows.end(), [](const CompareRow& r) { return r.compress || r.decompress; }))
        body += "<p>Point at a speed for its 95% interval in MB/s, its clock and the fastest sample.</p>\n";
    for (const std::string& line : RowsLegend(rows)) body += "<p>" + HtmlEscape(line) + "</p>\n";
    body += estimates;
    // The winner is an index into choice->rows, and the chart applies it to rows, so the caller
    // must pass the same rows for both. Without a choice, or with one that has no winner, it stays
    // empty and no row is marked.
    std::optional<std::size_t> winner;
    if (choice != nullptr) {
        body += ChoiceHtml(choice->rows, choice->choice, choice->criteria);
        if (const Candidate* w = choice->choice.Winner()) winner = w->row;
    }
    std::vector<std::string> labels;
    for (const CompareRow& row : rows) labels.push_back(row.codec);
    body += CodecBytesHtml(labels);
    body += std::string("<h2>Ratio against speed") + (linkMbps > 0 ? " and time end to end" : "") + "</h2>\n" +
            InlineSvg(CompareChartSvg(rows, linkMbps, winner));
    WriteHtmlPage("blockbench compare", body, out);
}

// Of several runs: each run's machine, the rows in every run and those not, and each run's front.
void WriteSeveralRuns(const RunsTable& table, const std::vector<CompareRun>& runs, const ChooseCriteria* criteria,
                      std::ostream& out) {
    std::string body = "<h2>Runs</h2>\n";
    for (std::size_t r = 0; r < table.labels.size(); ++r) {
        // The labels number the table's groups, not the runs; runOf leads from a group to its
        // entry in runs.
        const CompareRun& run = runs[table.runOf[r]];
        body += "<h3>" + HtmlEscape(table.labels[r]) + " <small>(" + HtmlEscape(run.name) + ")</small></h3>\n";
        body += run.hasMachine ? MachineHtml(run.machine) : "<p>No machine recorded.</p>\n";
        body += "<p>" + HtmlEscape(SettingsLine(run)) + ".</p>\n";
    }
    body += std::string("<p>") + RunsNote() + "</p>\n";
    const std::vector<double> links = GroupLinks(table, runs, criteria);
    // The number of columns each group takes, the same for every group because the table has one
    // set of headings.
    const int columns = static_cast<int>(GroupColumns(links));
    const auto tableOf = [&](const std::vector<RunsTable::Line>& lines, const char* id) {
        const Grid grid = RunsGrid(table, lines, false, links);
        // The headings left after the groups' own columns describe the row itself: with 11
        // headings and 2 groups of 4 columns, 11 - 8 = 3 key columns. The "row" group spans these,
        // and each label below spans its 4.
        const int keyColumns = static_cast<int>(grid.headings.size()) - columns * static_cast<int>(table.labels.size());
        HtmlTable html{id, {{"row", keyColumns}}, grid.headings, grid.right, grid.rows};
        for (const std::string& label : table.labels) html.groups.emplace_back(label, columns);
        return HtmlTableText(html);
    };
    body += "<h2>In every run</h2>\n";
    // This section keeps its heading and says so when it has no rows, whereas the partial one is
    // left out entirely. The two ids differ so that each table can be sorted by address.
    body += table.shared.empty() ? "<p>No row is in every run.</p>\n" : tableOf(table.shared, "shared");
    if (!table.partial.empty()) body += "<h2>Not in every run</h2>\n" + tableOf(table.partial, "partial");
    body += EstimatesHtml(table, runs);
    for (const RunChoice& c : ChoicesOf(table, runs, criteria)) body += ChoiceHtml(c.rows, c.choice, c.criteria, c.run);
    std::vector<std::string> labels;
    // Takes codecs from both lists, so one that ran in a single run is explained too; repeated
    // labels do no harm, since CodecBytesHtml drops them.
    for (const auto* lines : {&table.shared, &table.partial})
        for (const RunsTable::Line& line : *lines) labels.push_back(line.key.codec);
    body += CodecBytesHtml(labels);
    body += "<h2>Pareto fronts</h2>\n" + InlineSvg(RunsChartSvg(table));
    WriteHtmlPage("blockbench report", body, out);
}

}  // namespace
}  // namespace bb::report

namespace bb {

// Picks the page by the number of runs. For one run, the rows come from the choice when there is
// one, so that its winner's index fits them, and otherwise straight from the table.
void WriteHtmlText(const RunsTable& table, const std::vector<CompareRun>& runs, std::ostream& out,
                   const ChooseCriteria* criteria) {
    if (!IsOneRun(table)) return report::WriteSeveralRuns(table, runs, criteria, out);
    const CompareRun& run = runs[table.runOf[0]];
    // Kept in a local because the page is given a pointer to its first element, which must live
    // until the page is written.
    const std::vector<RunChoice> choices = ChoicesOf(table, runs, criteria);
    // The choice is over the rows in the table's order, which are the rows the page draws.
    report::WriteOneRun(choices.empty() ? GroupRows(table, 0) : choices[0].rows,
                        run.hasMachine ? &run.machine : nullptr, LinkOf(run, criteria),
                        choices.empty() ? nullptr : &choices[0], report::EstimatesHtml(table, runs), out);
}

}  // namespace bb
