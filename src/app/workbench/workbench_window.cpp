/*
 * Ties the workbench together: a left panel of choices, a right panel with progress, table, chart
 * and the Choose panel, and the menus for saved runs. Rows reach model_ from a run or from an
 * opened file; the table shows them through proxy_, and RefreshChart derives the choice and the
 * chart's points from them. A run to compare with is kept apart in comparison_ and laid over the
 * rows by ApplyComparison. After a change of rows or comparison, the caller applies the comparison
 * first and then redraws.
 */
#include "app/workbench/workbench_window.h"

#include <blockbench_version.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "app/workbench/chart_view.h"
#include "app/workbench/choose_panel.h"
#include "app/workbench/export.h"
#include "app/workbench/results_model.h"
#include "app/workbench/run_controller.h"
#include "core/error.h"
#include "report/runs.h"
#include "bench/measure.h"
#include "bench/results.h"

namespace bb {

// Both panels and the menus are built before any setting is applied, because Apply and the
// handlers it sets off reach into both panels. The model, the proxy, the controller and the timer
// are children of the window, which deletes them.
WorkbenchWindow::WorkbenchWindow(const QStringList& files, QWidget* parent)
    : QMainWindow(parent),
      settings_(QStringLiteral("blockbench"), QStringLiteral("workbench")),
      model_(new ResultsModel(this)),
      proxy_(new QSortFilterProxyModel(this)),
      controller_(new RunController(this)) {
    setWindowTitle(QStringLiteral("blockbench %1 workbench").arg(QStringLiteral(BLOCKBENCH_VERSION)));
    setAcceptDrops(true);
    proxy_->setSourceModel(model_);
    // Sorting compares what the model gives for SortRole, not the text shown in the cells.
    proxy_->setSortRole(ResultsModel::SortRole);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(MakeInputs());
    splitter->addWidget(MakeResults());
    // Extra width goes to the results; the left panel has a maximum width of its own.
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);
    MakeMenus();
    statusBar()->showMessage(QStringLiteral("Add files or folders, pick codecs, press Run."));

    chartTimer_ = new QTimer(this);
    // rowDone starts the timer only when it is not running. Rows that come within 200 ms of the
    // first share one redraw, and a steady stream of them cannot keep putting it off.
    chartTimer_->setSingleShot(true);
    chartTimer_->setInterval(200);  // redraw the chart at most five times a second during a run
    connect(chartTimer_, &QTimer::timeout, this, &WorkbenchWindow::RefreshChart);

    ConnectRun();

    WorkbenchSettings remembered = LoadWorkbenchSettings(settings_);
    // Files passed in replace the remembered inputs instead of joining them, while the other
    // settings stay. They are cleared before Apply so that the old ones are not scanned. As
    // closing saves the list shown, the new files are then the remembered ones.
    if (!files.isEmpty()) remembered.inputs.clear();
    Apply(remembered);
    if (!files.isEmpty()) AddInputs(files);
    // Shows the starting state, including the Choose panel's text for an empty table, even if
    // Apply changed no control that redraws.
    RefreshChart();
    // Tall enough for most of the codec list (about twenty rows) beside the files and settings.
    resize(1200, 900);
}

WorkbenchWindow::~WorkbenchWindow() = default;

// Both file dialogs open in lastFolder_ and move it to the folder of the file picked; a cancelled
// dialog changes nothing.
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
    // There is nothing to clear yet; ApplyComparison enables this while a comparison is held.
    clearComparison_->setEnabled(false);
}

// The first step of OpenResults and CompareWithRun. During a run or on a failed read it shows the
// reason and returns nothing, so the caller can leave before it changes any state. whenBusy
// completes the message, as in "A run is under way: compare when it has finished."
std::optional<CompareRun> WorkbenchWindow::ReadSavedRun(const QString& path, const QString& whenBusy) {
    // A run keeps adding its rows to the model, so rows opened now would be mixed with them.
    if (controller_->Running()) {
        statusBar()->showMessage(QStringLiteral("A run is under way: %1 when it has finished.").arg(whenBusy));
        return std::nullopt;
    }
    try {
        CompareRun run = ReadCompareRunFile(QFileInfo(path).absoluteFilePath().toStdString());
        // Noted after the read has succeeded, so a file that failed is not listed. ExportInputs
        // passes the list on to the exporters. A file opened twice is listed twice here, but just
        // once there.
        openedRuns_ << QFileInfo(path).absoluteFilePath();
        return run;
    } catch (const std::exception& e) {
        statusBar()->showMessage(QString::fromStdString(MessageText(e.what())));
        return std::nullopt;
    }
}

