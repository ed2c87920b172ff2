// The workbench's left panel: the files and folders, the codecs and levels, the measurement's
// settings and the run's buttons; and the settings read from it and set on it.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "app/workbench/choose_panel.h"
#include "app/workbench/codec_items.h"
#include "app/workbench/results_model.h"
#include "app/workbench/workbench_window.h"
#include "bench/results.h"

namespace bb {

// Builds the list of inputs and its summary label. The three buttons end in AddInputs or Rescan,
// so scan_ and the summary follow each edit made here.
QWidget* WorkbenchWindow::MakeFilesBox() {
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
        // A cancelled dialog gives an empty list, on which front() must not be called. AddInputs
        // then has nothing to add and merely rescans.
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
        // Deleting a list item also takes it out of its list. selectedItems() returns a list of
        // its own, so the deletions do not disturb the walk over it.
        qDeleteAll(inputs_->selectedItems());
        Rescan();
    });
    return filesBox;
}

// Builds the tree of codecs. One with levels becomes a parent with a leaf per level, one without
// becomes a leaf at the top. Leaves carry the codec's label as user data, and that label is what
// SetCodecs and CheckedCodecs work with; a parent carries none.
QWidget* WorkbenchWindow::MakeCodecsBox() {
    auto* codecsBox = new QGroupBox(QStringLiteral("Codecs and levels"));
    auto* codecsLayout = new QVBoxLayout(codecsBox);
    codecs_ = new QTreeWidget;
    codecs_->setHeaderHidden(true);
    std::map<std::string, QTreeWidgetItem*> parents;
    for (const CodecItem& item : WorkbenchCodecItems()) {
        const QString label = QString::fromStdString(item.label);
        QTreeWidgetItem* leaf = nullptr;
        if (item.codec->hasLevels) {
            // The map gives a null pointer for a name it has not met, and the reference stores the
            // new parent in it. Later levels of the same codec then find that parent, even if
            // other codecs came between.
            QTreeWidgetItem*& parent = parents[std::string(item.codec->name)];
            if (parent == nullptr) {
                parent = new QTreeWidgetItem(
                    codecs_, {QString::fromUtf8(item.codec->name.data(), qsizetype(item.codec->name.size()))});
                // Auto-tristate ties the parent to its levels: ticking it ticks them all, and it
                // shows partly checked when some are.
                parent->setFlags(parent->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
                parent->setCheckState(0, Qt::Unchecked);
                parent->setToolTip(
                    0, QString::fromUtf8(item.codec->levelNote.data(), qsizetype(item.codec->levelNote.size())));
            }
            leaf = new QTreeWidgetItem(parent, {QStringLiteral("level %1").arg(item.level)});
        } else {
            leaf = new QTreeWidgetItem(codecs_, {label});
        }
        // The text shown can be just "level 3", which does not tell the codec; the stored label,
        // such as "zstd:3", does.
        leaf->setData(0, Qt::UserRole, label);
        leaf->setFlags(leaf->flags() | Qt::ItemIsUserCheckable);
        // An item gets a box to tick once it has a check state, so the state is set even though it
        // is the unchecked one.
        leaf->setCheckState(0, Qt::Unchecked);
    }
    auto* fast = new QPushButton(QStringLiteral("Fast codecs"));
    auto* defaults = new QPushButton(QStringLiteral("All at default level"));
    auto* none = new QPushButton(QStringLiteral("None"));
    // The click handlers keep their own copy of this lambda, as the local one is gone by the time
    // a button is pressed.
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
    return codecsBox;
}

// Makes the four boxes that decide what is compressed as one piece. They have no parent yet:
// MakeOptionsBox calls this before it adds them to its form, which takes them over. Three of them
// keep their value as item data, which CurrentSettings reads and Apply looks up; the filters are
// plain text.
void WorkbenchWindow::MakeRecordsControls() {
    blockSize_ = new QComboBox;
    // 0 stands for no blocks, as in WorkbenchSettings. The other sizes are stored in bytes: 64 is
    // shown as "64 KiB" and stored as 65536, 1024 is shown as "1 MiB" and stored as 1048576.
    blockSize_->addItem(QStringLiteral("whole file"), qlonglong(0));
    for (const qlonglong kib : {4, 16, 64, 256, 1024, 4096})
        blockSize_->addItem(kib < 1024 ? QStringLiteral("%1 KiB").arg(kib) : QStringLiteral("%1 MiB").arg(kib / 1024),
                            kib * 1024);
    // Each codec runs once per filter of the list; the presets set the plain codec beside the
    // filters that suit 16-, 32- and 64-bit numbers, and any list can be typed.
    filters_ = new QComboBox;
    // A typed list is not checked here. WorkbenchRequest parses it when a run starts, and a bad
    // one makes StartRun show the reason and return false.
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
        // With lines chosen, the block size is disabled and the dictionary enabled. A disabled box
        // keeps its value, which is still saved, but WorkbenchRequest reads the block size just
        // for blocks and the dictionary just for lines or files.
        const auto choice = static_cast<RecordsChoice>(records_->currentData().toInt());
        blockSize_->setEnabled(choice == RecordsChoice::Blocks);
        dictionary_->setEnabled(choice == RecordsChoice::Lines || choice == RecordsChoice::Files);
    };
    connect(records_, &QComboBox::currentIndexChanged, this, enable);
    // The first item was selected before the signal was connected, so the initial state has to be
    // set by hand.
    enable();
}

