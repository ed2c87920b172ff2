#include "app/workbench/workbench_window.h"

#include <blockbench_version.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "app/workbench/chart_view.h"
#include "app/workbench/codec_items.h"
#include "app/workbench/export.h"
#include "app/workbench/results_model.h"
#include "app/workbench/run_controller.h"
#include "core/error.h"
#include "report/runs.h"
#include "bench/measure.h"
#include "bench/record_set_name.h"
#include "bench/results.h"
#include "codecs/filters/filters.h"

namespace bb {

WorkbenchWindow::WorkbenchWindow(const QStringList& files, QWidget* parent)
    : QMainWindow(parent),
      settings_(QStringLiteral("blockbench"), QStringLiteral("workbench")),
      model_(new ResultsModel(this)),
      proxy_(new QSortFilterProxyModel(this)),
      controller_(new RunController(this)) {
    setWindowTitle(QStringLiteral("blockbench %1 workbench").arg(QStringLiteral(BLOCKBENCH_VERSION)));
    setAcceptDrops(true);
    proxy_->setSourceModel(model_);
    proxy_->setSortRole(ResultsModel::SortRole);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(MakeInputs());
    splitter->addWidget(MakeResults());
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);
    MakeMenus();
    statusBar()->showMessage(QStringLiteral("Add files or folders, pick codecs, press Run."));

    chartTimer_ = new QTimer(this);
    chartTimer_->setSingleShot(true);
    chartTimer_->setInterval(200);  // redraw the chart at most five times a second during a run
    connect(chartTimer_, &QTimer::timeout, this, &WorkbenchWindow::RefreshChart);

    connect(
        controller_, &RunController::progress, this,
        [this](int index, int total, const QString& file, const QString& codec, const QString& phase, double left) {
            progress_->setRange(0, total);
            progress_->setValue(index - 1);
            QString text =
                QStringLiteral("%1/%2  %3  %4  %5").arg(index).arg(total).arg(QFileInfo(file).fileName(), codec, phase);
            if (left >= 0) text += QStringLiteral("  about %1 s left").arg(qRound(left));
            progressText_->setText(text);
        });
    connect(controller_, &RunController::rowDone, this, [this](const CompareRow& row, const QString& message) {
        ++rowsDone_;
        model_->AddRow(row, message);
        if (!message.isEmpty())
            statusBar()->showMessage(QStringLiteral("%1 on %2: %3")
                                         .arg(QString::fromStdString(row.codec),
                                              QFileInfo(QString::fromStdString(row.file)).fileName(), message));
        if (!chartTimer_->isActive()) chartTimer_->start();
    });
    connect(controller_, &RunController::fileFailed, this, [this](const QString& file, const QString& message) {
        model_->AddUnreadFile(file, message);
        if (!file.isEmpty()) runSkipped_ << QStringLiteral("could not be read: %1").arg(file);
        else runError_ = message;  // the run as a whole (records it cannot measure)
        statusBar()->showMessage(message);
    });
    connect(controller_, &RunController::recordsCounted, this, [this](qint64 training, qint64 measured) {
        trained_ = training > 0 ? QStringLiteral("Dictionary trained on %1 records; %2 other records measured.")
                                      .arg(training)
                                      .arg(measured)
                                : QStringLiteral("%1 records measured.").arg(measured);
    });
    connect(controller_, &RunController::finished, this, [this](bool allOk, bool cancelled) {
        model_->SetFinalRows(controller_->Rows());
        ApplyComparison();
        // A cancelled run shows how far it got, not a full bar.
        progress_->setValue(cancelled ? std::min(rowsDone_, progress_->maximum()) : progress_->maximum());
        SetRunning(false);
        RefreshChartFiles();
        RefreshChart();
        const int rows = static_cast<int>(model_->Rows().size());
        const QString skipped = SkippedSummary(runSkipped_);
        const QString also = skipped.isEmpty() ? QString() : QStringLiteral("; ") + skipped;
        if (!runError_.isEmpty() && rows == 0)
            statusBar()->showMessage(QStringLiteral("Nothing measured: %1").arg(runError_));
        else if (cancelled)
            statusBar()->showMessage(QStringLiteral("Cancelled; the %1 rows finished are kept%2.").arg(rows).arg(also));
        else if (!allOk)
            statusBar()->showMessage(
                QStringLiteral("Finished with errors%1: the marked rows say what went wrong (hover them).").arg(also));
        else if (!skipped.isEmpty())
            statusBar()->showMessage(QStringLiteral("Finished: %1 rows verified; %2.").arg(rows).arg(skipped));
        else statusBar()->showMessage(QStringLiteral("Finished: %1 rows, all verified.").arg(rows));
        if (!trained_.isEmpty()) statusBar()->showMessage(statusBar()->currentMessage() + QLatin1Char(' ') + trained_);
        progressText_->setText(cancelled ? QStringLiteral("cancelled") : QStringLiteral("done"));
        emit runFinished();
    });

