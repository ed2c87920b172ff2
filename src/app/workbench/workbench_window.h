// The workbench window: files and folders, codecs and levels, the run's settings; the results as
// a table and a chart, filling in while the run goes on. The behaviour lives in the classes it
// wires together (ScanInputs, WorkbenchRequest, RunController, ResultsModel, ChartPoints, the
// settings, export); the window's own parts are in workbench_inputs.cpp and workbench_run.cpp.
#pragma once

#include <QMainWindow>
#include <QSettings>
#include <QStringList>
#include <chrono>
#include <optional>
#include <vector>

#include "app/workbench/input_scan.h"
#include "app/workbench/workbench_settings.h"
#include "bench/machine.h"
#include "bench/measure.h"
#include "report/formats.h"

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QTableView;
class QTimer;
class QTreeWidget;

namespace bb {

class ChoosePanel;
class ResultsChart;
class ResultsModel;
class RunController;

class WorkbenchWindow : public QMainWindow {
    Q_OBJECT

public:
    // Starts from the remembered choices; files, when given, replace the remembered inputs.
    explicit WorkbenchWindow(const QStringList& files = {}, QWidget* parent = nullptr);
    ~WorkbenchWindow() override;

    void AddInputs(const QStringList& paths);
    void SetCodecs(const QStringList& labels);
    QStringList CheckedCodecs() const;
    void SetSecondsPerMeasurement(double seconds);
    // The filters' box, as compare's --filter takes them: "none,shuffle:4".
    void SetFilters(const QString& list);
    // The Records and Dictionary controls (a size of 0: none).
    void SetRecords(RecordsChoice choice, qint64 dictSize = 0);
    // Starts a run on the inputs; false when there is nothing to run or a run is under way.
    bool StartRun();
    void CancelRun();
    // What Export table... and Export chart... do once a name is chosen (during a run too): the
    // status line names the full path written, or why nothing was.
    bool ExportTableTo(QString path);
    bool ExportChartTo(QString path);
    // File > Open results...: shows the rows and machine of a run saved as compare's JSON (by
    // compare --format json or Export table), in place of the rows shown. File > Compare with
    // run...: each speed shown gets its change against the same measurement in that run (file,
    // size and codec setting, as report matches them), and its points join the chart as series of
    // their own. Both refuse during a run, and a file that is not a run leaves everything as it
    // was, the status line saying why. ClearComparison drops the run compared with.
    bool OpenResults(const QString& path);
    bool CompareWithRun(const QString& path);
    void ClearComparison();
    // The label of the run compared with, empty when there is none.
    QString ComparisonLabel() const { return comparisonLabel_; }

    WorkbenchSettings CurrentSettings() const;
    ResultsModel* model() const { return model_; }
    QSortFilterProxyModel* proxy() const { return proxy_; }
    ResultsChart* chart() const { return chart_; }
    RunController* controller() const { return controller_; }
    QTableView* table() const { return table_; }
    ChoosePanel* choosePanel() const { return choose_; }

signals:
    void runFinished();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A saved run read from path for Open results or Compare with run, noted as one of the files
    // exports may not overwrite; nothing (the reason in the status line) while a run is going or
    // when the file is no run.
    std::optional<CompareRun> ReadSavedRun(const QString& path, const QString& whenBusy);
    // The left panel (workbench_inputs.cpp): its boxes, each built on its own.
    QWidget* MakeInputs();
    QWidget* MakeFilesBox();
    QWidget* MakeCodecsBox();
    QWidget* MakeOptionsBox();
    void MakeRecordsControls();
    QWidget* MakeResults();
    // The run's signals wired to the bar, the table, the chart and the status line
    // (workbench_run.cpp); the status line once it has finished.
    void ConnectRun();
    void ShowFinished(bool allOk, bool cancelled);
    void MakeMenus();
    void ApplyComparison();
    void Apply(const WorkbenchSettings& settings);
    void Rescan();
    // The chart, and first the choice over the rows shown: the Choose panel's words, the winner
    // marked in the table; the winner's index into rows, and its name, for the chart.
    void RefreshChart();
    std::optional<std::size_t> RefreshChoice(const std::vector<CompareRow>& rows, QString& name);
    void RefreshChartFiles();
    void SetRunning(bool running);
    void ExportTable();
    void ExportChart();
    // What an export must not overwrite: the inputs, those of the run shown, and the runs opened.
    QStringList ExportInputs() const;
    double LinkMbps() const;

    QSettings settings_;  // the one handle on the remembered choices
    ResultsModel* model_;
    QSortFilterProxyModel* proxy_;
    RunController* controller_;
    InputScan scan_;
    QString lastFolder_;
    // Of the run shown: its files, what it skipped and why, the rows finished, and the machine,
    // described before the run started (asking the libraries for their versions while the
    // measuring thread uses them would race with it).
    QStringList runFiles_;
    QStringList runSkipped_;
    int rowsDone_ = 0;
    MachineInfo machine_;
    std::optional<RunSettings> runSettings_;  // how the rows shown were made, for the JSON export
    // Runs read from files (File > Open results, Compare with run): exports never replace them.
    QStringList openedRuns_;
    // The run compared with: its rows and what it is called.
    std::vector<CompareRow> comparison_;
    QString comparisonLabel_;

    QListWidget* inputs_ = nullptr;
    QLabel* inputSummary_ = nullptr;
    QTreeWidget* codecs_ = nullptr;
    QComboBox* records_ = nullptr;
    QComboBox* blockSize_ = nullptr;
    QComboBox* filters_ = nullptr;  // editable: a list as compare's --filter takes it
    QComboBox* dictionary_ = nullptr;
    QString trained_;   // the run's training and measured records, for the status line
    QString runError_;  // why the run measured nothing at all
    QStringList warnings_;  // what makes the machine unfit to measure on, as compare warns
    QSpinBox* threads_ = nullptr;
    QDoubleSpinBox* seconds_ = nullptr;
    QDoubleSpinBox* precision_ = nullptr;
    QDoubleSpinBox* linkMbps_ = nullptr;
    QPushButton* run_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QTableView* table_ = nullptr;
    QComboBox* chartMode_ = nullptr;
    QComboBox* chartFile_ = nullptr;
    ResultsChart* chart_ = nullptr;
    ChoosePanel* choose_ = nullptr;
    QTimer* chartTimer_ = nullptr;
    QAction* compareWith_ = nullptr;
    QAction* clearComparison_ = nullptr;
};

// Ends the workbench's process once its window has closed (code from QApplication::exec). A run
// asked to stop there usually ends at once; when a long step still goes on after wait, the process
// exits without unwinding, since destroying the codecs and their libraries under the measuring
// thread would crash it. Returns code when the run ended (or there was none).
int FinishWorkbench(WorkbenchWindow& window, int code,
                    std::chrono::milliseconds wait = std::chrono::milliseconds(1500));

}  // namespace bb
