// The workbench's parts without a window: the run controller filling the model, sorting, the
// "all files" rows, cancelling, errors on rows, the comparison of saved runs, the settings, export,
// the folder walk, the presets, the event loop during a run, and the Choose panel's criteria and mark.
#include <QDir>
#include <QFont>
#include <QSettings>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "app/workbench/choose_panel.h"
#include "app/workbench/codec_items.h"
#include "app/workbench/export.h"
#include "app/workbench/input_scan.h"
#include "app/workbench/results_model.h"
#include "app/workbench/run_controller.h"
#include "app/workbench/workbench_settings.h"
#include "report/formats.h"
#include "report/runs.h"
#include "workbench_support.h"

using namespace workbenchtest;

// Checks the workbench's model, controller, settings, export, folder scan and codec lists through
// their public calls, with no window shown. The tests that measure share one path: WriteFile makes
// the input in a QTemporaryDir, Connect wires a RunController to a ResultsModel, Start begins the
// run, and a QSignalSpy turns the event loop until finished arrives. The others fill a
// ResultsModel with made-up rows from Row, or call the free functions directly. No state is kept
// between tests, so each can run alone. What the model shows is read through index().data() with
// the role a view would use, so display text, sort value and tooltip are checked separately.
class WorkbenchTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this once, before the first test. Test mode sends the standard locations to
    // separate test folders for the whole process.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }  // leave the user's settings alone

    // Each speed has its interval beside it as the text table writes it ("±%": half of it in
    // percent, or "n=3, no interval"), its figures in full on hover, and a tie with the fastest
    // marked.
    void SpeedsShowTheirIntervals() {
        // One million source bytes at 0.01 s make 100 MB/s, and at 0.001 s 1000 MB/s. Those are
        // the figures expected in the cells below.
        bb::CompareRow row = Row("zstd:3", 500000, 100, 1000);
        bb::Timing& c = *row.compress;
        c.median = c.wallMedian = 0.01;
        // The interval is in seconds, so its ends swap when turned into speeds: 0.008 s is 125
        // MB/s and 0.0125 s is 80 MB/s. Half of that width, 22.5, over the headline of 100 gives
        // the 22.5% expected.
        c.interval = bb::Interval{0.008, 0.0125};
        // The number of samples is what the tooltip reports as rounds, 12 here.
        c.wall = c.cpu = std::vector<double>(12, 0.01);
        bb::Timing& d = *row.decompress;
        d.median = d.cpuMedian = 0.001;
        // Unlike the CPU median on purpose: with cpuClock set the tooltip must name CPU time as
        // the source of the headline and give the wall clock's 500 MB/s on a line of its own.
        d.wallMedian = 0.002;
        d.cpuClock = true;
        // Three samples are below the six that an interval needs, so d.interval stays unset and
        // the cell must say so instead of showing a percentage.
        d.wall = d.cpu = std::vector<double>(3, 0.001);
        row.tiedDecompress = true;
        bb::ResultsModel model;
        model.AddRow(row, QStringLiteral("a warning"));
        // Reads a cell of the single row, by default as the view would display it.
        const auto cell = [&](int column, int role = Qt::DisplayRole) { return model.index(0, column).data(role); };
        QCOMPARE(model.headerData(bb::ResultsModel::CompressInterval, Qt::Horizontal).toString(), "\u00B1%");
        QCOMPARE(cell(bb::ResultsModel::CompressInterval).toString(), "22.5");
        QCOMPARE(cell(bb::ResultsModel::CompressInterval, bb::ResultsModel::SortRole).toDouble(), 22.5);
        QCOMPARE(cell(bb::ResultsModel::DecompressInterval).toString(), "n=3, no interval");
        // With no interval there is no number to sort by, so the sort role gives an invalid
        // QVariant and not the display text.
        QVERIFY(!cell(bb::ResultsModel::DecompressInterval, bb::ResultsModel::SortRole).isValid());
        QCOMPARE(cell(bb::ResultsModel::CompressMBps).toString(), "100.0");
        // The tie mark is part of the display text, so code that needs the number must not parse
        // this cell.
        QCOMPARE(cell(bb::ResultsModel::DecompressMBps).toString(), "1000.0 \u2248");
        QCOMPARE(cell(bb::ResultsModel::CompressMBps, Qt::ToolTipRole).toString(),
                 "compress 100.00 MB/s: the median of 12 rounds, wall clock\n"
                 "95% interval 80.00\u2013125.00 MB/s (\u00B1" "22.5%)\nfastest 100.00 MB/s\n\na warning");
        QCOMPARE(cell(bb::ResultsModel::DecompressInterval, Qt::ToolTipRole).toString(),
                 "decompress 1000.00 MB/s: the median of 3 rounds, CPU time (the machine was busy)\n"
                 "n=3, no interval (it needs 6 rounds)\nwall clock median 500.00 MB/s\nfastest 1000.00 MB/s\n"
                 "\u2248 cannot be told apart from the fastest row of its file\n\na warning");
        // A column without figures of its own shows just the row's warning. The speed columns
        // above put the same warning after their figures, past an empty line.
        QCOMPARE(cell(bb::ResultsModel::Codec, Qt::ToolTipRole).toString(), "a warning");
    }

    // Two files by two codecs give four live rows. The two rows over both files, one for each
    // codec, come with the finished signal, when Connect's handler replaces the model's rows with
    // controller.Rows().
    void RowsArriveLiveThenAllFilesRowsAtTheEnd() {
        QTemporaryDir dir;
        const QStringList files{WriteFile(dir, "a.txt", 3000), WriteFile(dir, "b.txt", 5000)};
        bb::RunController controller;
        bb::ResultsModel model;
        // Must come before the counting lambda is connected: slots run in the order of connection,
        // so the model has added its row by the time the lambda reads rowCount(). The other way
        // round the counts would begin at 0.
        Connect(controller, model);
        QList<int> countsSeenLive;
        connect(&controller, &bb::RunController::rowDone, this, [&] { countsSeenLive << model.rowCount(); });
        QSignalSpy finished(&controller, &bb::RunController::finished);
        // Zero seconds per measurement keeps the run as short as it can be. This test looks at the
        // order of rows, not at speeds.
        QVERIFY(controller.Start(Options(files, 0)));
        QVERIFY(!controller.Start(Options(files, 0)));  // one run at a time
        QVERIFY(finished.wait(30000));
        QCOMPARE(countsSeenLive, (QList<int>{1, 2, 3, 4}));
        QCOMPARE(finished.front().at(0).toBool(), true);   // all verified
        QCOMPARE(finished.front().at(1).toBool(), false);  // not cancelled
        QCOMPARE(model.rowCount(), 6);
        for (int r = 0; r < 6; ++r) {
            const QString file = model.index(r, bb::ResultsModel::File).data().toString();
            // The rows are grouped by file in the order the files were given, and the totals stand
            // last.
            QCOMPARE(file, r < 4 ? (r < 2 ? "a.txt" : "b.txt") : "all files");
            QCOMPARE(model.index(r, bb::ResultsModel::Status).data().toString(), "yes");
        }
        // Row 4 is the first total: 3000 + 5000 bytes.
        QCOMPARE(model.index(4, bb::ResultsModel::Source).data().toLongLong(), 8000);
    }

    // The workbench's comparison, compare --baseline and report match the same pair of saved
    // runs alike: the same rows get the same changes, a file of another size the same note, and
    // two rows of one key the same refusal, naming both rows.
    void ComparisonMatchesAsBaselineAndReportDo() {
        const bb::CompareRun laptop = bb::ReadCompareRunFile(BLOCKBENCH_FIXTURES "/x86-laptop.json");
        bb::CompareRun arm = bb::ReadCompareRunFile(BLOCKBENCH_FIXTURES "/arm-board.json");
        // Two changes agree when both are absent, or when both are present with equal percent and
        // noise. The doubles are compared with ==, so the three ways must arrive at the very same
        // value, not a near one.
        const auto same = [](const std::optional<bb::CompareRow::Change>& a,
                             const std::optional<bb::CompareRow::Change>& b) {
            return a.has_value() == b.has_value() && (!a || (a->percent == b->percent && a->noise == b->noise));
        };
        // The first run is the reference, so the laptop takes the baseline's part here and the arm
        // board's cells, at index 1, carry the changes.
        const bb::RunsTable table = bb::MatchRuns({laptop, arm});
        // Report rows are looked up by key because the table splits them into shared and partial
        // lines and need not keep the run's order. Both lists are read, so a row that just the arm
        // board has is found too.
        std::map<bb::RowKey, bb::CompareRow> byReport;
        for (const auto* lines : {&table.shared, &table.partial})
            for (const auto& line : *lines)
                if (line.cells[1]) byReport.emplace(line.key, *line.cells[1]);
        // ApplyBaseline writes the changes into the rows it is given, so it works on a copy and
        // arm.rows stays as read for the model below.
        std::vector<bb::CompareRow> baseline = arm.rows;
        bb::ApplyBaseline(baseline, laptop.rows);
        bb::ResultsModel model;
        for (const bb::CompareRow& row : arm.rows) model.AddRow(row, QString());
        model.CompareWith(laptop.rows, laptop.name);
        const std::vector<bb::CompareRow> workbench = model.Rows();
        QCOMPARE(workbench.size(), baseline.size());
        int changes = 0, notes = 0;
        for (std::size_t i = 0; i < baseline.size(); ++i) {
            // at() throws when the report lacks a row, so a row lost by MatchRuns fails the test
            // instead of going uncompared.
            const bb::CompareRow& report = byReport.at(bb::KeyOf(baseline[i]));
            // The model must keep the order in which rows were added, or index i would pair
            // different rows in the checks that follow.
            QVERIFY2(bb::KeyOf(workbench[i]) == bb::KeyOf(baseline[i]), baseline[i].codec.c_str());
            for (const bb::CompareRow* other : {&report, &workbench[i]}) {
                QVERIFY2(same(other->compressChange, baseline[i].compressChange), baseline[i].codec.c_str());
                QVERIFY2(same(other->decompressChange, baseline[i].decompressChange), baseline[i].codec.c_str());
                QCOMPARE(other->changeNote, baseline[i].changeNote);
            }
            // The totals keep the loop from passing on nothing: three results with no change at
            // all would also agree with each other.
            changes += baseline[i].compressChange ? 1 : 0;
            notes += baseline[i].changeNote.empty() ? 0 : 1;
        }
        QCOMPARE(changes, 3);  // text.txt's LZ4, zstd:3 and memcpy
        QCOMPARE(notes, 1);    // data.bin, of another size in the laptop's run

        // One row twice: each refuses it alike, naming the rows.
        arm.rows.push_back(arm.rows[0]);
        // Runs a match and returns its refusal from ": rows " onward, since what stands before
        // that may differ between callers. A match that goes through yields "accepted", which
        // cannot equal the expected text. A message without the marker makes substr throw
        // std::out_of_range, so that fails as well.
        const auto refusal = [](const std::function<void()>& match) {
            try {
                match();
            } catch (const bb::Error& e) {
                const std::string text = e.what();
                return text.substr(text.find(": rows "));
            }
            return std::string("accepted");
        };
        // Rows are numbered from 1. The copy was appended last, so its number equals the size of
        // the list after the push.
        const std::string expected = ": rows 1 and " + std::to_string(arm.rows.size()) + " both measure text.txt with LZ4";
        bb::ResultsModel twice;
        for (const bb::CompareRow& row : arm.rows) twice.AddRow(row, QString());
        const std::string byModel = refusal([&] { twice.CompareWith(laptop.rows, laptop.name); });
        // A prefix is enough here, as the message may go on after the codec. The other ways are
        // then held to the model's whole text.
        QVERIFY2(byModel.starts_with(expected), byModel.c_str());
        QCOMPARE(refusal([&] { bb::MatchRuns({laptop, arm}); }), byModel);
        // The rows are copied inside the lambda because ApplyBaseline may change its first
        // argument.
        QCOMPARE(refusal([&] {
                     std::vector<bb::CompareRow> rows = arm.rows;
                     bb::ApplyBaseline(rows, laptop.rows);
                 }),
                 byModel);
        QCOMPARE(refusal([&] { bb::MatchRuns({arm, laptop}); }), byModel);  // as the first run too
        // The refusal must come before any row is touched, so a failed comparison does not leave
        // the model half compared.
        QVERIFY(!twice.Rows()[0].compressChange.has_value());              // nothing was changed
    }

    // Sorts through a proxy, as a table view can, and reads the codec names back in the resulting
    // order.
    void SortsNumbersAsNumbers() {
        bb::ResultsModel model;
        // The values are chosen so that numeric and text order differ: sizes of 9, 100 and 20 sort
        // as A, C, B by number but as B, C, A by text.
        model.AddRow(Row("A", 9, 50, 800), {});
        model.AddRow(Row("B", 100, 700, 90), {});
        model.AddRow(Row("C", 20, 6, 1000), {});
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        // A proxy sorts by the display role unless told otherwise, and that role holds formatted
        // text.
        proxy.setSortRole(bb::ResultsModel::SortRole);
        // As text each column would sort otherwise: "100" < "20" < "9", "50.0" < "6.0" < "700.0".
        const struct {
            int column;
            QStringList codecs;
        } cases[] = {{bb::ResultsModel::Compressed, {"A", "C", "B"}},
                     {bb::ResultsModel::Ratio, {"A", "C", "B"}},
                     {bb::ResultsModel::CompressMBps, {"C", "A", "B"}},
                     {bb::ResultsModel::DecompressMBps, {"B", "A", "C"}}};
        // Ratio is the compressed size over the same million bytes, so it shares the order of
        // Compressed. Compress speeds of 6, 50 and 700 give C, A, B, and decompress speeds of 90,
        // 800 and 1000 give B, A, C.
        for (const auto& c : cases) {
            proxy.sort(c.column, Qt::AscendingOrder);
            QStringList codecs;
            for (int r = 0; r < proxy.rowCount(); ++r)
                codecs << proxy.index(r, bb::ResultsModel::Codec).data().toString();
            QCOMPARE(codecs, c.codecs);
        }
    }

    void EndToEndIsCompressPlusTransferPlusDecompress() {
        // 1 MB at 100 MB/s and 200 MB/s: 0.01 s + 0.005 s; 250 kB over 100 Mbit/s: 0.02 s.
        const bb::CompareRow row = Row("A", 250000, 100, 200);
        // The transfer part is 250,000 bytes times 8, or 2,000,000 bits, over 100,000,000 bits a
        // second. QCOMPARE allows doubles a small relative difference, so rounding in the sum does
        // no harm.
        QCOMPARE(*bb::EndToEndSeconds(row, 100), 0.035);
        // A link speed of 0 means that none is set. The result is then empty, not an infinite
        // time.
        QVERIFY(!bb::EndToEndSeconds(row, 0));
        bb::ResultsModel model;
        model.AddRow(row, {});
        // Before SetLinkMbps the model has no link speed, so the cell has nothing to sort by.
        // Setting it afterwards must reach rows that are already there.
        QVERIFY(!model.index(0, bb::ResultsModel::EndToEnd).data(bb::ResultsModel::SortRole).isValid());
        model.SetLinkMbps(100);
        QCOMPARE(model.index(0, bb::ResultsModel::EndToEnd).data(bb::ResultsModel::SortRole).toDouble(), 0.035);
    }

    void CancelKeepsTheFinishedRows() {
        QTemporaryDir dir;
        QStringList files;
        // Six files by two codecs would make twelve rows if the run were left to finish.
        for (int i = 0; i < 6; ++i) files << WriteFile(dir, QStringLiteral("f%1").arg(i), 20000);
        bb::RunController controller;
        bb::ResultsModel model;
        Connect(controller, model);
        // Cancels from the signal for the first row. Later rows may call Cancel again, which must
        // do no harm.
        connect(&controller, &bb::RunController::rowDone, &controller, &bb::RunController::Cancel);
        QSignalSpy finished(&controller, &bb::RunController::finished);
        // Each step runs 0.05 s, so the cancel after the first row lands long before the twelfth.
        QVERIFY(controller.Start(Options(files, 0.05)));
        QVERIFY(finished.wait(30000));
        // The second argument of finished tells a cancelled run from a completed one.
        QCOMPARE(finished.front().at(1).toBool(), true);
        const auto rows = controller.Rows();
        // At least the row that caused the cancel must be kept, and fewer than twelve shows that
        // the run did stop early.
        QVERIFY2(!rows.empty() && rows.size() < 12, qPrintable(QString::number(rows.size())));
        // Connect's finished handler has replaced the model's rows by now, so model and controller
        // must hold the same number.
        QCOMPARE(model.rowCount(), static_cast<int>(rows.size()));
        QCOMPARE(model.Rows().front().codec, std::string("SynLZ"));
        QVERIFY(model.Rows().front().verified);
    }

    void AFileThatCannotBeReadGetsAMarkedRowAndTheRunGoesOn() {
        QTemporaryDir dir;
        const QString good = WriteFile(dir, "good.txt", 2000);
        const QString missing = dir.filePath("gone.txt");
        bb::RunController controller;
        bb::ResultsModel model;
        Connect(controller, model);
        QSignalSpy finished(&controller, &bb::RunController::finished);
        // The missing file goes first, so the rows of good.txt prove that the run went on past the
        // failure.
        QVERIFY(controller.Start(Options({missing, good}, 0)));
        QVERIFY(finished.wait(30000));
        // An unread file makes the run's verdict false even though the rows that were measured are
        // verified.
        QCOMPARE(finished.front().at(0).toBool(), false);
        // Rows() leaves out the unread file while rowCount() includes it, so the two must not be
        // used for one another.
        QCOMPARE(model.Rows().size(), std::size_t{2});  // good.txt's two codecs
        // The unread file's row stands after the measured ones, although its file was named first.
        const int last = model.rowCount() - 1;
        QCOMPARE(model.index(last, bb::ResultsModel::Status).data().toString(), "not read");
        const QString tip = model.index(last, bb::ResultsModel::Codec).data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains("gone.txt"), qPrintable(tip));
        // The background sets the unread row apart, and a measured row has none.
        QVERIFY(model.index(last, 0).data(Qt::BackgroundRole).isValid());
        QVERIFY(!model.index(0, 0).data(Qt::BackgroundRole).isValid());
    }

    void SettingsRoundTrip() {
        QTemporaryDir dir;
        const QString path = dir.filePath("workbench.ini");
        {
            // A settings file with nothing in it must load as the defaults. The braces end this
            // QSettings before another one writes to the same path.
            QSettings empty(path, QSettings::IniFormat);
            const bb::WorkbenchSettings defaults = bb::LoadWorkbenchSettings(empty);
            QCOMPARE(defaults.codecs.size(), static_cast<qsizetype>(bb::FastCodecsPreset().size()));
            QCOMPARE(defaults.threads, 1);
            // The constant is a fraction while the setting is in percent, hence the factor of 100.
            QCOMPARE(defaults.precisionPercent, bb::kDefaultPrecision * 100);
            QCOMPARE(defaults.choose, bb::ChooseSettings{});
        }
        bb::WorkbenchSettings chosen;
        chosen.inputs = {"/data/a.bin", "/data/folder"};
        chosen.codecs = {"zstd:-3", "LZ4HC:12"};
        chosen.blockSize = 65536;
        chosen.filters = "none,delta:4";
        chosen.records = static_cast<int>(bb::RecordsChoice::Lines);
        chosen.dictSize = 16384;
        chosen.threads = 3;
        chosen.seconds = 0.75;
        chosen.precisionPercent = 0.5;
        chosen.linkMbps = 12.5;
        chosen.chartMode = 2;
        chosen.lastFolder = "/data";
        // The values are taken by position, so a change in the order of ChooseSettings's fields
        // changes what each number here stands for.
        chosen.choose = {static_cast<int>(bb::Objective::Cost), 150, 900.5, 64, 0.45, 0.03, 36, 0.08, 0.12, 7};
        {
            // The destructor of QSettings writes pending changes to disk, so the block must close
            // before the file is read back below.
            QSettings out(path, QSettings::IniFormat);
            bb::SaveWorkbenchSettings(out, chosen);
        }
        QSettings in(path, QSettings::IniFormat);
        // Compares the whole struct, so a field that is saved but not loaded, or the reverse,
        // shows up once its value here differs from its default.
        QCOMPARE(bb::LoadWorkbenchSettings(in), chosen);
        // No codec chosen stays no codec, not the preset.
        chosen.codecs.clear();
        // An emptied list has to be stored as such: if it looked like a missing key, loading would
        // bring back the preset as it does for the empty file above.
        bb::SaveWorkbenchSettings(in, chosen);
        QVERIFY(bb::LoadWorkbenchSettings(in).codecs.isEmpty());
    }

    // The panel's values as Choose takes them: 0 is no constraint, the heap in MiB is bytes, the
    // link speed is the Measurement box's, and the prices go with the cost objective alone.
    void ChoosePanelValuesAreTheCriteria() {
        bb::ChooseSettings values;
        values.minDecompressMBps = 250;
        // 1.5 MiB times 1,048,576 is the 1,572,864 bytes expected below, so the fraction must
        // survive until after the multiplication.
        values.maxHeapMiB = 1.5;
        values.storagePerGbMonth = 0.5;
        values.reads = 3;
        bb::ChooseCriteria criteria = bb::CriteriaOf(values, 12.5);
        QCOMPARE(criteria.objective, bb::Objective::Size);
        // The fields left at 0 must come out as absent, not as a limit of 0. A maximum ratio of 0
        // would rule out each row.
        QVERIFY(!criteria.minCompressMBps && !criteria.maxRatio && !criteria.cost);
        // value_or(0) turns a missing value into a failed comparison, where dereferencing an empty
        // optional would be undefined.
        QCOMPARE(criteria.minDecompressMBps.value_or(0), 250.0);
        QCOMPARE(criteria.maxHeapBytes.value_or(0), std::int64_t{1572864});
        QCOMPARE(criteria.linkMbps, 12.5);
        values.objective = static_cast<int>(bb::Objective::Cost);
        criteria = bb::CriteriaOf(values, 0);
        QVERIFY(criteria.cost.has_value());
        QCOMPARE(criteria.cost->storagePerGbMonth, 0.5);
        QCOMPARE(criteria.cost->reads, 3.0);
        // A price field that was not touched passes on its default from ChooseSettings.
        QCOMPARE(criteria.cost->months, bb::ChooseSettings{}.months);
        // A remembered objective from elsewhere is still one of the five.
        values.objective = 99;
        QCOMPARE(bb::CriteriaOf(values, 0).objective, bb::Objective::Cost);
    }

    // The mark goes on the measured row it names, whatever unread files' rows lie between, and
    // goes when the rows are replaced.
    void ChosenRowIsMarkedAmongUnreadFiles() {
        bb::ResultsModel model;
        model.AddRow(Row("LZ4", 600000, 500, 2000), {});
        model.AddUnreadFile("/gone.txt", "No such file or directory");
        model.AddRow(Row("zstd:3", 400000, 100, 800), {});
        // Collects the codecs of the marked rows over the whole model, so a mark left behind on an
        // earlier row is noticed as well as a missing one.
        const auto marked = [&model] {
            QStringList codecs;
            for (int r = 0; r < model.rowCount(); ++r)
                if (model.index(r, bb::ResultsModel::Ratio).data(bb::ResultsModel::ChosenRole).toBool())
                    codecs << model.index(r, bb::ResultsModel::Codec).data().toString();
            return codecs;
        };
        // The index counts measured rows alone: 1 is zstd:3, which is row 2 of the model because
        // the unread file's row lies between.
        model.SetChosen(1);
        QCOMPARE(marked(), QStringList{"zstd:3"});
        // The mark shows as a bold font in the File column too, not just in the Ratio column that
        // marked() reads. An unmarked row gives no font and leaves the view its own.
        QVERIFY(model.index(2, bb::ResultsModel::File).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!model.index(0, bb::ResultsModel::File).data(Qt::FontRole).isValid());
        model.SetChosen(0);
        QCOMPARE(marked(), QStringList{"LZ4"});
        // An index past the end clears the earlier mark and does not keep it.
        model.SetChosen(5);  // no such row
        QCOMPARE(marked(), QStringList{});
        model.SetChosen(0);
        // The same rows are put back, and the mark still goes: an index chosen for one set of rows
        // is not carried over to the next.
        model.SetFinalRows(model.Rows());
        QCOMPARE(marked(), QStringList{});
    }

    // Writes the same two rows in each format and compares the file with what WriteCompareRows
    // gives for them. The upper-case "r.JSON" shows that the extension is matched without regard
    // to case.
    void ExportWritesCompareFormats() {
        QTemporaryDir dir;
        const std::vector<bb::CompareRow> rows{Row("SynLZ", 120000, 900, 2000), Row("zstd:1", 110000, 500, 1500)};
        const struct {
            const char* name;
            bb::CompareFormat format;
            const char* firstLineStart;
        } cases[] = {{"r.csv", bb::CompareFormat::Csv, "file,codec,source_bytes"},
                     {"r.JSON", bb::CompareFormat::Json, "{"},
                     {"r.md", bb::CompareFormat::Markdown, ""},
                     {"r.markdown", bb::CompareFormat::Markdown, ""},
                     {"r.html", bb::CompareFormat::Html, "<!DOCTYPE html>"},
                     {"r.htm", bb::CompareFormat::Html, "<!DOCTYPE html>"}};
        for (const auto& c : cases) {
            const QString path = dir.filePath(c.name);
            QCOMPARE(bb::CompareFormatForFile(path.toStdString()), c.format);
            QString error;
            QVERIFY2(bb::ExportRows(rows, c.format, bb::MachineInfo{}, path, {}, error), qPrintable(error));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            // Byte for byte what compare --format writes.
            std::ostringstream written;
            // Must equal the default MachineInfo handed to ExportRows above, as the two texts are
            // compared whole.
            const bb::MachineInfo machine;
            bb::WriteCompareRows(rows, c.format, written, &machine);
            QCOMPARE(text, QString::fromStdString(written.str()));
            QVERIFY2(text.startsWith(c.firstLineStart), qPrintable(text.left(80)));
            QVERIFY(text.contains("zstd:1") && text.contains("120000"));
            // The header line and one line for each of the two rows.
            if (c.format == bb::CompareFormat::Csv) QCOMPARE(text.count('\n'), 3);
            if (c.format == bb::CompareFormat::Markdown) QVERIFY(text.contains("| SynLZ"));
            // The JSON must also be readable by the project's own reader, as a saved run is loaded
            // again for comparison.
            if (c.format == bb::CompareFormat::Json)
                QCOMPARE(bb::ReadCompareJson(text.toStdString()).size(), rows.size());
        }
        QString error;
        // No extension, or one of no format: the table, as compare writes it by default.
        for (const char* name : {"results", "r.txt", "r.", "dir.md/r"})
            QCOMPARE(bb::CompareFormatForFile(dir.filePath(name).toStdString()), bb::CompareFormat::Table);
        // A folder that does not exist is reported through the return value and the error text,
        // which has to name the path.
        QVERIFY(!bb::ExportRows(rows, bb::CompareFormat::Csv, bb::MachineInfo{}, dir.filePath("no/such/folder/r.csv"),
                                {}, error));
        QVERIFY2(error.contains("no/such/folder"), qPrintable(error));
    }

    // Scans a small tree twice, the second time with a folder that cannot be opened. Either way
    // the scan must report the trouble and still return the files it could reach.
    void FolderWalkCountsFilesAndReportsUnreadableFolders() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("sub/deeper"));
        WriteFile(dir, "a.txt", 3);
        WriteFile(dir, "sub/deeper/b.bin", 5);
        const QString c = WriteFile(dir, "c.txt", 7);
        // c.txt named again, and through the folder: counted once.
        bb::InputScan scan = bb::ScanInputs({dir.path(), c, dir.filePath("missing")});
        // a.txt, sub/deeper/b.bin and c.txt, of 3 + 5 + 7 = 15 bytes. Counting c.txt again would
        // give 4 files or 22 bytes.
        QCOMPARE(scan.files.size(), 3);
        QCOMPARE(scan.totalBytes, 15);
        QCOMPARE(scan.problems, QStringList{"not found: " + dir.filePath("missing")});

        QVERIFY(QDir(dir.path()).mkdir("locked"));
        WriteFile(dir, "locked/secret", 11);
        // An empty permission set takes away reading and searching, so the walk can see the folder
        // but not what is in it.
        QVERIFY(QFile::setPermissions(dir.filePath("locked"), QFileDevice::Permissions()));
        // Permission bits do not stop root, so the rest would fail there. The permissions are put
        // back before the skip so that QTemporaryDir can delete the folder.
        if (geteuid() == 0) {
            QFile::setPermissions(dir.filePath("locked"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("root reads every folder, so no folder is unreadable here");
        }
        scan = bb::ScanInputs({dir.path()});
        // Put back before the checks, not after: a failing QCOMPARE returns from the test at once,
        // and the locked folder would then stay on disk.
        QFile::setPermissions(dir.filePath("locked"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Still three, as the file inside the locked folder cannot be counted.
        QCOMPARE(scan.files.size(), 3);
        QCOMPARE(scan.problems, QStringList{"cannot read folder: " + dir.filePath("locked")});
    }

    void PresetsNameCodecsOfTheList() {
        QStringList items;
        for (const bb::CodecItem& item : bb::WorkbenchCodecItems()) items << QString::fromStdString(item.label);
        // removeDuplicates returns how many entries it took out. Labels must be unique because
        // ChoicesFor finds a codec by its label alone.
        QCOMPARE(items.removeDuplicates(), 0);
        for (const auto& preset : {bb::FastCodecsPreset(), bb::DefaultLevelsPreset()}) {
            for (const std::string& label : preset)
                QVERIFY2(items.contains(QString::fromStdString(label)), label.c_str());
            // ChoicesFor drops what it does not know, so equal sizes show that each label of the
            // preset was resolved.
            QCOMPARE(bb::ChoicesFor(preset).size(), preset.size());
        }
        QCOMPARE(bb::DefaultLevelsPreset().size(), bb::Catalogue().size() + 1);
        QVERIFY(items.contains("LZ4:65536") && !items.contains("LZ4:3"));  // powers of two past 30 levels
        // An unknown label, such as one in old settings, is left out without failing the rest.
        QCOMPARE(bb::ChoicesFor({"nonsense", "SynLZ"}).size(), std::size_t{1});
    }

    // Proves that measuring does not hold up the thread of the event loop: if it did, this timer
    // could not fire while the controller says it is running.
    void EventLoopKeepsRunningDuringARun() {
        QTemporaryDir dir;
        const QString file = WriteFile(dir, "big.txt", 400000);
        bb::RunController controller;
        int ticks = 0, ticksWhileRunning = 0;
        QTimer timer;
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this, [&] {
            ++ticks;
            if (controller.Running()) ++ticksWhileRunning;
        });
        timer.start();
        QSignalSpy finished(&controller, &bb::RunController::finished);
        QVERIFY(controller.Start(Options({file}, 0.1)));  // at least 0.4 s of measuring
        QVERIFY(finished.wait(30000));
        // In 0.4 s a 5 ms timer could fire about 80 times. Asking for ten leaves room for a busy
        // machine.
        QVERIFY2(ticksWhileRunning >= 10, qPrintable(QString::number(ticksWhileRunning)));
    }

    // Refused as compare refuses an output, in its words, before anything is written.
    void ExportRefusesInputsAndWhatIsNoRegularFile() {
        QTemporaryDir dir;
        const QString input = WriteFile(dir, "input.bin", 100);
        const QString other = WriteFile(dir, "old.csv", 10);
        // QFile::link makes a symbolic link. This one and the hard link below reach the input
        // under other names, so comparing paths as text would not find them.
        QVERIFY(QFile::link(input, dir.filePath("symlink.csv")));
        QVERIFY(::link(QFile::encodeName(input).constData(), QFile::encodeName(dir.filePath("hard.csv")).constData()) ==
                0);
        // Opening a FIFO for writing waits until something reads from it, so the kind of file has
        // to be checked before the open or the export would hang here.
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("fifo.csv")).constData(), 0600) == 0);
        QVERIFY(QDir(dir.path()).mkdir("folder.csv"));
        const std::vector<bb::CompareRow> rows{Row("SynLZ", 120000, 900, 2000)};
        const struct {
            const char* name;
            const char* refusal;  // text the message holds, empty: may be written
        } cases[] = {{"new.csv", ""},
                     {"old.csv", ""},
                     {"input.bin", "The output is the source file \""},
                     {"hard.csv", "The output is the source file \""},
                     {"symlink.csv", "The output is the source file \""},
                     {"fifo.csv", "Not a regular file: it is a FIFO"},
                     {"folder.csv", "Is a directory"}};
        for (const auto& c : cases) {
            QString error;
            // The first input is a path that does not exist and merely begins like old.csv. It
            // must neither cause an error nor stop old.csv from being written.
            const bool wrote = bb::ExportRows(rows, bb::CompareFormat::Csv, bb::MachineInfo{}, dir.filePath(c.name),
                                              {other + "x", input}, error);
            if (*c.refusal == 0) {
                QVERIFY2(wrote, qPrintable(error));
            } else {
                QVERIFY2(!wrote && error.startsWith("Cannot create file \"" + dir.filePath(c.name) + "\".") &&
                             error.contains(c.refusal),
                         qPrintable(c.name + (": " + error)));
            }
        }
        // The input was refused under three names and must still have its 100 bytes. Opening it
        // for writing before the check would have cut it to 0.
        QCOMPARE(QFileInfo(input).size(), 100);
    }

    // Exports a widget that is never shown, once over existing files and once into a folder that
    // is missing.
    void ExportReplacesAWholeFileAndSaysWhyItCannot() {
        QTemporaryDir dir;
        QWidget widget;
        widget.resize(120, 80);
        for (const char* name : {"chart.png", "chart.svg"}) {
            const QString path = WriteFile(dir, name, 5);  // an old file, replaced whole
            QString error;
            QVERIFY2(bb::ExportPicture(widget, path, {}, error), qPrintable(error));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Eight bytes are enough to tell: a PNG begins with the byte 0x89 and "PNG", an SVG
            // here with its XML declaration. The old file's five bytes, "0", a newline and "1 a",
            // match neither.
            const QByteArray head = file.read(8);
            QVERIFY2(head.startsWith("\x89PNG") || head.startsWith("<?xml"), head.constData());
        }
        // Nothing is left beside the files: no temporary was kept.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
        QString error;
        QVERIFY(!bb::ExportPicture(widget, dir.filePath("no/such/folder/c.png"), {}, error));
        QVERIFY2(error.contains("no/such/folder/c.png"), qPrintable(error));
    }

    // Covers the two lists of a scan, problems for paths that are not found and skipped for things
    // that are no regular file, and the one sentence made from both.
    void SkippedInputsAreCountedByReason() {
        QTemporaryDir dir;
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600) == 0);
        WriteFile(dir, "a.txt", 10);
        const bb::InputScan scan = bb::ScanInputs({dir.path(), dir.filePath("gone1"), dir.filePath("gone2")});
        QCOMPARE(scan.files.size(), 1);
        // The FIFO is met while walking the folder, not named by the caller, and is still reported
        // with its path.
        QCOMPARE(scan.skipped, QStringList{"not a regular file: " + dir.filePath("pipe")});
        // Entries are grouped by the reason in front of the path: two from problems and one from
        // skipped make the three.
        QCOMPARE(bb::SkippedSummary(scan.problems + scan.skipped),
                 "3 inputs skipped (2 not found, 1 not a regular file)");
        QCOMPARE(bb::SkippedSummary({"not found: /x"}), "1 input skipped (1 not found)");
        QVERIFY(bb::SkippedSummary({}).isEmpty());
    }
};

// With Qt Widgets in use this main creates a QApplication, which the QWidget of the picture export
// needs, and runs the private slots in the order of their declaration.
QTEST_MAIN(WorkbenchTest)
#include "workbench_test.moc"