    WorkbenchSettings remembered = LoadWorkbenchSettings(settings_);
    if (!files.isEmpty()) remembered.inputs.clear();
    Apply(remembered);
    if (!files.isEmpty()) AddInputs(files);
    RefreshChart();
    resize(1200, 760);
}

WorkbenchWindow::~WorkbenchWindow() = default;

void WorkbenchWindow::MakeMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    const QString filter = QStringLiteral("Compare runs (*.json);;All files (*)");
    QAction* open = file->addAction(QStringLiteral("&Open results..."), this, [this, filter] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open results"), lastFolder_, filter);
        if (path.isEmpty()) return;
        lastFolder_ = QFileInfo(path).absolutePath();
        OpenResults(path);
    });
    open->setShortcut(QKeySequence::Open);
    compareWith_ = file->addAction(QStringLiteral("&Compare with run..."), this, [this, filter] {
        const QString path =
            QFileDialog::getOpenFileName(this, QStringLiteral("Compare with run"), lastFolder_, filter);
        if (path.isEmpty()) return;
        lastFolder_ = QFileInfo(path).absolutePath();
        CompareWithRun(path);
    });
    clearComparison_ = file->addAction(QStringLiteral("C&lear comparison"), this, &WorkbenchWindow::ClearComparison);
    clearComparison_->setEnabled(false);
}

std::optional<CompareRun> WorkbenchWindow::ReadSavedRun(const QString& path, const QString& whenBusy) {
    if (controller_->Running()) {
        statusBar()->showMessage(QStringLiteral("A run is under way: %1 when it has finished.").arg(whenBusy));
        return std::nullopt;
    }
    try {
        CompareRun run = ReadCompareRunFile(QFileInfo(path).absoluteFilePath().toStdString());
        openedRuns_ << QFileInfo(path).absoluteFilePath();
        return run;
    } catch (const std::exception& e) {
        statusBar()->showMessage(QString::fromStdString(MessageText(e.what())));
        return std::nullopt;
    }
}

bool WorkbenchWindow::OpenResults(const QString& path) {
    const std::optional<CompareRun> run = ReadSavedRun(path, QStringLiteral("open results"));
    if (!run) return false;
    model_->Clear();
    for (const CompareRow& row : run->rows) model_->AddRow(row, QString());
    machine_ = run->machine;
    runSettings_ = run->settings;
    runFiles_.clear();
    runSkipped_.clear();
    ApplyComparison();
    RefreshChartFiles();
    RefreshChart();
    statusBar()->showMessage(QStringLiteral("Opened %1: %2 rows, measured on %3.")
                                 .arg(QFileInfo(path).absoluteFilePath())
                                 .arg(run->rows.size())
                                 .arg(QString::fromStdString(RunLabel(*run))));
    return true;
}

