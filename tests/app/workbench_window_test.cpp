// The workbench's window, offscreen: filters, the status line and the bar when inputs are skipped
// or a run is cancelled, records with a dictionary, exports, saved runs opened, compared and
// refused, the Choose panel's winner and words, and closing the window during a long step.
#include <QAbstractSeries>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QProcess>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QtTest>
#include <set>
#include <sys/stat.h>

#include "app/workbench/chart_points.h"
#include "app/workbench/chart_view.h"
#include "app/workbench/choose_panel.h"
#include "app/workbench/export.h"
#include "app/workbench/results_model.h"
#include "app/workbench/run_controller.h"
#include "app/workbench/workbench_settings.h"
#include "app/workbench/workbench_window.h"
#include "report/runs.h"
#include "workbench_support.h"

using namespace workbenchtest;

namespace {

// The codecs of the rows the table marks as chosen.
QStringList MarkedCodecs(const bb::WorkbenchWindow& window) {
    QStringList codecs;
    for (int r = 0; r < window.model()->rowCount(); ++r)
        if (window.model()->index(r, bb::ResultsModel::Codec).data(bb::ResultsModel::ChosenRole).toBool())
            codecs << window.model()->index(r, bb::ResultsModel::Codec).data().toString();
    return codecs;
}

// The chart's series that ring a chosen point, by name.
QStringList RingNames(const bb::WorkbenchWindow& window) {
    QStringList names;
    for (QAbstractSeries* series : window.chart()->chart()->series())
        if (series->name().startsWith("chosen: ")) names << series->name();
    return names;
}

}  // namespace

class WorkbenchWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }  // leave the user's settings alone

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
        // A file's rows come together, when their rounds end: the second file's are measured
        // while the first's are exported.
        bb::WorkbenchWindow window({input, WriteFile(dir, "second.txt", 20000)});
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

    // The Choose panel over rows made here (saved, and opened as a run): the winner bold in the
    // table, ringed and named on the chart, named in the panel's words; each objective its own
    // winner; a constraint nobody meets marks nothing and says so; the values remembered.
    void ChoosePanelMarksTheWinnerAndSaysWhy() {
        QTemporaryDir dir;
        const std::vector<bb::CompareRow> rows{Row("zstd:19", 300000, 5, 900), Row("LZ4", 550000, 700, 3000),
                                               Row("SynLZ", 500000, 800, 1500), Row("memcpy", 1000000, 9000, 9000)};
        const QString run = dir.filePath("run.json");
        QString error;
        QVERIFY2(bb::ExportRows(rows, bb::CompareFormat::Json, bb::MachineInfo{}, run, {}, error), qPrintable(error));
        bb::ChooseSettings values;
        {
            bb::WorkbenchWindow window;
            bb::ChoosePanel* panel = window.choosePanel();
            panel->SetValues(values);
            QVERIFY2(panel->Text().startsWith("Once there are results"), qPrintable(panel->Text()));
            QVERIFY2(window.OpenResults(run), qPrintable(window.statusBar()->currentMessage()));
            const auto marked = [&window] { return MarkedCodecs(window); };
            const auto rings = [&window] { return RingNames(window); };
            const struct {
                bb::Objective objective;
                const char* winner;
            } cases[] = {{bb::Objective::Size, "zstd:19"},
                         {bb::Objective::Compress, "SynLZ"},
                         {bb::Objective::Decompress, "LZ4"}};
            for (const auto& c : cases) {
                values.objective = static_cast<int>(c.objective);
                panel->SetValues(values);
                QCOMPARE(marked(), QStringList{c.winner});
                QCOMPARE(rings().size(), 1);
                QVERIFY2(rings().front().startsWith(QStringLiteral("chosen: ") + c.winner),
                         qPrintable(rings().front()));
                // The winner's line first, then why.
                QVERIFY2(panel->Text().section('\n', 0, 0).contains(c.winner), qPrintable(panel->Text()));
            }
            // End to end goes over the Measurement box's link; without one it asks for it.
            QDoubleSpinBox* link = nullptr;
            for (auto* box : window.findChildren<QDoubleSpinBox*>())
                if (box->suffix() == " Mbit/s") link = box;
            QVERIFY(link);
            values.objective = static_cast<int>(bb::Objective::Link);
            link->setValue(0);
            panel->SetValues(values);
            QCOMPARE(marked(), QStringList{});
            QVERIFY2(panel->Text().contains("Link speed"), qPrintable(panel->Text()));
            link->setValue(1);  // so slow that the smallest output is also the quickest
            QCOMPARE(marked(), QStringList{"zstd:19"});
            QVERIFY(rings().front().startsWith("chosen: zstd:19"));
            // The prices show with the cost objective alone.
            auto* prices = panel->findChild<QGroupBox*>();
            QVERIFY(prices && !prices->isVisibleTo(panel));
            values.objective = static_cast<int>(bb::Objective::Cost);
            panel->SetValues(values);
            QVERIFY(prices->isVisibleTo(panel));

            values.objective = static_cast<int>(bb::Objective::Size);
            values.minCompressMBps = 100000;
            values.maxHeapMiB = 64;
            panel->SetValues(values);
            QCOMPARE(marked(), QStringList{});
            QVERIFY(rings().isEmpty());
            const QString text = panel->Text();
            QVERIFY2(text.contains("no codec meets every constraint", Qt::CaseInsensitive) && text.contains("SynLZ") &&
                         !text.contains("Winner"),
                     qPrintable(text));
            window.close();
        }
        bb::WorkbenchWindow again;
        QCOMPARE(again.choosePanel()->Values(), values);
        QCOMPARE(again.CurrentSettings().choose, values);
        again.choosePanel()->SetValues({});  // the tests after this one choose nothing
        again.close();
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

QTEST_MAIN(WorkbenchWindowTest)
#include "workbench_window_test.moc"
