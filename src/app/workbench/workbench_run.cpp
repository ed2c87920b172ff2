// The workbench's run: the choices made into one compare's request, the run started, and what it
// reports shown as it goes (the bar, the table row by row, the chart, the status line).
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "app/workbench/results_model.h"
#include "app/workbench/run_controller.h"
#include "app/workbench/run_request.h"
#include "app/workbench/workbench_window.h"
#include "bench/results.h"
#include "core/error.h"

namespace bb {

void WorkbenchWindow::ConnectRun() {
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
        // The run as a whole (records it cannot measure, a step that cannot fit in memory), in
        // compare's words.
        else runError_ = QString::fromStdString(MessageText(message.toStdString()));
        statusBar()->showMessage(file.isEmpty() ? runError_ : message);
    });
    connect(controller_, &RunController::recordsCounted, this, [this](qint64 training, qint64 measured) {
        trained_ = training > 0 ? QStringLiteral("Dictionary trained on %1 records; %2 other records measured.")
                                      .arg(training)
                                      .arg(measured)
                                : QStringLiteral("%1 records measured.").arg(measured);
    });
    connect(controller_, &RunController::machineReady, this,
            [this](const MachineInfo& machine) { machine_ = machine; });
    connect(controller_, &RunController::machineWarning, this, [this](const QString& warning) {
        warnings_ << warning;
        statusBar()->showMessage(QStringLiteral("Running... Warning: %1.").arg(warning));
    });
    connect(controller_, &RunController::runNotice, this,
            [this](const QString& notice) { statusBar()->showMessage(QStringLiteral("Running... %1.").arg(notice)); });
    connect(controller_, &RunController::finished, this, &WorkbenchWindow::ShowFinished);
}

void WorkbenchWindow::ShowFinished(bool allOk, bool cancelled) {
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
    // As compare warns on its error stream: the figures stand, but they will vary.
    for (const QString& warning : warnings_)
        statusBar()->showMessage(statusBar()->currentMessage() + QStringLiteral(" Warning: %1.").arg(warning));
    progressText_->setText(cancelled ? QStringLiteral("cancelled") : QStringLiteral("done"));
    emit runFinished();
}

bool WorkbenchWindow::StartRun() {
    if (controller_->Running()) return false;
    Rescan();
    CompareRequest request;
    try {
        request = WorkbenchRequest(CurrentSettings());
    } catch (const std::exception& e) {
        statusBar()->showMessage(QString::fromStdString(e.what()));
        return false;
    }
    // The files of the scan: what it could not read gets a row of its own below.
    MeasureOptions planned = request;
    planned.files.clear();
    for (const QString& file : scan_.files) planned.files.push_back(file.toStdString());
    if (planned.codecs.empty() || planned.files.empty()) {
        statusBar()->showMessage(planned.files.empty() ? QStringLiteral("No readable files to measure.")
                                                       : QStringLiteral("No codec chosen."));
        return false;
    }
    SaveWorkbenchSettings(settings_, CurrentSettings());
    model_->Clear();
    RefreshChart();  // the last run's points go with its rows
    runFiles_ = scan_.files;
    runSkipped_ = scan_.problems + scan_.skipped;
    rowsDone_ = 0;
    trained_.clear();
    runError_.clear();
    warnings_.clear();
    // Described on the measuring thread before its first row (machineReady).
    machine_ = MachineInfo{};
    runSettings_ = RunSettings{UtcNow(),          "blockbench --workbench", planned.minSeconds, planned.minLoops,
                               std::nullopt,      planned.precision,        planned.maxSeconds};
    // Folders and files the walk could not read are errors of this run too: each gets its row.
    for (const QString& problem : scan_.problems)
        model_->AddUnreadFile(problem.section(QStringLiteral(": "), 1), problem);
    if (!controller_->Start(request, std::move(planned))) return false;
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

}  // namespace bb
