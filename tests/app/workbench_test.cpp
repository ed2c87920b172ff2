// The workbench's parts without a display: the run controller filling the model, sorting, the
// "all files" rows, cancelling, errors on rows, the settings, export, the folder walk, the chart's
// points and the event loop during a run.
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <unistd.h>

#include "app/workbench/chart_points.h"
#include "app/workbench/codec_items.h"
#include "app/workbench/export.h"
#include "app/workbench/input_scan.h"
#include "app/workbench/results_model.h"
#include "app/workbench/run_controller.h"
#include "app/workbench/workbench_settings.h"
#include "report/formats.h"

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
    row.compressMBps = compressMBps;
    row.decompressMBps = decompressMBps;
    row.verified = true;
    return row;
}

}  // namespace

class WorkbenchTest : public QObject {
    Q_OBJECT

private slots:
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
                     {"r.md", bb::CompareFormat::Markdown, ""}};
        for (const auto& c : cases) {
            const QString path = dir.filePath(c.name);
            QCOMPARE(bb::FormatForPath(path), c.format);
            QString error;
            QVERIFY2(bb::ExportRows(rows, c.format, path, error), qPrintable(error));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            QVERIFY2(text.startsWith(c.firstLineStart), qPrintable(text.left(80)));
            QVERIFY(text.contains("zstd:1") && text.contains("120000"));
            if (c.format == bb::CompareFormat::Csv) QCOMPARE(text.count('\n'), 3);
            if (c.format == bb::CompareFormat::Markdown) QVERIFY(text.contains("| SynLZ"));
            if (c.format == bb::CompareFormat::Json)
                QCOMPARE(bb::ReadCompareJson(text.toStdString()).size(), rows.size());
        }
        QString error;
        QVERIFY(!bb::ExportRows(rows, bb::CompareFormat::Csv, dir.filePath("no/such/folder/r.csv"), error));
        QVERIFY(error.contains("cannot write"));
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
};

QTEST_MAIN(WorkbenchTest)
#include "workbench_test.moc"