// Builds the measurement form. The spin boxes' ranges also guard what Apply sets: a remembered
// value outside a range is moved to its nearer end, so 0 threads becomes 1.
QWidget* WorkbenchWindow::MakeOptionsBox() {
    auto* optionsBox = new QGroupBox(QStringLiteral("Measurement"));
    auto* form = new QFormLayout(optionsBox);
    MakeRecordsControls();
    threads_ = new QSpinBox;
    threads_->setRange(1, static_cast<int>(MaxThreads()));  // as compare --threads allows
    seconds_ = new QDoubleSpinBox;
    seconds_->setRange(0, 60);
    seconds_->setDecimals(2);
    seconds_->setSingleStep(0.25);
    seconds_->setSuffix(QStringLiteral(" s"));
    precision_ = new QDoubleSpinBox;
    // The box works in percent, while kMaxPrecision and the request hold a share: 2.5 here becomes
    // 0.025 in WorkbenchRequest.
    precision_->setRange(0, kMaxPrecision * 100);  // as compare --precision allows
    precision_->setDecimals(1);
    precision_->setSingleStep(0.5);
    precision_->setSuffix(QStringLiteral(" %"));
    // The special text replaces the number at the minimum, 0, which turns the precision off.
    precision_->setSpecialValueText(QStringLiteral("off"));
    precision_->setToolTip(QStringLiteral("After its time, each step runs on until the 95% interval of its median "
                                          "is within this share of it, for three times the time per step at most "
                                          "(%1 s at the default); off: the time per step only")
                               .arg(kDefaultMaxSeconds));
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
    form->addRow(QStringLiteral("Precision"), precision_);
    form->addRow(QStringLiteral("Link speed"), linkMbps_);
    // A new link speed changes the model's figures, the end-to-end column and the chart together.
    // The handler uses table_, which MakeResults makes after this box, so the value must not
    // change before then.
    connect(linkMbps_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        model_->SetLinkMbps(value);
        table_->setColumnHidden(ResultsModel::EndToEnd, value <= 0);
        RefreshChart();
    });
    return optionsBox;
}

// Builds the whole left panel. It makes widgets and connections but fills in no settings; Apply
// does that once the results panel exists too.
QWidget* WorkbenchWindow::MakeInputs() {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    run_ = new QPushButton(QStringLiteral("Run"));
    run_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    run_->setToolTip(QStringLiteral("Run (Ctrl+R)"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setShortcut(QKeySequence(Qt::Key_Escape));
    cancel_->setToolTip(QStringLiteral("Cancel (Esc)"));
    // SetRunning swaps the enabled state of the two buttons. A disabled button's shortcut does
    // nothing either, so Esc has no effect while no run is on, nor Ctrl+R during one.
    cancel_->setEnabled(false);
    connect(run_, &QPushButton::clicked, this, [this] { StartRun(); });
    connect(cancel_, &QPushButton::clicked, this, &WorkbenchWindow::CancelRun);
    auto* runButtons = new QHBoxLayout;
    runButtons->addWidget(run_);
    runButtons->addWidget(cancel_);

    // The codecs take the room the files leave: most of the catalogue shows at once.
    layout->addWidget(MakeFilesBox(), 1);
    // Spare height is shared one to four between files and codecs. The options box has no stretch
    // and stays near its natural height.
    layout->addWidget(MakeCodecsBox(), 4);
    layout->addWidget(MakeOptionsBox());
    layout->addLayout(runButtons);
    panel->setMinimumWidth(300);
    panel->setMaximumWidth(380);
    return panel;
}

// Sets the controls of both panels from settings, so it may be called only after MakeInputs and
// MakeResults: chartMode_, choose_ and table_ come from the latter. Inputs are taken as saved,
// without AddInputs' check for duplicates.
void WorkbenchWindow::Apply(const WorkbenchSettings& settings) {
    inputs_->clear();
    inputs_->addItems(settings.inputs);
    SetCodecs(settings.codecs);
    const int block = blockSize_->findData(qlonglong(settings.blockSize));
    // findData gives -1 for a size the box does not offer. 8192, for example, falls back to "whole
    // file", and the next save then stores 0.
    blockSize_->setCurrentIndex(block < 0 ? 0 : block);
    filters_->setCurrentText(settings.filters);
    SetRecords(static_cast<RecordsChoice>(settings.records), settings.dictSize);
    threads_->setValue(settings.threads);
    seconds_->setValue(settings.seconds);
    precision_->setValue(settings.precisionPercent);
    linkMbps_->setValue(settings.linkMbps);
    // The spin box signals only a changed value. It starts at 0, so a remembered 0 sends no signal
    // and the end-to-end column would stay visible; the model and the column are therefore set
    // here as well.
    model_->SetLinkMbps(settings.linkMbps);
    table_->setColumnHidden(ResultsModel::EndToEnd, settings.linkMbps <= 0);
    // RefreshChart casts this index to a ChartMode without a check. With three modes, a stored 7
    // is held to 2 and a negative number to 0.
    chartMode_->setCurrentIndex(std::clamp(settings.chartMode, 0, chartMode_->count() - 1));
    lastFolder_ = settings.lastFolder;
    choose_->SetValues(settings.choose);
    // The list was filled directly, not through AddInputs, so scan_ and the summary still describe
    // the old inputs until this call.
    Rescan();
}

// The reverse of Apply: reads the controls back into settings, for the request of a run and for
// saving. Values come back as the controls hold them, so a stored time of 0.333 s returns as 0.33.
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
    settings.precisionPercent = precision_->value();
    settings.linkMbps = linkMbps_->value();
    settings.chartMode = chartMode_->currentIndex();
    settings.lastFolder = lastFolder_;
    settings.choose = choose_->Values();
    return settings;
}

// Adds paths that are not in the list yet. They are made absolute first, so a file named once
// relative and once in full gives one entry. Symbolic links are not resolved, so a link and its
// target remain two entries.
void WorkbenchWindow::AddInputs(const QStringList& paths) {
    for (const QString& path : paths) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (inputs_->findItems(absolute, Qt::MatchExactly).isEmpty()) inputs_->addItem(absolute);
    }
    Rescan();
}