bool WorkbenchWindow::CompareWithRun(const QString& path) {
    const std::optional<CompareRun> run = ReadSavedRun(path, QStringLiteral("compare"));
    if (!run) return false;
    comparison_ = run->rows;
    comparisonLabel_ = QString::fromStdString(RunLabel(*run));
    ApplyComparison();
    RefreshChart();
    if (comparison_.empty() && !run->rows.empty()) return false;  // refused: the status bar says why
    int matched = 0;
    for (const CompareRow& row : model_->Rows()) matched += row.compressChange || row.decompressChange ? 1 : 0;
    statusBar()->showMessage(QStringLiteral("Compared with %1 (%2): %3 of %4 rows measured in both.")
                                 .arg(comparisonLabel_, QFileInfo(path).absoluteFilePath())
                                 .arg(matched)
                                 .arg(model_->Rows().size()));
    return true;
}

void WorkbenchWindow::ClearComparison() {
    comparison_.clear();
    comparisonLabel_.clear();
    ApplyComparison();
    RefreshChart();
}

void WorkbenchWindow::ApplyComparison() {
    // Changes are against the run compared with, matched as --baseline and report match.
    try {
        model_->CompareWith(comparison_, comparisonLabel_.toStdString());
    } catch (const std::exception& e) {
        // Two rows of one key on either side: no match would be sound, so none is shown.
        comparison_.clear();
        comparisonLabel_.clear();
        model_->CompareWith({}, {});
        statusBar()->showMessage(QString::fromStdString(MessageText(e.what())));
    }
    if (clearComparison_ != nullptr) clearComparison_->setEnabled(!comparison_.empty());
}

