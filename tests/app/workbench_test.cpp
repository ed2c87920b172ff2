// The workbench's parts without a display: the run controller filling the model, sorting, the
// "all files" rows, cancelling, errors on rows, the settings, export, the folder walk, the chart's
// points, the event loop during a run, and saved runs opened and compared.
#include <QFile>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QProcess>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <set>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QValueAxis>
#include <QtTest>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "app/workbench/chart_points.h"
#include "app/workbench/chart_view.h"
#include "app/workbench/codec_items.h"
#include "app/workbench/export.h"
#include "app/workbench/input_scan.h"
#include "app/workbench/results_model.h"
#include "app/workbench/run_controller.h"
#include "app/workbench/workbench_settings.h"
#include "app/workbench/workbench_window.h"
#include "report/chart_style.h"
#include "report/formats.h"
#include "report/runs.h"

namespace {

// A file of n bytes that compresses: text with some variety.
QString WriteFile(const QTemporaryDir& dir, const QString& name, int n) {
    QByteArray bytes;
    for (int i = 0; bytes.size() < n; ++i) bytes += QByteArray::number(i % 97) + (i % 5 ? " abc " : "\n");
    bytes.truncate(n);
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != n) qFatal("cannot write %s", qPrintable(path));
    return path;
}

bb::MeasureOptions Options(const QStringList& files, double seconds) {
    bb::MeasureOptions options;
    options.codecs = bb::ChoicesFor({"SynLZ", "memcpy"});
    for (const QString& f : files) options.files.push_back(f.toStdString());
    options.minSeconds = seconds;
    return options;
}

// Wires a controller to a model as the window does.
void Connect(bb::RunController& controller, bb::ResultsModel& model) {
    QObject::connect(&controller, &bb::RunController::rowDone, &model, &bb::ResultsModel::AddRow);
    QObject::connect(&controller, &bb::RunController::fileFailed, &model, &bb::ResultsModel::AddUnreadFile);
    QObject::connect(&controller, &bb::RunController::finished, &model, [&] { model.SetFinalRows(controller.Rows()); });
}

bb::CompareRow Row(const char* codec, std::int64_t compressed, double compressMBps, double decompressMBps) {
    bb::CompareRow row;
    // Not `= "f"`: g++ 12 at -O3 misreads that replace as an overlapping copy (-Wrestrict).
    row.file = std::string(1, 'f');
    row.codec = codec;
    row.sourceBytes = 1000000;
    row.compressedBytes = compressed;
    row.ratio = static_cast<double>(compressed) / 1e6;
    // As measured: the seconds of the fastest iterations, the speeds derived from them.
    row.compress = bb::Timing{};
    row.compress->fastest = 1.0 / compressMBps;
    row.decompress = bb::Timing{};
    row.decompress->fastest = 1.0 / decompressMBps;
    row.compressMBps = bb::MegabytesPerSecond(row.sourceBytes, row.compress->fastest);
    row.decompressMBps = bb::MegabytesPerSecond(row.sourceBytes, row.decompress->fastest);
    row.verified = true;
    return row;
}

}  // namespace

class WorkbenchTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }  // leave the user's settings alone

    void RowsArriveLiveThenAllFilesRowsAtTheEnd() {
        QTemporaryDir dir;
        const QStringList files{WriteFile(dir, "a.txt", 3000), WriteFile(dir, "b.txt", 5000)};
        bb::RunController controller;
        bb::ResultsModel model;
        Connect(controller, model);
        QList<int> countsSeenLive;
        connect(&controller, &bb::RunController::rowDone, this, [&] { countsSeenLive << model.rowCount(); });
        QSignalSpy finished(&controller, &bb::RunController::finished);
        QVERIFY(controller.Start(Options(files, 0)));
        QVERIFY(!controller.Start(Options(files, 0)));  // one run at a time
        QVERIFY(finished.wait(30000));
        QCOMPARE(countsSeenLive, (QList<int>{1, 2, 3, 4}));
        QCOMPARE(finished.front().at(0).toBool(), true);   // all verified
        QCOMPARE(finished.front().at(1).toBool(), false);  // not cancelled
        QCOMPARE(model.rowCount(), 6);
        for (int r = 0; r < 6; ++r) {
            const QString file = model.index(r, bb::ResultsModel::File).data().toString();
            QCOMPARE(file, r < 4 ? (r < 2 ? "a.txt" : "b.txt") : "all files");
            QCOMPARE(model.index(r, bb::ResultsModel::Status).data().toString(), "yes");
        }
        QCOMPARE(model.index(4, bb::ResultsModel::Source).data().toLongLong(), 8000);
    }

    // The workbench's comparison, compare --baseline and report match the same pair of saved
    // runs alike: the same rows get the same changes, a file of another size the same note, and
    // two rows of one key the same refusal, naming both rows.
    void ComparisonMatchesAsBaselineAndReportDo() {
        const bb::CompareRun laptop = bb::ReadCompareRunFile(BLOCKBENCH_FIXTURES "/x86-laptop.json");
        bb::CompareRun arm = bb::ReadCompareRunFile(BLOCKBENCH_FIXTURES "/arm-board.json");
        const auto same = [](const std::optional<bb::CompareRow::Change>& a,
                             const std::optional<bb::CompareRow::Change>& b) {
            return a.has_value() == b.has_value() && (!a || (a->percent == b->percent && a->noise == b->noise));
        };
        const bb::RunsTable table = bb::MatchRuns({laptop, arm});
        std::map<bb::RowKey, bb::CompareRow> byReport;
        for (const auto* lines : {&table.shared, &table.partial})
            for (const auto& line : *lines)
                if (line.cells[1]) byReport.emplace(line.key, *line.cells[1]);
        std::vector<bb::CompareRow> baseline = arm.rows;
        bb::ApplyBaseline(baseline, laptop.rows);
        bb::ResultsModel model;
        for (const bb::CompareRow& row : arm.rows) model.AddRow(row, QString());
        model.CompareWith(laptop.rows, laptop.name);
        const std::vector<bb::CompareRow> workbench = model.Rows();
        QCOMPARE(workbench.size(), baseline.size());
        int changes = 0, notes = 0;
        for (std::size_t i = 0; i < baseline.size(); ++i) {
            const bb::CompareRow& report = byReport.at(bb::KeyOf(baseline[i]));
            QVERIFY2(bb::KeyOf(workbench[i]) == bb::KeyOf(baseline[i]), baseline[i].codec.c_str());
            for (const bb::CompareRow* other : {&report, &workbench[i]}) {
                QVERIFY2(same(other->compressChange, baseline[i].compressChange), baseline[i].codec.c_str());
                QVERIFY2(same(other->decompressChange, baseline[i].decompressChange), baseline[i].codec.c_str());
                QCOMPARE(other->changeNote, baseline[i].changeNote);
            }
            changes += baseline[i].compressChange ? 1 : 0;
            notes += baseline[i].changeNote.empty() ? 0 : 1;
        }
        QCOMPARE(changes, 3);  // text.txt's LZ4, zstd:3 and memcpy
        QCOMPARE(notes, 1);    // data.bin, of another size in the laptop's run

        // One row twice: each refuses it alike, naming the rows.
        arm.rows.push_back(arm.rows[0]);
        const auto refusal = [](const std::function<void()>& match) {
            try {
                match();
            } catch (const bb::Error& e) {
                const std::string text = e.what();
                return text.substr(text.find(": rows "));
            }
            return std::string("accepted");
        };
        const std::string expected = ": rows 1 and " + std::to_string(arm.rows.size()) + " both measure text.txt with LZ4";
        bb::ResultsModel twice;
        for (const bb::CompareRow& row : arm.rows) twice.AddRow(row, QString());
        const std::string byModel = refusal([&] { twice.CompareWith(laptop.rows, laptop.name); });
        QVERIFY2(byModel.starts_with(expected), byModel.c_str());
        QCOMPARE(refusal([&] { bb::MatchRuns({laptop, arm}); }), byModel);
        QCOMPARE(refusal([&] {
                     std::vector<bb::CompareRow> rows = arm.rows;
                     bb::ApplyBaseline(rows, laptop.rows);
                 }),
                 byModel);
        QCOMPARE(refusal([&] { bb::MatchRuns({arm, laptop}); }), byModel);  // as the first run too
        QVERIFY(!twice.Rows()[0].compressChange.has_value());              // nothing was changed
    }

    void SortsNumbersAsNumbers() {
        bb::ResultsModel model;
        model.AddRow(Row("A", 9, 50, 800), {});
        model.AddRow(Row("B", 100, 700, 90), {});
        model.AddRow(Row("C", 20, 6, 1000), {});
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.setSortRole(bb::ResultsModel::SortRole);
        // As text each column would sort otherwise: "100" < "20" < "9", "50.0" < "6.0" < "700.0".
        const struct {
            int column;
            QStringList codecs;
        } cases[] = {{bb::ResultsModel::Compressed, {"A", "C", "B"}},
                     {bb::ResultsModel::Ratio, {"A", "C", "B"}},
                     {bb::ResultsModel::CompressMBps, {"C", "A", "B"}},
                     {bb::ResultsModel::DecompressMBps, {"B", "A", "C"}}};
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
        QCOMPARE(*bb::EndToEndSeconds(row, 100), 0.035);
        QVERIFY(!bb::EndToEndSeconds(row, 0));
        bb::ResultsModel model;
        model.AddRow(row, {});
        QVERIFY(!model.index(0, bb::ResultsModel::EndToEnd).data(bb::ResultsModel::SortRole).isValid());
        model.SetLinkMbps(100);
        QCOMPARE(model.index(0, bb::ResultsModel::EndToEnd).data(bb::ResultsModel::SortRole).toDouble(), 0.035);
    }

    void CancelKeepsTheFinishedRows() {
        QTemporaryDir dir;
        QStringList files;
        for (int i = 0; i < 6; ++i) files << WriteFile(dir, QStringLiteral("f%1").arg(i), 20000);
        bb::RunController controller;
        bb::ResultsModel model;
        Connect(controller, model);
        connect(&controller, &bb::RunController::rowDone, &controller, &bb::RunController::Cancel);
        QSignalSpy finished(&controller, &bb::RunController::finished);
        // Each step runs 0.05 s, so the cancel after the first row lands long before the twelfth.
        QVERIFY(controller.Start(Options(files, 0.05)));
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.front().at(1).toBool(), true);
        const auto rows = controller.Rows();
        QVERIFY2(!rows.empty() && rows.size() < 12, qPrintable(QString::number(rows.size())));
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
        QVERIFY(controller.Start(Options({missing, good}, 0)));
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.front().at(0).toBool(), false);
        QCOMPARE(model.Rows().size(), std::size_t{2});  // good.txt's two codecs
        const int last = model.rowCount() - 1;
        QCOMPARE(model.index(last, bb::ResultsModel::Status).data().toString(), "not read");
        const QString tip = model.index(last, bb::ResultsModel::Codec).data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains("gone.txt"), qPrintable(tip));
        QVERIFY(model.index(last, 0).data(Qt::BackgroundRole).isValid());
        QVERIFY(!model.index(0, 0).data(Qt::BackgroundRole).isValid());
    }

    void SettingsRoundTrip() {
        QTemporaryDir dir;
        const QString path = dir.filePath("workbench.ini");
        {
            QSettings empty(path, QSettings::IniFormat);
            const bb::WorkbenchSettings defaults = bb::LoadWorkbenchSettings(empty);
            QCOMPARE(defaults.codecs.size(), static_cast<qsizetype>(bb::FastCodecsPreset().size()));
            QCOMPARE(defaults.threads, 1);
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
        chosen.linkMbps = 12.5;
        chosen.chartMode = 2;
        chosen.lastFolder = "/data";
        {
            QSettings out(path, QSettings::IniFormat);
            bb::SaveWorkbenchSettings(out, chosen);
        }
        QSettings in(path, QSettings::IniFormat);
        QCOMPARE(bb::LoadWorkbenchSettings(in), chosen);
        // No codec chosen stays no codec, not the preset.
        chosen.codecs.clear();
        bb::SaveWorkbenchSettings(in, chosen);
        QVERIFY(bb::LoadWorkbenchSettings(in).codecs.isEmpty());
    }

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
            const bb::MachineInfo machine;
            bb::WriteCompareRows(rows, c.format, written, &machine);
            QCOMPARE(text, QString::fromStdString(written.str()));
            QVERIFY2(text.startsWith(c.firstLineStart), qPrintable(text.left(80)));
            QVERIFY(text.contains("zstd:1") && text.contains("120000"));
            if (c.format == bb::CompareFormat::Csv) QCOMPARE(text.count('\n'), 3);
            if (c.format == bb::CompareFormat::Markdown) QVERIFY(text.contains("| SynLZ"));
            if (c.format == bb::CompareFormat::Json)
                QCOMPARE(bb::ReadCompareJson(text.toStdString()).size(), rows.size());
        }
        QString error;
        // No extension, or one of no format: the table, as compare writes it by default.
        for (const char* name : {"results", "r.txt", "r.", "dir.md/r"})
            QCOMPARE(bb::CompareFormatForFile(dir.filePath(name).toStdString()), bb::CompareFormat::Table);
        QVERIFY(!bb::ExportRows(rows, bb::CompareFormat::Csv, bb::MachineInfo{}, dir.filePath("no/such/folder/r.csv"),
                                {}, error));
        QVERIFY2(error.contains("no/such/folder"), qPrintable(error));
    }

    void FolderWalkCountsFilesAndReportsUnreadableFolders() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("sub/deeper"));
        WriteFile(dir, "a.txt", 3);
        WriteFile(dir, "sub/deeper/b.bin", 5);
        const QString c = WriteFile(dir, "c.txt", 7);
        // c.txt named again, and through the folder: counted once.
        bb::InputScan scan = bb::ScanInputs({dir.path(), c, dir.filePath("missing")});
        QCOMPARE(scan.files.size(), 3);
        QCOMPARE(scan.totalBytes, 15);
        QCOMPARE(scan.problems, QStringList{"not found: " + dir.filePath("missing")});

        QVERIFY(QDir(dir.path()).mkdir("locked"));
        WriteFile(dir, "locked/secret", 11);
        QVERIFY(QFile::setPermissions(dir.filePath("locked"), QFileDevice::Permissions()));
        if (geteuid() == 0) {
            QFile::setPermissions(dir.filePath("locked"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("root reads every folder, so no folder is unreadable here");
        }
        scan = bb::ScanInputs({dir.path()});
        QFile::setPermissions(dir.filePath("locked"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(scan.files.size(), 3);
        QCOMPARE(scan.problems, QStringList{"cannot read folder: " + dir.filePath("locked")});
    }

    void ChartPointsAndTheParetoFront() {
        std::vector<bb::CompareRow> rows{Row("A", 500000, 100, 1), Row("B:1", 600000, 200, 1), Row("C", 400000, 50, 1),
                                         Row("B:2", 600000, 90, 1), Row("memcpy", 1000000, 10000, 10000)};
        rows[4].allFiles = false;
        const auto points = bb::ChartPoints(rows, "f", bb::ChartMode::CompressSpeed, 0);
        QStringList front, drawn;
        for (const auto& p : points) {
            drawn << p.label;
            if (p.front) front << p.label;
        }
        QCOMPARE(drawn, (QStringList{"A", "B:1", "C", "B:2"}));  // memcpy only end to end
        QCOMPARE(front, (QStringList{"A", "B:1", "C"}));         // B:2 is slower and larger than A
        QCOMPARE(points[1].codec, "B");
        QVERIFY(bb::ChartPoints(rows, "f", bb::ChartMode::EndToEnd, 0).empty());  // no link speed
        QCOMPARE(bb::ChartPoints(rows, "f", bb::ChartMode::EndToEnd, 100).size(), std::size_t{5});
    }

    void PresetsNameCodecsOfTheList() {
        QStringList items;
        for (const bb::CodecItem& item : bb::WorkbenchCodecItems()) items << QString::fromStdString(item.label);
        QCOMPARE(items.removeDuplicates(), 0);
        for (const auto& preset : {bb::FastCodecsPreset(), bb::DefaultLevelsPreset()}) {
            for (const std::string& label : preset)
                QVERIFY2(items.contains(QString::fromStdString(label)), label.c_str());
            QCOMPARE(bb::ChoicesFor(preset).size(), preset.size());
        }
        QCOMPARE(bb::DefaultLevelsPreset().size(), bb::Catalogue().size() + 1);
        QVERIFY(items.contains("LZ4:65536") && !items.contains("LZ4:3"));  // powers of two past 30 levels
        QCOMPARE(bb::ChoicesFor({"nonsense", "SynLZ"}).size(), std::size_t{1});
    }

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
        QVERIFY2(ticksWhileRunning >= 10, qPrintable(QString::number(ticksWhileRunning)));
    }

    // Refused as compare refuses an output, in its words, before anything is written.
    void ExportRefusesInputsAndWhatIsNoRegularFile() {
        QTemporaryDir dir;
        const QString input = WriteFile(dir, "input.bin", 100);
        const QString other = WriteFile(dir, "old.csv", 10);
        QVERIFY(QFile::link(input, dir.filePath("symlink.csv")));
        QVERIFY(::link(QFile::encodeName(input).constData(), QFile::encodeName(dir.filePath("hard.csv")).constData()) ==
                0);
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
        QCOMPARE(QFileInfo(input).size(), 100);
    }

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
            const QByteArray head = file.read(8);
            QVERIFY2(head.startsWith("\x89PNG") || head.startsWith("<?xml"), head.constData());
        }
        // Nothing is left beside the files: no temporary was kept.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
        QString error;
        QVERIFY(!bb::ExportPicture(widget, dir.filePath("no/such/folder/c.png"), {}, error));
        QVERIFY2(error.contains("no/such/folder/c.png"), qPrintable(error));
    }

    // The ratio axis is fitted to the ratios drawn: a margin around them, round ticks that read back
    // exactly, not from 0 where the ratios are far from it.
    void RatioAxisTicksAreRound() {
        const struct {
            double low, high;
            double step, min, max;
        } cases[] = {{0.30, 0.35, 0.02, 0.28, 0.38}, {0.3, 0.5, 0.05, 0.25, 0.55}, {0.5, 1.0, 0.1, 0.4, 1.1},
                     {0.011, 0.023, 0.0025, 0.0075, 0.025}, {0.3, 0.3, 0.005, 0.285, 0.315}, {0, 0, 0.2, 0, 1},
                     {0.1, 2.4, 0.5, 0, 3.0}};
        for (const auto& c : cases) {
            const bb::RatioAxis axis = bb::FitRatioAxis(c.low, c.high);
            const QString what = QStringLiteral("%1..%2: step %3, %4..%5")
                                     .arg(c.low)
                                     .arg(c.high)
                                     .arg(axis.step)
                                     .arg(axis.low)
                                     .arg(axis.high);
            QVERIFY2(std::abs(axis.step - c.step) < 1e-12 && std::abs(axis.low - c.min) < 1e-12 &&
                         std::abs(axis.high - c.max) < 1e-12,
                     qPrintable(what));
            QVERIFY2(axis.intervals <= 8 && axis.low <= c.low && axis.high >= c.high, qPrintable(what));
            // Every tick, written with the axis' decimals, reads back as a multiple of the step.
            for (int i = 0; i <= axis.intervals; ++i) {
                const double tick = axis.low + i * axis.step;
                const QString text = QString::number(tick, 'f', axis.decimals);
                QVERIFY2(std::abs(text.toDouble() - tick) < 1e-12, qPrintable(what + " tick " + text));
            }
        }
    }

    // The speed and end-to-end axis is logarithmic and labelled at the powers of its base inside its
    // range: at least two of them and ten at most, also for seconds below 1, where 10^-3 computed
    // back from its logarithm once fell just outside and left one label.
    void LogAxisHoldsTwoPowersOfTen() {
        const double spans[][2] = {{0.0021, 0.0093}, {0.012, 0.078}, {0.31, 0.55}, {3, 9},
                                   {120, 4500},      {0.5, 0.5},     {1e-29, 1e29}, {0.02, 3e17}};
        for (const auto& span : spans) {
            bb::ResultsChart chart;
            chart.Show({bb::ChartPoint{"a", "a", 0, span[0], 0.2, false, "t"},
                        bb::ChartPoint{"a", "a", 0, span[1], 0.3, false, "t"}},
                       "x");
            auto* x = qobject_cast<QLogValueAxis*>(chart.chart()->axes(Qt::Horizontal).front());
            QVERIFY(x);
            // As the axis places its labels: natural logarithms over the base's. A wide range
            // has a base of several decades, so that it names ten at most.
            const double first = std::ceil(std::log(x->min()) / std::log(x->base()));
            const double last = std::floor(std::log(x->max()) / std::log(x->base()));
            QVERIFY2(last - first >= 1 && last - first <= 10,
                     qPrintable(QStringLiteral("%1..%2 base %3").arg(x->min()).arg(x->max()).arg(x->base())));
            QVERIFY(x->min() <= span[0] && x->max() >= span[1]);
        }
    }

    // Whatever figures reach the chart, from a saved run or a measurement, it draws without
    // crashing, its axes finite and of a sane number of ticks; a point it cannot place is left out.
    void ChartIsSafeForAnyFigure() {
        const double huge = std::numeric_limits<double>::max(), inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN(), tiny = std::numeric_limits<double>::denorm_min();
        const struct {
            const char* what;
            double x, ratio;
            int drawn;
        } cases[] = {
            {"a speed of 1e308", 1e308, 0.5, 1},      {"the largest double", huge, 0.5, 1},
            {"a ratio of 1e308", 100, 1e308, 1},      {"a ratio of 12345.5", 100, 12345.5, 2},
            {"an infinite speed", inf, 0.5, 1},       {"no number", nan, nan, 1},
            {"the least speed", tiny, 0.5, 1},        {"a negative speed", -5, 0.5, 1},
            {"an infinite ratio", 100, inf, 1},       {"a speed of 1e29", 1e29, 0.5, 2},
        };
        for (const auto& c : cases) {
            bb::ResultsChart chart;
            chart.resize(600, 400);
            chart.Show({bb::ChartPoint{"a", "a:1", 1, 50, 0.3, true, "t"},
                        bb::ChartPoint{"a", "a:2", 2, c.x, c.ratio, true, "t"}},
                       "x");
            chart.show();
            QVERIFY2(!chart.grab().isNull(), c.what);
            QVERIFY2(chart.PointCount() == c.drawn, c.what);
            QCoreApplication::processEvents();
            auto* x = qobject_cast<QLogValueAxis*>(chart.chart()->axes(Qt::Horizontal).front());
            auto* y = qobject_cast<QValueAxis*>(chart.chart()->axes(Qt::Vertical).front());
            QVERIFY2(x && y, c.what);
            QVERIFY2(std::isfinite(x->min()) && std::isfinite(x->max()) && x->min() > 0 && x->max() > x->min(), c.what);
            QVERIFY2(std::log10(x->max()) - std::log10(x->min()) <= 40, c.what);
            QVERIFY2(std::isfinite(y->max()) && y->max() > 0 && y->tickCount() <= 9, c.what);
        }
        for (const double ratio : {1e308, huge, inf, nan, -1.0, 12345.5})
            for (const auto& [low, high] : {std::pair{0.3, ratio}, std::pair{ratio, 0.3}, std::pair{ratio, ratio}}) {
                const bb::RatioAxis axis = bb::FitRatioAxis(low, high);
                QVERIFY(std::isfinite(axis.high) && axis.high > axis.low && axis.low >= 0 && axis.intervals <= 8);
            }
    }

    void ChartNamesItsPointsAndKeepsItsOwnPoints() {
        bb::ResultsChart chart;
        chart.resize(600, 400);
        {
            std::vector<bb::CompareRow> rows{Row("zstd:1", 400000, 300, 900), Row("zstd:3", 350000, 200, 900),
                                             Row("SynLZ", 500000, 600, 1500), Row("zstd:19", 300000, 5, 900)};
            chart.Show(bb::ChartPoints(rows, "f", bb::ChartMode::CompressSpeed, 0), "x");
        }
        chart.show();
        QCoreApplication::processEvents();
        // Families in the order first seen, each along x; every name fits on so roomy a chart.
        QCOMPARE(chart.PointLabels(), (QStringList{"zstd:19", "zstd:3", "zstd:1", "SynLZ"}));
        auto* y = qobject_cast<QValueAxis*>(chart.chart()->axes(Qt::Vertical).front());
        QVERIFY2(y->min() > 0.2 && y->min() <= 0.3 && y->max() >= 0.5 && y->max() <= 0.6,
                 qPrintable(QStringLiteral("%1..%2").arg(y->min()).arg(y->max())));
        // The series has the codec's colour, the same as the report's chart gives it.
        auto* zstd = qobject_cast<QLineSeries*>(chart.chart()->series().front());
        QCOMPARE(zstd->name(), "zstd");
        QCOMPARE(zstd->color(), QColor(bb::StyleOf("zstd").color));
        // The points given are gone (and their memory reused); the hover text comes from the chart's copy.
        std::vector<bb::ChartPoint> reuse(64, bb::ChartPoint{"x", "x", 0, 1, 1, false, QString(200, 'x')});
        QTest::mouseMove(chart.viewport(), chart.PointPosition(0).toPoint());
        QVERIFY2(QToolTip::text().startsWith("zstd:19\nratio 0.3000"), qPrintable(QToolTip::text()));
    }

    // The pointer finds a point within about 3 mm of it, not only on its few pixels; far from
    // every point it finds none. Names that do not fit are left out, never drawn over another.
    void HoverReachesAFewMillimetres() {
        bb::ResultsChart chart;
        chart.resize(640, 420);
        std::vector<bb::ChartPoint> points;
        for (int i = 0; i < 30; ++i)
            points.push_back(bb::ChartPoint{"zstd", QStringLiteral("zstd:%1").arg(i), i, 100.0 + 3 * i,
                                            0.30 + 0.001 * i, false, QStringLiteral("tip %1").arg(i)});
        points.push_back(bb::ChartPoint{"LZ4", "LZ4", 0, 3000, 0.5, true, "lz4 tip"});
        chart.Show(points, "x");
        chart.show();
        QCoreApplication::processEvents();
        const double mm = chart.logicalDpiX() / 25.4;
        QVERIFY(chart.HoverRadius() >= 2.5 * mm && chart.HoverRadius() <= 4 * mm);
        const std::size_t lz4 = points.size() - 1;  // drawn after zstd's, alone
        const QPointF at = chart.PointPosition(lz4);
        for (const QPointF offset : {QPointF(2 * mm, 0), QPointF(0, -2 * mm), QPointF(-1.4 * mm, 1.4 * mm)}) {
            const bb::ChartPoint* found = chart.PointNear(at + offset);
            QVERIFY(found && found->label == "LZ4");
            QTest::mouseMove(chart.viewport(), (at + offset).toPoint());
            QCOMPARE(QToolTip::text(), "lz4 tip");
        }
        QVERIFY(!chart.PointNear(at + QPointF(0, 12 * mm)));
        QVERIFY(!chart.PointNear(QPointF(3, 3)));
        // Among close points the nearest is found.
        const bb::ChartPoint* near = chart.PointNear(chart.PointPosition(12) + QPointF(0.5, 0));
        QVERIFY(near && near->label == "zstd:12");
        // The names shown do not overlap one another, and each lies inside the plot.
        QList<QRectF> boxes;
        for (QGraphicsItem* item : chart.chart()->childItems())
            if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item); text && text->isVisible())
                boxes << text->mapRectToParent(text->boundingRect());
        QVERIFY(boxes.size() >= 3 && boxes.size() < 31);
        QCOMPARE(boxes.size(), chart.PointLabels().size());
        for (int i = 0; i < boxes.size(); ++i) {
            QVERIFY(chart.chart()->plotArea().contains(boxes[i]));
            for (int j = i + 1; j < boxes.size(); ++j) QVERIFY(!boxes[i].intersects(boxes[j]));
        }
    }

    void SkippedInputsAreCountedByReason() {
        QTemporaryDir dir;
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600) == 0);
        WriteFile(dir, "a.txt", 10);
        const bb::InputScan scan = bb::ScanInputs({dir.path(), dir.filePath("gone1"), dir.filePath("gone2")});
        QCOMPARE(scan.files.size(), 1);
        QCOMPARE(scan.skipped, QStringList{"not a regular file: " + dir.filePath("pipe")});
        QCOMPARE(bb::SkippedSummary(scan.problems + scan.skipped),
                 "3 inputs skipped (2 not found, 1 not a regular file)");
        QCOMPARE(bb::SkippedSummary({"not found: /x"}), "1 input skipped (1 not found)");
        QVERIFY(bb::SkippedSummary({}).isEmpty());
    }

    // Each codec once per filter beside the block size, every row verified; a bad list is named in
    // the status line and starts nothing.
    void FiltersRunEachCodecOncePerFilter() {
        QTemporaryDir dir;
        bb::WorkbenchWindow window(QStringList{WriteFile(dir, "a.txt", 30001)});
        window.SetCodecs({"LZ4:1", "zstd:1"});
        window.SetSecondsPerMeasurement(0);
        window.SetFilters("none, delta:4,shuffle:3");
        QSignalSpy finished(&window, &bb::WorkbenchWindow::runFinished);
        QVERIFY(window.StartRun());
        QVERIFY(finished.wait(30000));
        QStringList codecs;
        for (const bb::CompareRow& row : window.controller()->Rows()) {
            codecs << QString::fromStdString(row.codec);
            QVERIFY2(row.verified, row.codec.c_str());
        }
        QCOMPARE(codecs, (QStringList{"LZ4:1", "LZ4:1 +delta:4", "LZ4:1 +shuffle:3", "zstd:1", "zstd:1 +delta:4",
                                      "zstd:1 +shuffle:3"}));
        QCOMPARE(window.CurrentSettings().filters, QStringLiteral("none, delta:4,shuffle:3"));

        window.SetFilters("delta:4,rle:2");
        QVERIFY(!window.StartRun());
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Filters: unknown filter: rle (filters: none, shuffle:N, bitshuffle:N, delta:N)"));

        // A run remembers its choices: the next tests start without filters again.
        window.SetFilters("none");
        QVERIFY(window.StartRun());
        QVERIFY(finished.wait(30000));
    }

    void StatusSaysWhatWasSkippedAndCancelShowsWhatRan() {
        QTemporaryDir dir;
        QStringList files;
        for (int i = 0; i < 4; ++i) files << WriteFile(dir, QStringLiteral("f%1").arg(i), 20000);
        bb::WorkbenchWindow window(QStringList{files.front(), dir.filePath("gone")});
        window.SetCodecs({"SynLZ"});
        window.SetSecondsPerMeasurement(0);
        QSignalSpy finished(&window, &bb::WorkbenchWindow::runFinished);
        QVERIFY(window.StartRun());
        QVERIFY(finished.wait(30000));
        QString status = window.statusBar()->currentMessage();
        QVERIFY2(!status.contains("all verified") && status.contains("1 input skipped (1 not found)"),
                 qPrintable(status));

        // Four files, 0.05 s a step, cancelled after the first row: the bar stands at what ran.
        window.AddInputs(files);
        window.SetSecondsPerMeasurement(0.05);
        connect(window.controller(), &bb::RunController::rowDone, &window, &bb::WorkbenchWindow::CancelRun);
        QVERIFY(window.StartRun());
        QVERIFY(finished.wait(30000));
        auto* bar = window.findChild<QProgressBar*>();
        QCOMPARE(bar->maximum(), 4);
        QVERIFY2(bar->value() >= 1 && bar->value() < 4, qPrintable(QString::number(bar->value())));
        status = window.statusBar()->currentMessage();
        QVERIFY2(status.startsWith("Cancelled") && status.contains("1 input skipped"), qPrintable(status));
    }

    // Files as records with a dictionary: its rows beside the plain ones, a series of their own in
    // the chart, and the status line counts the records trained on and measured.
    void RecordsWithADictionaryAreTheirOwnSeries() {
        // A run remembers its choices; the tests after this one expect whole files, also when this
        // one fails half-way.
        struct ForgetRecords {
            ~ForgetRecords() {
                QSettings remembered(QStringLiteral("blockbench"), QStringLiteral("workbench"));
                bb::WorkbenchSettings values = bb::LoadWorkbenchSettings(remembered);
                values.records = static_cast<int>(bb::RecordsChoice::WholeFile);
                values.dictSize = 0;
                bb::SaveWorkbenchSettings(remembered, values);
            }
        } forget;
        QTemporaryDir dir;
        for (int i = 0; i < 40; ++i) {
            QFile file(dir.filePath(QStringLiteral("r%1.json").arg(i, 3, 10, QLatin1Char('0'))));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("{\"id\": %1, \"name\": \"item-%2\", \"tags\": [\"alpha\", \"beta\"], "
                                      "\"owner\": {\"team\": \"storage\", \"region\": \"eu-west-%3\"}, "
                                      "\"note\": \"records of a store are alike in shape and differ in content\", "
                                      "\"created\": \"2026-12-15T20:%4:00Z\", \"active\": true}\n")
                           .arg(i)
                           .arg(i * 37 % 101)
                           .arg(i % 3)
                           .arg(i % 60, 2, 10, QLatin1Char('0'))
                           .toUtf8());
        }
        {
            bb::WorkbenchWindow window(QStringList{dir.path()});
            window.SetCodecs({"zstd:3", "SynLZ"});
            window.SetSecondsPerMeasurement(0);
            window.SetRecords(bb::RecordsChoice::Files, 1024);
            QSignalSpy finished(&window, &bb::WorkbenchWindow::runFinished);
            QVERIFY(window.StartRun());
            QVERIFY(finished.wait(30000));
            const QString status = window.statusBar()->currentMessage();
            QVERIFY2(status.contains("Dictionary trained on 8 records; 32 other records measured."),
                     qPrintable(status));
            const auto& rows = window.controller()->Rows();
            // SynLZ, zstd:3, zstd:3 +1K dict: one row each over all the records.
            QCOMPARE(rows.size(), std::size_t{3});
            QCOMPARE(QString::fromStdString(rows[2].codec), QStringLiteral("zstd:3 +1K dict"));
            // Named after the inputs as compare names them, so report and --baseline match the rows.
            for (const auto& row : rows) QCOMPARE(QString::fromStdString(row.file), dir.path());
            std::set<QString> series;
            for (const bb::ChartPoint& p :
                 bb::ChartPoints(rows, QString::fromStdString(rows[0].file), bb::ChartMode::CompressSpeed, 0))
                series.insert(p.codec);
            QCOMPARE(series, (std::set<QString>{"zstd", "SynLZ", "zstd +1K dict"}));

            // A dictionary larger than the training share: the status line says why nothing ran.
            window.SetRecords(bb::RecordsChoice::Files, 64 * 1024);
            QVERIFY(window.StartRun());
            QVERIFY(finished.wait(30000));
            QVERIFY2(window.statusBar()->currentMessage().contains("larger than its training data"),
                     qPrintable(window.statusBar()->currentMessage()));
        }
        QSettings remembered(QStringLiteral("blockbench"), QStringLiteral("workbench"));
        const bb::WorkbenchSettings values = bb::LoadWorkbenchSettings(remembered);
        QCOMPARE(values.records, static_cast<int>(bb::RecordsChoice::Files));
        QCOMPARE(values.dictSize, qint64{64 * 1024});
    }

    void WindowExportsNameThePathAndSpareTheInputs() {
        QTemporaryDir dir;
        const QString input = WriteFile(dir, "input.txt", 20000);
        QVERIFY(QFile::link(input, dir.filePath("link.csv")));
        bb::WorkbenchWindow window({input});
        window.SetCodecs({"SynLZ", "memcpy"});
        window.SetSecondsPerMeasurement(0.2);
        QSignalSpy finished(&window, &bb::WorkbenchWindow::runFinished);
        QSignalSpy rows(window.controller(), &bb::RunController::rowDone);
        QVERIFY(window.StartRun());
        QVERIFY(rows.wait(30000));
        // During the run, with the machine described when it started.
        const QString before = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const bool wrote = window.ExportTableTo("during.json");  // a relative name, as typed
        QDir::setCurrent(before);
        QVERIFY(wrote);
        QCOMPARE(window.statusBar()->currentMessage(), "Wrote " + dir.filePath("during.json"));
        QVERIFY(finished.wait(30000));
        // The page compare --format html writes, not the table under an .html name.
        QVERIFY(window.ExportTableTo(dir.filePath("page.html")));
        QFile page(dir.filePath("page.html"));
        QVERIFY(page.open(QIODevice::ReadOnly) && page.readAll().startsWith("<!DOCTYPE html>"));
        QVERIFY(window.ExportChartTo(dir.filePath("chart.svg")));
        QCOMPARE(window.statusBar()->currentMessage(), "Wrote " + dir.filePath("chart.svg"));
        for (const QString& target : {input, dir.filePath("link.csv")}) {
            QVERIFY(!window.ExportTableTo(target));
            QVERIFY2(window.statusBar()->currentMessage().contains(input),
                     qPrintable(window.statusBar()->currentMessage()));
            QVERIFY(!window.ExportChartTo(target));
        }
        QFile file(input);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.size(), 20000);
        QVERIFY(!file.readAll().startsWith("file,"));
    }

    void OpensSavedResultsAndComparesWithASecondRun() {
        // Two runs as compare saves them (report's fixtures), copied: the test tries to export onto them.
        QTemporaryDir dir;
        const QString laptop = dir.filePath("laptop.json"), arm = dir.filePath("arm.json");
        QVERIFY(QFile::copy(BLOCKBENCH_FIXTURES "/x86-laptop.json", laptop));
        QVERIFY(QFile::copy(BLOCKBENCH_FIXTURES "/arm-board.json", arm));
        const QString notRun = dir.filePath("other.json");
        {
            QFile file(notRun);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"name\": 1}");
        }
        bb::WorkbenchWindow window;
        auto* model = window.model();
        const auto cell = [&](const char* file, const char* codec, int column) {
            for (int r = 0; r < model->rowCount(); ++r)
                if (model->index(r, bb::ResultsModel::File).data().toString() == file &&
                    model->index(r, bb::ResultsModel::Codec).data().toString() == codec)
                    return model->index(r, column).data().toString();
            return QString("no row");
        };

        QVERIFY(!window.OpenResults(notRun));
        QVERIFY2(window.statusBar()->currentMessage().contains("has no \"rows\""),
                 qPrintable(window.statusBar()->currentMessage()));
        QVERIFY(window.OpenResults(laptop));
        QCOMPARE(model->rowCount(), 4);
        QVERIFY2(window.statusBar()->currentMessage().endsWith("4 rows, measured on x86-laptop."),
                 qPrintable(window.statusBar()->currentMessage()));
        QCOMPARE(cell("text.txt", "LZ4", bb::ResultsModel::CompressMBps), "500.0");
        const int alone = window.chart()->PointCount();
        QVERIFY(alone > 0);

        QVERIFY(window.CompareWithRun(arm));
        QCOMPARE(window.ComparisonLabel(), "arm-board");
        QVERIFY2(window.statusBar()->currentMessage().endsWith("3 of 4 rows measured in both."),
                 qPrintable(window.statusBar()->currentMessage()));
        // The other run took twice as long on LZ4 (spreads apart), about as long on zstd:3 (within
        // them); data.bin has another size there, so it is not compared, and says so.
        QCOMPARE(cell("text.txt", "LZ4", bb::ResultsModel::CompressMBps), "500.0 (+100.0%)");
        QCOMPARE(cell("text.txt", "zstd:3", bb::ResultsModel::CompressMBps), "100.0 (~-1.0%)");
        QCOMPARE(cell("data.bin", "LZ4", bb::ResultsModel::CompressMBps), "400.0 (not compared: 9000 bytes before)");
        QVERIFY(window.chart()->PointCount() > alone);

        // A file that is no run changes nothing; the runs read are never export targets.
        QVERIFY(!window.CompareWithRun(notRun));
        QCOMPARE(window.ComparisonLabel(), "arm-board");
        QCOMPARE(cell("text.txt", "LZ4", bb::ResultsModel::CompressMBps), "500.0 (+100.0%)");
        const QByteArray before = [&] {
            QFile f(laptop);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        QVERIFY(!window.ExportTableTo(laptop));
        QVERIFY(!window.ExportTableTo(arm));
        QFile kept(laptop);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), before);
        // The export carries the changes, as compare --baseline writes them.
        QVERIFY(window.ExportTableTo(dir.filePath("compared.json")));
        QFile exported(dir.filePath("compared.json"));
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QVERIFY(exported.readAll().contains("\"change_pct\": 100.00, \"change_noise\": false"));

        window.ClearComparison();
        QCOMPARE(window.ComparisonLabel(), "");
        QCOMPARE(cell("text.txt", "LZ4", bb::ResultsModel::CompressMBps), "500.0");
        QCOMPARE(window.chart()->PointCount(), alone);
    }

    // A saved run is read as the command line reads it: a figure its bytes and seconds do not give,
    // a row key given twice or a FIFO is refused in the status line (the FIFO without blocking);
    // figures far beyond any real ones that do agree open, and the chart leaves them out.
    void SavedRunsAreRefusedAsTheCommandLineRefusesThem() {
        QTemporaryDir dir;
        QFile fixture(BLOCKBENCH_FIXTURES "/x86-laptop.json");
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        const QString laptop = QString::fromUtf8(fixture.readAll());
        const qsizetype rowStart = laptop.indexOf("    {\"file\"");
        const QString firstRow = laptop.mid(rowStart, laptop.indexOf('\n', rowStart) + 1 - rowStart);
        // The first row's figures: its text is the first of each.
        const auto first = [](QString text, const QString& from, const QString& to) {
            const qsizetype at = text.indexOf(from);
            return at < 0 ? QString() : text.replace(at, from.size(), to);
        };
        const QString huge = first(laptop, "\"compress_mbps\": 500.0", "\"compress_mbps\": 1e308");
        // A speed of 1e295 MB/s that its seconds do give.
        const QString far = first(first(first(laptop, "\"compress_mbps\": 500.0", "\"compress_mbps\": 1e295"),
                                        "\"fastest_mbps\": 500.0, ", ""),
                                  "\"fastest_seconds\": 0.0002,", "\"fastest_seconds\": 1e-296,");
        QVERIFY(!huge.isEmpty() && !far.isEmpty());
        const struct {
            const char* name;
            QString text;  // empty: a FIFO
            const char* message;
        } cases[] = {
            {"huge.json", huge, "huge.json: row 1: \"compress_mbps\" is 1e308, but"},
            {"twice.json", QString(laptop).insert(rowStart, firstRow), "twice.json: rows 1 and 2 both measure text.txt"},
            {"fifo.json", QString(), "fifo.json\". Not a regular file: it is a FIFO"},
            {"far.json", far, nullptr},
        };
        for (const auto& c : cases) {
            const QString path = dir.filePath(c.name);
            if (c.text.isEmpty()) {
                QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
            } else {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write(c.text.toUtf8()) > 0);
            }
            bb::WorkbenchWindow window;
            window.resize(900, 600);
            window.show();
            const bool opened = window.OpenResults(path);
            QCoreApplication::processEvents();
            QVERIFY2(!window.grab().isNull(), c.name);
            const QString message = window.statusBar()->currentMessage();
            QVERIFY2(opened == (c.message == nullptr), qPrintable(message));
            if (c.message) QVERIFY2(message.contains(c.message), qPrintable(message));
        }
        // How a run was made stays with its rows: exported again, they say so as the file did.
        const QByteArray settings = "\"run\": {\"date\": \"2026-01-02T03:04:05Z\", \"command_line\": \"blockbench-cli "
                                    "compare --pin 2 x\", \"time_seconds\": 0.5, \"loops\": 3, \"pin_cpu\": 2},";
        {
            QFile file(dir.filePath("made.json"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("{\n  ") + settings + laptop.toUtf8().mid(1));
        }
        bb::WorkbenchWindow window;
        QVERIFY2(window.OpenResults(dir.filePath("made.json")), qPrintable(window.statusBar()->currentMessage()));
        QVERIFY(window.ExportTableTo(dir.filePath("again.json")));
        QFile again(dir.filePath("again.json"));
        QVERIFY(again.open(QIODevice::ReadOnly));
        QVERIFY2(again.readAll().contains(settings), settings.constData());
    }

    void ClosingDuringALongStepEndsTheProcess() {
        // The probe closes its window as a row starts whose two steps repeat for 60 s each; waiting
        // for the row would keep it two minutes.
        QTemporaryDir dir;
        const QString file = WriteFile(dir, "input.txt", 100000);
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        probe.setProcessEnvironment(env);
        probe.start(WORKBENCH_CLOSE_PROBE, {file});
        QVERIFY(probe.waitForStarted());
        const bool ended = probe.waitForFinished(40000);
        if (!ended) probe.kill(), probe.waitForFinished();
        QVERIFY2(ended, "the process went on after its window closed");
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        const QByteArray errors = probe.readAllStandardError();
        QVERIFY2(!errors.contains("ERROR") && !errors.contains("Sanitizer"), errors.constData());
    }
};

QTEST_MAIN(WorkbenchTest)
#include "workbench_test.moc"
