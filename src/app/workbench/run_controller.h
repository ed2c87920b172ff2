// Runs a measurement on a thread of its own and reports it on the GUI thread: every signal is
// emitted from the thread that owns the controller, so the receivers need no locking.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "bench/compare.h"
#include "bench/time_left.h"

namespace bb {

class RunController : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~RunController() override;  // cancels a run under way and waits for it

    // Starts the compare of request over the planned options (PlanCompare's, or the files of a
    // scan): the machine described and checked, the rows measured and finished. False when a run
    // is under way already.
    bool Start(const CompareRequest& request, MeasureOptions planned);
    // A run of options as they are, their files already expanded.
    bool Start(MeasureOptions options);
    // Stops the run before its next row; the rows finished are kept.
    void Cancel() { cancel_ = true; }
    bool Running() const { return worker_.joinable(); }
    // Waits up to timeout for the measuring thread to end (without handling its last events);
    // true when it has ended or none runs.
    bool WaitFor(std::chrono::milliseconds timeout);
    // The last run's rows, with "all files" rows and the Pareto front, once finished.
    const std::vector<CompareRow>& Rows() const { return rows_; }
    // The events a run tells this controller through, as its measuring thread holds them: for the
    // tests, which tell them directly.
    std::unique_ptr<CompareEvents> NewEvents();

signals:
    // Step `phase` of row index (from 1) of total is under way: told as it begins and as it
    // advances. secondsLeft < 0 while unknown.
    void progress(int index, int total, const QString& file, const QString& codec, const QString& phase,
                  double secondsLeft);
    void rowDone(const bb::CompareRow& row, const QString& message);
    void fileFailed(const QString& file, const QString& message);
    // The machine the run measures on, described on the measuring thread before the first row.
    void machineReady(const bb::MachineInfo& machine);
    // What makes the machine unfit to measure on (compare's "warning: " lines).
    void machineWarning(const QString& warning);
    // What compare tells on its error stream of the run itself, in its words: a run estimated to
    // take long, a file held whole in memory.
    void runNotice(const QString& notice);
    // A run over records: how many trained the dictionary (0: none) and how many were measured.
    void recordsCounted(qint64 training, qint64 measured);
    void finished(bool allOk, bool cancelled);

private:
    class Events;
    void Finish(std::vector<CompareRow> rows, bool allOk, bool cancelled);
    // The time left, kept here on the controller's thread so that a timer can count it down
    // between the steps' reports; now is Now() when the measuring thread told it.
    double Now() const;
    void StepStarted(int index, int total, const QString& file, const QString& codec, const QString& phase, double now);
    void Advanced(const StepProgress& progress, double now);
    void ShowProgress();

    std::thread worker_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> workerEnded_{false};  // set by the thread as its last act
    std::vector<CompareRow> rows_;
    std::chrono::steady_clock::time_point start_;
    double minSeconds_ = 0;
    std::optional<TimeLeft> timeLeft_;  // from the first step on
    struct Step {
        int index = 0, total = 0;
        QString file, codec, phase;
    } step_;
    QTimer* tick_ = nullptr;
};

}  // namespace bb