QWidget* WorkbenchWindow::MakeInputs() {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);

    auto* filesBox = new QGroupBox(QStringLiteral("Files (add, or drop them here)"));
    auto* filesLayout = new QVBoxLayout(filesBox);
    inputs_ = new QListWidget;
    inputs_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    inputSummary_ = new QLabel;
    auto* addFiles = new QPushButton(QStringLiteral("Add files..."));
    auto* addFolder = new QPushButton(QStringLiteral("Add folder..."));
    auto* remove = new QPushButton(QStringLiteral("Remove"));
    auto* fileButtons = new QHBoxLayout;
    fileButtons->addWidget(addFiles);
    fileButtons->addWidget(addFolder);
    fileButtons->addWidget(remove);
    filesLayout->addWidget(inputs_);
    filesLayout->addLayout(fileButtons);
    filesLayout->addWidget(inputSummary_);
    connect(addFiles, &QPushButton::clicked, this, [this] {
        const QStringList chosen = QFileDialog::getOpenFileNames(this, QStringLiteral("Add files"), lastFolder_);
        if (!chosen.isEmpty()) lastFolder_ = QFileInfo(chosen.front()).absolutePath();
        AddInputs(chosen);
    });
    connect(addFolder, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Add folder"), lastFolder_);
        if (chosen.isEmpty()) return;
        lastFolder_ = chosen;
        AddInputs({chosen});
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        qDeleteAll(inputs_->selectedItems());
        Rescan();
    });

    auto* codecsBox = new QGroupBox(QStringLiteral("Codecs and levels"));
    auto* codecsLayout = new QVBoxLayout(codecsBox);
    codecs_ = new QTreeWidget;
    codecs_->setHeaderHidden(true);
    std::map<std::string, QTreeWidgetItem*> parents;
    for (const CodecItem& item : WorkbenchCodecItems()) {
        const QString label = QString::fromStdString(item.label);
        QTreeWidgetItem* leaf = nullptr;
        if (item.codec->hasLevels) {
            QTreeWidgetItem*& parent = parents[std::string(item.codec->name)];
            if (parent == nullptr) {
                parent = new QTreeWidgetItem(
                    codecs_, {QString::fromUtf8(item.codec->name.data(), qsizetype(item.codec->name.size()))});
                parent->setFlags(parent->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
                parent->setCheckState(0, Qt::Unchecked);
                parent->setToolTip(
                    0, QString::fromUtf8(item.codec->levelNote.data(), qsizetype(item.codec->levelNote.size())));
            }
            leaf = new QTreeWidgetItem(parent, {QStringLiteral("level %1").arg(item.level)});
        } else {
            leaf = new QTreeWidgetItem(codecs_, {label});
        }
        leaf->setData(0, Qt::UserRole, label);
        leaf->setFlags(leaf->flags() | Qt::ItemIsUserCheckable);
        leaf->setCheckState(0, Qt::Unchecked);
    }
    auto* fast = new QPushButton(QStringLiteral("Fast codecs"));
    auto* defaults = new QPushButton(QStringLiteral("All at default level"));
    auto* none = new QPushButton(QStringLiteral("None"));
    const auto labels = [](const std::vector<std::string>& v) {
        QStringList list;
        for (const std::string& s : v) list << QString::fromStdString(s);
        return list;
    };
    connect(fast, &QPushButton::clicked, this, [this, labels] { SetCodecs(labels(FastCodecsPreset())); });
    connect(defaults, &QPushButton::clicked, this, [this, labels] { SetCodecs(labels(DefaultLevelsPreset())); });
    connect(none, &QPushButton::clicked, this, [this] { SetCodecs({}); });
    auto* presets = new QHBoxLayout;
    presets->addWidget(fast);
    presets->addWidget(defaults);
    presets->addWidget(none);
    codecsLayout->addWidget(codecs_);
    codecsLayout->addLayout(presets);

    auto* optionsBox = new QGroupBox(QStringLiteral("Measurement"));
    auto* form = new QFormLayout(optionsBox);
    blockSize_ = new QComboBox;
    blockSize_->addItem(QStringLiteral("whole file"), qlonglong(0));
    for (const qlonglong kib : {4, 16, 64, 256, 1024, 4096})
        blockSize_->addItem(kib < 1024 ? QStringLiteral("%1 KiB").arg(kib) : QStringLiteral("%1 MiB").arg(kib / 1024),
                            kib * 1024);
    // Each codec runs once per filter of the list; the presets set the plain codec beside the
    // filters that suit 16-, 32- and 64-bit numbers, and any list can be typed.
    filters_ = new QComboBox;
    filters_->setEditable(true);
    filters_->addItems({QStringLiteral("none"), QStringLiteral("none,shuffle:2,delta:2"),
                        QStringLiteral("none,shuffle:4,delta:4"), QStringLiteral("none,shuffle:8,delta:8"),
                        QStringLiteral("none,shuffle:4,bitshuffle:4"), QStringLiteral("none,bitshuffle:2,bitshuffle:4")});
    filters_->setToolTip(QStringLiteral("none, shuffle:N, bitshuffle:N, delta:N (N = 1 to 16 bytes), comma-separated: "
                                        "each codec runs once per filter"));
    records_ = new QComboBox;
    records_->addItem(QStringLiteral("whole file"), static_cast<int>(RecordsChoice::WholeFile));
    records_->addItem(QStringLiteral("blocks"), static_cast<int>(RecordsChoice::Blocks));
    records_->addItem(QStringLiteral("lines"), static_cast<int>(RecordsChoice::Lines));
    records_->addItem(QStringLiteral("files"), static_cast<int>(RecordsChoice::Files));
    records_->setToolTip(
        QStringLiteral("What is compressed on its own: each file whole, fixed-size blocks, "
                       "each line, or each file as one record of a set"));
    dictionary_ = new QComboBox;
    dictionary_->addItem(QStringLiteral("none"), qlonglong(0));
    for (const qlonglong kib : {1, 4, 16, 64})
        dictionary_->addItem(QStringLiteral("%1 KiB, beside none").arg(kib), kib * 1024);
    dictionary_->setToolTip(
        QStringLiteral("Trained by libzstd on every 5th record; every row is measured on the "
                       "other records"));
    // Blocks take a size; only records take a dictionary.
    const auto enable = [this] {
        const auto choice = static_cast<RecordsChoice>(records_->currentData().toInt());
        blockSize_->setEnabled(choice == RecordsChoice::Blocks);
        dictionary_->setEnabled(choice == RecordsChoice::Lines || choice == RecordsChoice::Files);
    };
    connect(records_, &QComboBox::currentIndexChanged, this, enable);
    enable();
    threads_ = new QSpinBox;
    threads_->setRange(1, static_cast<int>(MaxThreads()));  // as compare --threads allows
    seconds_ = new QDoubleSpinBox;
    seconds_->setRange(0, 60);
    seconds_->setDecimals(2);
    seconds_->setSingleStep(0.25);
    seconds_->setSuffix(QStringLiteral(" s"));
    linkMbps_ = new QDoubleSpinBox;
    linkMbps_->setRange(0, 1000000);
    linkMbps_->setDecimals(1);
    linkMbps_->setSuffix(QStringLiteral(" Mbit/s"));
    linkMbps_->setSpecialValueText(QStringLiteral("off"));
    form->addRow(QStringLiteral("Records"), records_);
    form->addRow(QStringLiteral("Block size"), blockSize_);
    form->addRow(QStringLiteral("Filters"), filters_);
    form->addRow(QStringLiteral("Dictionary"), dictionary_);
    form->addRow(QStringLiteral("Threads"), threads_);
    form->addRow(QStringLiteral("Time per step"), seconds_);
    form->addRow(QStringLiteral("Link speed"), linkMbps_);
    connect(linkMbps_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        model_->SetLinkMbps(value);
        table_->setColumnHidden(ResultsModel::EndToEnd, value <= 0);
        RefreshChart();
    });

    run_ = new QPushButton(QStringLiteral("Run"));
    run_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    run_->setToolTip(QStringLiteral("Run (Ctrl+R)"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setShortcut(QKeySequence(Qt::Key_Escape));
    cancel_->setToolTip(QStringLiteral("Cancel (Esc)"));
    cancel_->setEnabled(false);
    connect(run_, &QPushButton::clicked, this, [this] { StartRun(); });
    connect(cancel_, &QPushButton::clicked, this, &WorkbenchWindow::CancelRun);
    auto* runButtons = new QHBoxLayout;
    runButtons->addWidget(run_);
    runButtons->addWidget(cancel_);

    layout->addWidget(filesBox, 2);
    layout->addWidget(codecsBox, 3);
    layout->addWidget(optionsBox);
    layout->addLayout(runButtons);
    panel->setMinimumWidth(300);
    panel->setMaximumWidth(380);
    return panel;
}

QWidget* WorkbenchWindow::MakeResults() {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    progress_ = new QProgressBar;
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progressText_ = new QLabel(QStringLiteral("idle"));
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(progress_, 1);
    progressRow->addWidget(progressText_, 2);

    table_ = new QTableView;
    table_->setModel(proxy_);
    table_->setSortingEnabled(true);
    table_->sortByColumn(-1, Qt::AscendingOrder);  // run order until a header is clicked
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(20);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->setWordWrap(false);

    auto* chartPanel = new QWidget;
    auto* chartLayout = new QVBoxLayout(chartPanel);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartMode_ = new QComboBox;
    chartMode_->addItems({QStringLiteral("ratio against compress speed"),
                          QStringLiteral("ratio against decompress speed"),
                          QStringLiteral("ratio against end-to-end time")});
    chartFile_ = new QComboBox;
    chartFile_->setMinimumContentsLength(16);
    auto* exportTable = new QPushButton(QStringLiteral("Export table..."));
    auto* exportChart = new QPushButton(QStringLiteral("Export chart..."));
    auto* controls = new QHBoxLayout;
    controls->addWidget(chartMode_);
    controls->addWidget(chartFile_);
    controls->addStretch(1);
    controls->addWidget(exportTable);
    controls->addWidget(exportChart);
    chart_ = new ResultsChart;
    chart_->setMinimumHeight(280);
    chartLayout->addLayout(controls);
    chartLayout->addWidget(chart_, 1);
    connect(chartMode_, &QComboBox::currentIndexChanged, this, [this] { RefreshChart(); });
    connect(chartFile_, &QComboBox::currentIndexChanged, this, [this] { RefreshChart(); });
    connect(exportTable, &QPushButton::clicked, this, &WorkbenchWindow::ExportTable);
    connect(exportChart, &QPushButton::clicked, this, &WorkbenchWindow::ExportChart);

    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(table_);
    split->addWidget(chartPanel);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    layout->addLayout(progressRow);
    layout->addWidget(split, 1);
    return panel;
}

void WorkbenchWindow::Apply(const WorkbenchSettings& settings) {
    inputs_->clear();
    inputs_->addItems(settings.inputs);
    SetCodecs(settings.codecs);
    const int block = blockSize_->findData(qlonglong(settings.blockSize));
    blockSize_->setCurrentIndex(block < 0 ? 0 : block);
    filters_->setCurrentText(settings.filters);
    SetRecords(static_cast<RecordsChoice>(settings.records), settings.dictSize);
    threads_->setValue(settings.threads);
    seconds_->setValue(settings.seconds);
    linkMbps_->setValue(settings.linkMbps);
    model_->SetLinkMbps(settings.linkMbps);
    table_->setColumnHidden(ResultsModel::EndToEnd, settings.linkMbps <= 0);
    chartMode_->setCurrentIndex(std::clamp(settings.chartMode, 0, chartMode_->count() - 1));
    lastFolder_ = settings.lastFolder;
    Rescan();
}

WorkbenchSettings WorkbenchWindow::CurrentSettings() const {
    WorkbenchSettings settings;
    for (int i = 0; i < inputs_->count(); ++i) settings.inputs << inputs_->item(i)->text();
    settings.codecs = CheckedCodecs();
    settings.blockSize = blockSize_->currentData().toLongLong();
    settings.filters = filters_->currentText();
    settings.records = records_->currentData().toInt();
    settings.dictSize = dictionary_->currentData().toLongLong();
    settings.threads = threads_->value();
    settings.seconds = seconds_->value();
    settings.linkMbps = linkMbps_->value();
    settings.chartMode = chartMode_->currentIndex();
    settings.lastFolder = lastFolder_;
    return settings;
}

void WorkbenchWindow::AddInputs(const QStringList& paths) {
    for (const QString& path : paths) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (inputs_->findItems(absolute, Qt::MatchExactly).isEmpty()) inputs_->addItem(absolute);
    }
    Rescan();
}

