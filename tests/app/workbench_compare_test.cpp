// The workbench and the command line as two front ends of one compare: the same choices reach the
// same options, and a records run is named and keyed as compare names and keys it, its rows
// arriving one by one.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>
#include <set>
#include <sstream>
#include <unistd.h>

#include "app/workbench/chart_view.h"
#include "app/workbench/run_controller.h"
#include "app/workbench/run_request.h"
#include "app/workbench/workbench_window.h"
#include "cli/compare_command.h"

namespace {

QString Write(const QString& path, int lines) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    for (int i = 0; i < lines; ++i)
        file.write(QStringLiteral("{\"id\": %1, \"user\": \"u%2\", \"ok\": true}\n").arg(i).arg(i * 7 % 13).toUtf8());
    return path;
}

// What the measurement would run, as text: a difference shows which choice parted.
QStringList Described(const bb::MeasureOptions& o) {
    // One text line per codec, file and size, in the order the options hold them, so a different
    // order counts as a difference too.
    QStringList lines;
    // The label and the codec's own name are both listed, so two choices that share a label but
    // resolve to another codec still differ. A codec without a container row shows "-".
    for (const bb::CodecChoice& c : o.codecs)
        lines << QStringLiteral("codec %1 %2 level %3 row %4 filter %5")
                     .arg(QString::fromStdString(c.label),
                          QString::fromUtf8(c.codec->name.data(), c.codec->name.size()))
                     .arg(c.level)
                     .arg(bb::ContainerRow(c) != nullptr
                              ? QString::fromUtf8(bb::ContainerRow(c)->label.data(), bb::ContainerRow(c)->label.size())
                              : "-")
                     .arg(QString::fromStdString(bb::filters::Name(c.filter)));
    for (const std::string& f : o.files) lines << "file " + QString::fromStdString(f);
    for (const std::int64_t b : o.blockSizes) lines << QStringLiteral("block %1").arg(b);
    for (const std::int64_t d : o.dictSizes) lines << QStringLiteral("dict %1").arg(d);
    lines << QStringLiteral("threads %1 seconds %2 loops %3").arg(o.threads).arg(o.minSeconds).arg(o.minLoops);
    lines << QStringLiteral("precision %1 at most %2 s").arg(o.precision).arg(o.maxSeconds);
    lines << QStringLiteral("records %1 named \"%2\" every %3")
                 .arg(static_cast<int>(o.records))
                 .arg(QString::fromStdString(o.recordSetName))
                 .arg(o.trainEvery);
    return lines;
}

std::set<bb::RowKey> Keys(const std::vector<bb::CompareRow>& rows) {
    // A set drops order and repeats, so comparing two of these tells only which keys occur; the
    // number of rows needs a check of its own.
    std::set<bb::RowKey> keys;
    for (const bb::CompareRow& row : rows) keys.insert(bb::KeyOf(row));
    return keys;
}

}  // namespace

class WorkbenchCompareTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each case is stated twice, as workbench settings and as command-line arguments, and both are
    // turned into options and compared as text. Nothing is measured here.
    void TheSameChoicesReachTheSameOptions() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("set"));
        const std::string file = Write(dir.filePath("a.jsonl"), 50).toStdString();
        const std::string set = dir.filePath("set").toStdString();
        Write(dir.filePath("set/b.jsonl"), 30);
        bb::WorkbenchSettings base;
        base.codecs = {"SynLZ", "LZ4:1", "QuickLZ", "zstd:-5", "zstd:3", "ZLib:1", "memcpy"};
        base.threads = 2;
        base.seconds = 0.5;
        base.precisionPercent = 1.5;
        // The same choices as in base, in the command line's spelling. The two lists must be
        // changed together, or every case fails.
        const std::vector<std::string> codecs{"--codecs",    "SynLZ,LZ4:1,QuickLZ,zstd:-5,zstd:3,ZLib:1,memcpy",
                                              "--threads",   "2",
                                              "--time",      "0.5",
                                              "--precision", "1.5%"};
        struct Case {
            const char* name;
            QStringList inputs;
            QString filters;
            bb::RecordsChoice records;
            qint64 size;  // the block or dictionary size
            std::vector<std::string> args;
        };
        // Inputs and trailing arguments name the same paths in the same order, since the
        // comparison of files depends on order.
        const Case cases[] = {
            {"whole files", {QString::fromStdString(file)}, "none", bb::RecordsChoice::WholeFile, 0, {file}},
            {"blocks behind filters",
             {QString::fromStdString(file)},
             "none,shuffle:4",
             bb::RecordsChoice::Blocks,
             65536,
             {"--filter", "none,shuffle:4", "--block", "64K", file}},
            {"lines with a dictionary",
             {QString::fromStdString(set), QString::fromStdString(file)},
             "none",
             bb::RecordsChoice::Lines,
             16384,
             {"--records", "lines", "--dict", "0,16K", set, file}},
            {"files as records",
             {QString::fromStdString(set)},
             "none",
             bb::RecordsChoice::Files,
             0,
             {"--records", "files", set}},
        };
        for (const Case& c : cases) {
            bb::WorkbenchSettings settings = base;
            settings.inputs = c.inputs;
            settings.filters = c.filters;
            // The conditional picks which member is assigned: blockSize for the blocks case,
            // dictSize for the others. In the lines case only 16384 is set while the arguments say
            // 0,16K, so the texts match only if WorkbenchRequest supplies the 0 entry itself.
            settings.records = static_cast<int>(c.records);
            (c.records == bb::RecordsChoice::Blocks ? settings.blockSize : settings.dictSize) = c.size;
            // A fresh copy for each case, as the case's own arguments are appended to the shared
            // ones.
            std::vector<std::string> args = codecs;
            args.insert(args.end(), c.args.begin(), c.args.end());
            const bb::CompareOptions cli = bb::ParseCompareArgs(args, bb::Catalogue());
            QCOMPARE(Described(bb::WorkbenchRequest(settings)), Described(cli));
            QVERIFY2(bb::ContainerRow(cli.codecs.front()) != nullptr, c.name);  // SynLZ's container is verified too
        }
        // The precision off, and a time per step above the default cap, which the cap follows.
        bb::WorkbenchSettings settings = base;
        settings.inputs = {QString::fromStdString(file)};
        // Derived from the constant, so this stays above the default cap if that changes.
        settings.seconds = bb::kDefaultMaxSeconds + 1;
        settings.precisionPercent = 0;
        const std::string longer = QString::number(settings.seconds).toStdString();
        const bb::CompareOptions cli = bb::ParseCompareArgs(
            {"--codecs", "SynLZ,LZ4:1,QuickLZ,zstd:-5,zstd:3,ZLib:1,memcpy", "--threads", "2", "--time", longer,
             "--precision", "0%", file},
            bb::Catalogue());
        // The equal texts carry the cap as well, so the next check on the command line's
        // maxSeconds holds for the workbench's too.
        QCOMPARE(Described(bb::WorkbenchRequest(settings)), Described(cli));
        QCOMPARE(cli.maxSeconds, bb::DefaultMaxSeconds(settings.seconds));
    }

    // A folder holding a file twice (a hard link): measured once, the rows named after the inputs
    // as compare names them and keyed alike, so that report and --baseline match them.
    void RecordsRunIsNamedAndKeyedLikeTheCommandLine() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("set"));
        Write(dir.filePath("set/a.jsonl"), 300);
        Write(dir.filePath("set/c.jsonl"), 120);
        // A hard link needs both names on one file system, which the shared temporary folder
        // gives. The encoded names are temporaries that live until the call has returned.
        QCOMPARE(::link(QFile::encodeName(dir.filePath("set/a.jsonl")).constData(),
                        QFile::encodeName(dir.filePath("set/b.jsonl")).constData()),
                 0);
        const QString set = dir.filePath("set");
        bb::WorkbenchWindow window(QStringList{set});
        window.SetCodecs({"zstd:1", "LZ4:1", "memcpy"});
        window.SetFilters("none");
        // Zero here and "--time 0" below keep both runs short and their choices alike.
        window.SetSecondsPerMeasurement(0);
        window.SetRecords(bb::RecordsChoice::Lines, 0);
        // Both signals append to one list, so the order between a row's end and the next row's
        // start can be read from it.
        QStringList told;
        connect(window.controller(), &bb::RunController::progress, this,
                [&](int index, int, const QString&, const QString&, const QString& phase) {
                    told << QStringLiteral("start %1 %2").arg(index).arg(phase);
                });
        connect(window.controller(), &bb::RunController::rowDone, this,
                [&](const bb::CompareRow& row) { told << "done " + QString::fromStdString(row.codec); });
        // Created before the run starts so that its end cannot be missed. Each wait runs the event
        // loop until a new emission, so the same spy serves the second run.
        QSignalSpy finished(&window, &bb::WorkbenchWindow::runFinished);
        QVERIFY(window.StartRun());
        QVERIFY(finished.wait(30000));
        const std::vector<bb::CompareRow> rows = window.controller()->Rows();
        QCOMPARE(rows.size(), std::size_t{3});
        // Row by row: the first is in the table before the second is measured.
        const auto firstDone = told.indexOf(QRegularExpression("done .*"));
        // A start that was never reported gives -1, which fails the comparison as well.
        QVERIFY2(firstDone >= 0 && firstDone < told.indexOf("start 2 compress"), qPrintable(told.join(", ")));

        // The same run through the command line, written as JSON so that its rows can be read back
        // and keyed.
        const bb::CompareOptions options =
            bb::ParseCompareArgs({"--codecs", "zstd:1,LZ4:1,memcpy", "--time", "0", "--records", "lines", "--format",
                                  "json", set.toStdString()},
                                 bb::Catalogue());
        std::ostringstream out, err;
        QCOMPARE(bb::RunCompare(options, out, err), 0);
        const std::vector<bb::CompareRow> cli = bb::ReadCompareJson(out.str());
        // The note on the repeated file goes to the error stream, which leaves the output
        // parseable as JSON.
        QVERIFY2(err.str().find("is the same file as") != std::string::npos, err.str().c_str());
        QCOMPARE(QString::fromStdString(rows.front().file), set);
        // 300 lines of a.jsonl and 120 of c.jsonl; counting the link b.jsonl as well would give
        // 720.
        QCOMPARE(rows.front().records, std::int64_t{420});
        QVERIFY(Keys(rows) == Keys(cli));

        // The next run starts from an empty chart and tells a busy machine as compare does.
        QVERIFY(window.chart()->PointCount() > 0);
        QVERIFY(window.StartRun());
        // Read straight after StartRun, with no event loop run in between, so no row of the new
        // run has been delivered yet. The check before the start shows that there were points to
        // clear.
        QCOMPARE(window.chart()->PointCount(), 0);
        // Emitted by hand, so the test does not depend on the machine's real load. The text is
        // sent without a full stop and looked for with one, after the run has ended, so the window
        // has to keep it until its closing status.
        emit window.controller()->machineWarning("the machine is busy (load average 9.00 on 2 processors)");
        QVERIFY(finished.wait(30000));
        const QString status = window.statusBar()->currentMessage();
        QVERIFY2(status.contains(" Warning: the machine is busy (load average 9.00 on 2 processors)."),
                 qPrintable(status));
    }
};

QTEST_MAIN(WorkbenchCompareTest)
#include "workbench_compare_test.moc"