// Replaces the rows shown with those of a saved run, and takes over its machine and settings too,
// so that a later export describes that run. A comparison already loaded stays and is applied to
// the new rows. If the read fails, the table is left as it was.
bool WorkbenchWindow::OpenResults(const QString& path) {
    const std::optional<CompareRun> run = ReadSavedRun(path, QStringLiteral("open results"));
    if (!run) return false;
    model_->Clear();
    for (const CompareRow& row : run->rows) model_->AddRow(row, QString());
    machine_ = run->machine;
    runSettings_ = run->settings;
    // The rows no longer come from a run of this window, so its files and skipped entries go with
    // them.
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

// Loads a saved run as the one to compare with, in place of an earlier one; the rows shown stay.
// Returns false if the file could not be read or the comparison was refused.
bool WorkbenchWindow::CompareWithRun(const QString& path) {
    const std::optional<CompareRun> run = ReadSavedRun(path, QStringLiteral("compare"));
    if (!run) return false;
    comparison_ = run->rows;
    comparisonLabel_ = QString::fromStdString(RunLabel(*run));
    ApplyComparison();
    RefreshChart();
    // ApplyComparison empties comparison_ when it refuses, so rows in the file but none here mean
    // a refusal. A saved run without rows is no refusal and goes on to report 0 matches.
    if (comparison_.empty() && !run->rows.empty()) return false;  // refused: the status bar says why
    int matched = 0;
    // A row counts once, whether one of its speeds has a change or both: 9 such rows among 12 give
    // "9 of 12".
    for (const CompareRow& row : model_->Rows()) matched += row.compressChange || row.decompressChange ? 1 : 0;
    statusBar()->showMessage(QStringLiteral("Compared with %1 (%2): %3 of %4 rows measured in both.")
                                 .arg(comparisonLabel_, QFileInfo(path).absoluteFilePath())
                                 .arg(matched)
                                 .arg(model_->Rows().size()));
    return true;
}

// Clearing goes the same way as setting: the empty rows passed through ApplyComparison remove the
// changes and disable the menu entry.
void WorkbenchWindow::ClearComparison() {
    comparison_.clear();
    comparisonLabel_.clear();
    ApplyComparison();
    RefreshChart();
}

// Brings the model's changes in line with comparison_. It is needed after new rows as well as
// after a new comparison, since the changes belong to the pair. It does not redraw the chart; the
// callers do that next.
void WorkbenchWindow::ApplyComparison() {
    // Changes are against the run compared with, matched as --baseline and report match.
    try {
        model_->CompareWith(comparison_, comparisonLabel_.toStdString());
    } catch (const std::exception& e) {
        // Two rows of one key on either side: no match would be sound, so none is shown.
        comparison_.clear();
        // The label goes with the rows it names: RefreshChart uses it for the second set of
        // points.
        comparisonLabel_.clear();
        model_->CompareWith({}, {});
        statusBar()->showMessage(QString::fromStdString(MessageText(e.what())));
    }
    if (clearComparison_ != nullptr) clearComparison_->setEnabled(!comparison_.empty());
}

// Builds the right panel: progress on top, then the table above the chart and the Choose panel,
// with movable dividers between them.
QWidget* WorkbenchWindow::MakeResults() {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    progress_ = new QProgressBar;
    // A range of 0 to 1 at 0 shows an empty bar; 0 to 0 would show Qt's busy animation. The real
    // total comes with a run's first progress report.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progressText_ = new QLabel(QStringLiteral("idle"));
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(progress_, 1);
    progressRow->addWidget(progressText_, 2);

    table_ = new QTableView;
    table_->setModel(proxy_);
    table_->setSortingEnabled(true);
    // Column -1 tells the proxy to keep the order of the model. It has to follow
    // setSortingEnabled, which sorts at once by the header's current column.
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
    // Connected after the modes were added: the first item added changes the index, and
    // RefreshChart would then run before choose_ exists.
    connect(chartMode_, &QComboBox::currentIndexChanged, this, [this] { RefreshChart(); });
    connect(chartFile_, &QComboBox::currentIndexChanged, this, [this] { RefreshChart(); });
    connect(exportTable, &QPushButton::clicked, this, &WorkbenchWindow::ExportTable);
    connect(exportChart, &QPushButton::clicked, this, &WorkbenchWindow::ExportChart);

    // The choice beside the chart it marks.
    choose_ = new ChoosePanel;
    connect(choose_, &ChoosePanel::changed, this, [this] { RefreshChart(); });
    auto* chartSplit = new QSplitter(Qt::Horizontal);
    chartSplit->addWidget(chartPanel);
    chartSplit->addWidget(choose_);
    chartSplit->setStretchFactor(0, 1);
    chartSplit->setStretchFactor(1, 0);
    // The divider can be dragged until the Choose panel is hidden, but not the chart.
    chartSplit->setCollapsible(0, false);

    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(table_);
    split->addWidget(chartSplit);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    layout->addLayout(progressRow);
    layout->addWidget(split, 1);
    return panel;
}

double WorkbenchWindow::LinkMbps() const { return linkMbps_->value(); }

// Refills the file box from the rows and keeps the selected name if it is still there, else takes
// the first. Items show the bare file name and hold the full path as data. It does not redraw, so
// a caller has to follow with RefreshChart.
void WorkbenchWindow::RefreshChartFiles() {
    const QString current = chartFile_->currentText();
    const QStringList files = ChartFiles(model_->Rows());
    // Without the blocker, clear and addItem would signal index changes, and RefreshChart would
    // call back in here while the box is half filled.
    QSignalBlocker block(chartFile_);
    chartFile_->clear();
    for (const QString& file : files) chartFile_->addItem(QFileInfo(file).fileName(), file);
    const int keep = chartFile_->findText(current);
    chartFile_->setCurrentIndex(keep >= 0 ? keep : 0);
}

// Brings the file box, the choice and the chart up to date with the rows, the mode and the link
// speed. The timer, the controls and the functions that change rows all come here, so it must cope
// with an empty table.
void WorkbenchWindow::RefreshChart() {
    const std::vector<CompareRow> rows = model_->Rows();
    QStringList shown;
    for (int i = 0; i < chartFile_->count(); ++i) shown << chartFile_->itemData(i).toString();
    // Compares the full paths held by the box with those of the rows. The box is refilled only
    // when they differ, for instance when a run reaches its next file.
    if (shown != ChartFiles(rows)) RefreshChartFiles();
    QString chosenName;
    // Comes before the points because chosen marks one of them. It is an index into rows, so both
    // calls must get the same vector.
    const std::optional<std::size_t> chosen = RefreshChoice(rows, chosenName);
    const auto mode = static_cast<ChartMode>(chartMode_->currentIndex());
    const QString file = chartFile_->currentData().toString();
    std::vector<ChartPoint> points = ChartPoints(rows, file, mode, LinkMbps(), chosen);
    // The run compared with: its own series beside each codec's, named after the run; its front
    // is not drawn, the run shown keeps the chart's one.
    for (ChartPoint& point : ChartPoints(comparison_, file, mode, LinkMbps())) {
        point.codec += QStringLiteral(" (%1)").arg(comparisonLabel_);
        point.tip = comparisonLabel_ + QStringLiteral(": ") + point.tip;
        point.front = false;
        points.push_back(std::move(point));
    }
    chart_->Show(points, ChartXTitle(mode, LinkMbps()), chosenName);
}

// Finds the best row for the Choose panel's criteria and updates the panel's text and the model's
// mark. Without rows, or when the shortest end to end is wanted but the link speed is 0, it
// explains what is needed and chooses nothing. name is set only along with a winner.
std::optional<std::size_t> WorkbenchWindow::RefreshChoice(const std::vector<CompareRow>& rows, QString& name) {
    const ChooseCriteria criteria = CriteriaOf(choose_->Values(), LinkMbps());
    std::optional<std::size_t> chosen;
    if (rows.empty()) {
        choose_->ShowWaiting(criteria);
    } else if (criteria.objective == Objective::Link && criteria.linkMbps <= 0) {
        choose_->ShowText(QStringLiteral("The shortest end to end takes a link speed: set the Link speed under "
                                         "Measurement."));
    } else {
        try {
            const Choice choice = Choose(rows, criteria);
            // A null winner means that no candidate was chosen; the text below is still shown, but
            // no row is marked.
            if (const Candidate* winner = choice.Winner()) {
                chosen = winner->row;
                name = QString::fromStdString(winner->name);
            }
            choose_->ShowText(ChoiceText(rows, choice, criteria));
        } catch (const std::exception& e) {
            choose_->ShowText(QString::fromStdString(MessageText(e.what())));
        }
    }
    // Done in each case, also with nothing chosen, so that the mark of an earlier choice does not
    // stay in the table.
    model_->SetChosen(chosen);
    return chosen;
}

// Asks where to write, then leaves the work to ExportTableTo, which needs no dialog.
void WorkbenchWindow::ExportTable() {
    if (model_->Rows().empty()) {
        statusBar()->showMessage(QStringLiteral("Nothing to export yet."));
        return;
    }
    // Receives the file type picked in the dialog, from which a missing extension is made. "HTML
    // (*.html)" cut after "(*" leaves ".html)", and without the bracket ".html", so "results"
    // becomes "results.html".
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

// The extension of the path decides the format. The machine and settings written are those of the
// run shown, be it measured here or opened; while no run has set them, a null pointer is passed
// for the settings.
bool WorkbenchWindow::ExportTableTo(QString path) {
    path = QFileInfo(path).absoluteFilePath();
    QString error;
    const bool wrote = ExportRows(model_->Rows(), CompareFormatForFile(path.toStdString()), machine_, path,
                                  ExportInputs(), error, runSettings_ ? &*runSettings_ : nullptr);
    statusBar()->showMessage(wrote ? QStringLiteral("Wrote %1").arg(path) : error);
    return wrote;
}

// Writes the chart as the widget holds it, with the file, mode and comparison last shown.
bool WorkbenchWindow::ExportChartTo(QString path) {
    path = QFileInfo(path).absoluteFilePath();
    QString error;
    const bool wrote = ExportPicture(*chart_, path, ExportInputs(), error);
    statusBar()->showMessage(wrote ? QStringLiteral("Wrote %1").arg(path) : error);
    return wrote;
}

// Joins the files of the current scan, of the last run and of the saved runs read. The scan alone
// is not enough, as the list can be edited after a run while its rows are still shown.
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
    // A name without an extension follows the type picked: "chart" becomes "chart.svg" for SVG and
    // "chart.png" otherwise.
    if (QFileInfo(path).suffix().isEmpty())
        path += filter.startsWith(QLatin1String("SVG")) ? QStringLiteral(".svg") : QStringLiteral(".png");
    lastFolder_ = QFileInfo(path).absolutePath();
    ExportChartTo(path);
}

// Qt delivers the drop only if the drag was accepted here. Whether the URLs are local is left to
// dropEvent.
void WorkbenchWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// Takes the local files and folders of a drop and passes over other URLs. If none is local,
// AddInputs adds nothing and just rescans.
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
    // Saved and synced here, because FinishWorkbench may end the process without destructors, and
    // QSettings would otherwise write its changes later.
    SaveWorkbenchSettings(settings_, CurrentSettings());
    settings_.sync();
    event->accept();
}

// To be called once the window has closed, as closeEvent asks the run to stop and saves the
// settings. If the run ends within wait, code is returned and the process can unwind as usual.
// Otherwise the process ends here and the call does not return, so that the window and its
// controller are not destroyed while a step is still working.
int FinishWorkbench(WorkbenchWindow& window, int code, std::chrono::milliseconds wait) {
    if (window.controller()->WaitFor(wait)) return code;
    // A step goes on (a high level on a large file can take minutes): end without unwinding. The
    // settings were written when the window closed; what is buffered for the terminal goes out.
    std::fflush(nullptr);
    // _Exit runs no destructors or exit handlers and need not flush the C streams, which is why
    // the flush comes first.
    std::_Exit(code);
}

}  // namespace bb