void WorkbenchWindow::Rescan() {
    QStringList paths;
    for (int i = 0; i < inputs_->count(); ++i) paths << inputs_->item(i)->text();
    scan_ = ScanInputs(paths);
    QString text = QStringLiteral("%1 files, %2")
                       .arg(scan_.files.size())
                       .arg(QLocale::system().formattedDataSize(scan_.totalBytes, 1, QLocale::DataSizeSIFormat));
    if (!scan_.problems.isEmpty()) {
        text += QStringLiteral("; %1 not readable").arg(scan_.problems.size());
        statusBar()->showMessage(scan_.problems.join(QStringLiteral("; ")));
    }
    inputSummary_->setText(text);
    inputSummary_->setToolTip(scan_.problems.join(QLatin1Char('\n')));
}

void WorkbenchWindow::SetCodecs(const QStringList& labels) {
    for (QTreeWidgetItemIterator it(codecs_); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (item->childCount() > 0) continue;  // a codec's box follows its levels
        item->setCheckState(0, labels.contains(item->data(0, Qt::UserRole).toString()) ? Qt::Checked : Qt::Unchecked);
    }
}

QStringList WorkbenchWindow::CheckedCodecs() const {
    QStringList labels;
    for (QTreeWidgetItemIterator it(codecs_); *it; ++it)
        if ((*it)->childCount() == 0 && (*it)->checkState(0) == Qt::Checked)
            labels << (*it)->data(0, Qt::UserRole).toString();
    return labels;
}