// Rebuilds scan_ from the list. StartRun measures the files of scan_, so each change of the list
// must end here; StartRun also calls it itself, because the disk can change while the list does
// not.
void WorkbenchWindow::Rescan() {
    QStringList paths;
    for (int i = 0; i < inputs_->count(); ++i) paths << inputs_->item(i)->text();
    scan_ = ScanInputs(paths);
    // The size is in SI units, steps of 1000: 1500000 bytes show as 1.5 MB, with the system
    // locale's decimal mark.
    QString text = QStringLiteral("%1 files, %2")
                       .arg(scan_.files.size())
                       .arg(QLocale::system().formattedDataSize(scan_.totalBytes, 1, QLocale::DataSizeSIFormat));
    if (!scan_.problems.isEmpty()) {
        text += QStringLiteral("; %1 not readable").arg(scan_.problems.size());
        statusBar()->showMessage(scan_.problems.join(QStringLiteral("; ")));
    }
    // The tooltip has one problem per line. With no problems it is set to an empty text, which
    // takes away that of an earlier scan.
    inputSummary_->setText(text);
    inputSummary_->setToolTip(scan_.problems.join(QLatin1Char('\n')));
}

// Makes the checked leaves exactly those named in labels, unchecking the others, so an empty list
// clears the tree. A label that no leaf carries is ignored.
void WorkbenchWindow::SetCodecs(const QStringList& labels) {
    for (QTreeWidgetItemIterator it(codecs_); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (item->childCount() > 0) continue;  // a codec's box follows its levels
        item->setCheckState(0, labels.contains(item->data(0, Qt::UserRole).toString()) ? Qt::Checked : Qt::Unchecked);
    }
}

// Gives the labels in the order of the tree, not in the order they were ticked or passed to
// SetCodecs. Parents are passed over: one with all its levels checked counts as checked itself,
// but has no label and would add an empty one.
QStringList WorkbenchWindow::CheckedCodecs() const {
    QStringList labels;
    for (QTreeWidgetItemIterator it(codecs_); *it; ++it)
        if ((*it)->childCount() == 0 && (*it)->checkState(0) == Qt::Checked)
            labels << (*it)->data(0, Qt::UserRole).toString();
    return labels;
}

// The spin box holds the value to 0 to 60 s and two decimals: 90 becomes 60.
void WorkbenchWindow::SetSecondsPerMeasurement(double seconds) { seconds_->setValue(seconds); }

// Accepts any text; a list that cannot be parsed is refused when a run starts.
void WorkbenchWindow::SetFilters(const QString& list) { filters_->setCurrentText(list); }
// Selects by stored value, not by position, and falls back to the first item for a value not
// offered: a dictionary of 5000 bytes becomes none. A change of the records box also runs the
// handler that enables the block size or the dictionary.
void WorkbenchWindow::SetRecords(RecordsChoice choice, qint64 dictSize) {
    const int at = records_->findData(static_cast<int>(choice));
    records_->setCurrentIndex(at < 0 ? 0 : at);
    const int dict = dictionary_->findData(qlonglong(dictSize));
    dictionary_->setCurrentIndex(dict < 0 ? 0 : dict);
}

}  // namespace bb