void WorkbenchWindow::SetSecondsPerMeasurement(double seconds) { seconds_->setValue(seconds); }

void WorkbenchWindow::SetFilters(const QString& list) { filters_->setCurrentText(list); }
void WorkbenchWindow::SetRecords(RecordsChoice choice, qint64 dictSize) {
    const int at = records_->findData(static_cast<int>(choice));
    records_->setCurrentIndex(at < 0 ? 0 : at);
    const int dict = dictionary_->findData(qlonglong(dictSize));
    dictionary_->setCurrentIndex(dict < 0 ? 0 : dict);
}

bool WorkbenchWindow::StartRun() {
    if (controller_->Running()) return false;
    Rescan();
    std::vector<std::string> labels;
    for (const QString& label : CheckedCodecs()) labels.push_back(label.toStdString());
    MeasureOptions options;
    options.codecs = ChoicesFor(labels);
    std::vector<filters::Filter> filterList;
    if (const std::string reason = filters::ParseList(filters_->currentText().toStdString(), filterList);
        !reason.empty()) {
        statusBar()->showMessage(QStringLiteral("Filters: %1").arg(QString::fromStdString(reason)));
        return false;
    }
    options.codecs = WithFilters(options.codecs, filterList);
    for (const QString& file : scan_.files) options.files.push_back(file.toStdString());
    const auto records = static_cast<RecordsChoice>(records_->currentData().toInt());
    options.blockSizes = {records == RecordsChoice::Blocks ? blockSize_->currentData().toLongLong() : 0};
    if (records == RecordsChoice::Lines || records == RecordsChoice::Files) {
        options.records = records == RecordsChoice::Lines ? RecordUnit::Lines : RecordUnit::Files;
        options.recordSetName = RecordSetName(scan_.inputs, options.records);
        if (const qint64 dict = dictionary_->currentData().toLongLong(); dict > 0) options.dictSizes = {0, dict};
    }
    options.threads = static_cast<unsigned>(threads_->value());
    options.minSeconds = seconds_->value();
    options.minLoops = 1;
    if (options.codecs.empty() || options.files.empty()) {
        statusBar()->showMessage(options.files.empty() ? QStringLiteral("No readable files to measure.")
                                                       : QStringLiteral("No codec chosen."));
        return false;
    }
    SaveWorkbenchSettings(settings_, CurrentSettings());
    model_->Clear();
    runFiles_ = scan_.files;
    runSkipped_ = scan_.problems + scan_.skipped;
    rowsDone_ = 0;
    trained_.clear();
    runError_.clear();
    // Here, before the measuring thread starts: afterwards only that thread touches the libraries.
    machine_ = DescribeMachine();
    runSettings_ = RunSettings{UtcNow(), "blockbench --workbench", options.minSeconds, options.minLoops, std::nullopt};
    // Folders and files the walk could not read are errors of this run too: each gets its row.
    for (const QString& problem : scan_.problems)
        model_->AddUnreadFile(problem.section(QStringLiteral(": "), 1), problem);
    if (!controller_->Start(std::move(options))) return false;
    SetRunning(true);
    progress_->setValue(0);
    statusBar()->showMessage(QStringLiteral("Running..."));
    return true;
}

void WorkbenchWindow::CancelRun() {
    controller_->Cancel();
    progressText_->setText(QStringLiteral("cancelling after this step..."));
}

void WorkbenchWindow::SetRunning(bool running) {
    run_->setEnabled(!running);
    cancel_->setEnabled(running);
}

double WorkbenchWindow::LinkMbps() const { return linkMbps_->value(); }

void WorkbenchWindow::RefreshChartFiles() {
    const QString current = chartFile_->currentText();
    const QStringList files = ChartFiles(model_->Rows());
    QSignalBlocker block(chartFile_);
    chartFile_->clear();
    for (const QString& file : files) chartFile_->addItem(QFileInfo(file).fileName(), file);
    const int keep = chartFile_->findText(current);
    chartFile_->setCurrentIndex(keep >= 0 ? keep : 0);
}

void WorkbenchWindow::RefreshChart() {
    const std::vector<CompareRow> rows = model_->Rows();
    QStringList shown;
    for (int i = 0; i < chartFile_->count(); ++i) shown << chartFile_->itemData(i).toString();
    if (shown != ChartFiles(rows)) RefreshChartFiles();
    const auto mode = static_cast<ChartMode>(chartMode_->currentIndex());
    const QString file = chartFile_->currentData().toString();
    std::vector<ChartPoint> points = ChartPoints(rows, file, mode, LinkMbps());
    // The run compared with: its own series beside each codec's, named after the run; its front
    // is not drawn, the run shown keeps the chart's one.
    for (ChartPoint& point : ChartPoints(comparison_, file, mode, LinkMbps())) {
        point.codec += QStringLiteral(" (%1)").arg(comparisonLabel_);
        point.tip = comparisonLabel_ + QStringLiteral(": ") + point.tip;
        point.front = false;
        points.push_back(std::move(point));
    }
    chart_->Show(points, ChartXTitle(mode, LinkMbps()));
}

void WorkbenchWindow::ExportTable() {
    if (model_->Rows().empty()) {
        statusBar()->showMessage(QStringLiteral("Nothing to export yet."));
        return;
    }
    QString filter;
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export table"),
                                                QDir(lastFolder_).filePath(QStringLiteral("results.csv")),
                                                QStringLiteral("CSV (*.csv);;JSON (*.json);;Markdown (*.md);;HTML (*.html)"),
                                                &filter);
    if (path.isEmpty()) return;
    // The filter's first pattern, "*.json" of "JSON (*.json)", when the name has no extension.
    if (QFileInfo(path).suffix().isEmpty()) path += filter.section(QLatin1String("(*"), 1).remove(QLatin1Char(')'));
    lastFolder_ = QFileInfo(path).absolutePath();
    ExportTableTo(path);
}

bool WorkbenchWindow::ExportTableTo(QString path) {
    path = QFileInfo(path).absoluteFilePath();
    QString error;
    const bool wrote = ExportRows(model_->Rows(), CompareFormatForFile(path.toStdString()), machine_, path,
                                  ExportInputs(), error, runSettings_ ? &*runSettings_ : nullptr);
    statusBar()->showMessage(wrote ? QStringLiteral("Wrote %1").arg(path) : error);
    return wrote;
}

bool WorkbenchWindow::ExportChartTo(QString path) {
    path = QFileInfo(path).absoluteFilePath();
    QString error;
    const bool wrote = ExportPicture(*chart_, path, ExportInputs(), error);
    statusBar()->showMessage(wrote ? QStringLiteral("Wrote %1").arg(path) : error);
    return wrote;
}

QStringList WorkbenchWindow::ExportInputs() const {
    QStringList inputs = scan_.files;
    for (const QString& file : runFiles_ + openedRuns_)
        if (!inputs.contains(file)) inputs << file;
    return inputs;
}

void WorkbenchWindow::ExportChart() {
    QString filter;
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export chart"),
                                                QDir(lastFolder_).filePath(QStringLiteral("chart.png")),
                                                QStringLiteral("PNG (*.png);;SVG (*.svg)"), &filter);
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty())
        path += filter.startsWith(QLatin1String("SVG")) ? QStringLiteral(".svg") : QStringLiteral(".png");
    lastFolder_ = QFileInfo(path).absolutePath();
    ExportChartTo(path);
}

void WorkbenchWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void WorkbenchWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    AddInputs(paths);
    event->acceptProposedAction();
}

void WorkbenchWindow::closeEvent(QCloseEvent* event) {
    // The run is asked to stop, never waited for here: the window goes at once, and
    // FinishWorkbench decides how the process ends.
    controller_->Cancel();
    SaveWorkbenchSettings(settings_, CurrentSettings());
    settings_.sync();
    event->accept();
}

int FinishWorkbench(WorkbenchWindow& window, int code, std::chrono::milliseconds wait) {
    if (window.controller()->WaitFor(wait)) return code;
    // A step goes on (a high level on a large file can take minutes): end without unwinding. The
    // settings were written when the window closed; what is buffered for the terminal goes out.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace bb
