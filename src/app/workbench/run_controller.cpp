/*
 * Runs MeasureCompare on a worker thread and brings what it reports back to the thread that owns
 * the controller. Events receives the callbacks on the worker, copies their data and posts them as
 * queued calls, which then emit the signals or update the progress state. Finish is posted last,
 * so it arrives after the run's other events, joins the thread and publishes the rows. Shared
 * without a lock are the two atomic flags and start_, which is set before the thread begins.
 */
#include "app/workbench/run_controller.h"

#include <QMetaObject>
#include <QTimer>
#include <exception>
#include <map>
#include <optional>
#include <utility>

#include "bench/estimate.h"
#include "bench/results.h"
#include "bench/time_left.h"
#include "report/text.h"

namespace bb {

// Lives on the measuring thread; hands each event to the controller's thread as a queued call.
class RunController::Events : public CompareEvents {
public:
    explicit Events(RunController* controller) : controller_(controller) {}

    void Started(std::size_t index, std::size_t total, const std::string& file, std::string_view codec,
                 std::string_view phase) override {
        // The names are copied into QStrings because the call runs later, when the views may no
        // longer be valid. The time is taken here, on the measuring thread, so a delay in the
        // event queue does not distort the estimate.
        Post([c = controller_, i = static_cast<int>(index), t = static_cast<int>(total),
              f = QString::fromStdString(file), k = QString::fromUtf8(codec.data(), qsizetype(codec.size())),
              p = QString::fromUtf8(phase.data(), qsizetype(phase.size())),
              now = controller_->Now()] { c->StepStarted(i, t, f, k, p, now); });
    }
    // At most a few times a second: the measuring side spaces these out.
    void StepAdvanced(const StepProgress& progress) override {
        Post([c = controller_, progress, now = controller_->Now()] { c->Advanced(progress, now); });
    }
    void FileFailed(const std::string& file, const std::string& message) override {
        Post([c = controller_, f = QString::fromStdString(file), m = QString::fromStdString(message)] {
            emit c->fileFailed(f, m);
        });
    }
    void StepFailed(const std::string& file, std::string_view codec, std::string_view phase,
                    const std::string& message) override {
        // Held back until the row is done, so the message reaches the table together with its row.
        Note(file, codec, StepFailedText(codec, phase, message));
    }
    void Mismatch(const std::string& file, std::string_view codec, const std::string& detail) override {
        Note(file, codec, MismatchText(codec, detail));
    }
    void DictionaryTrained(const TrainedDictionary&, std::int64_t training, std::int64_t measured) override {
        Post([c = controller_, training, measured] { emit c->recordsCounted(training, measured); });
    }
    void RowDone(const CompareRow& row) override {
        // For records without a trained dictionary the count comes from the first such row;
        // countTold_ keeps later rows from announcing it again.
        if (row.records > 0 && !row.training && !countTold_) {
            countTold_ = true;
            Post([c = controller_, n = row.records] { emit c->recordsCounted(0, n); });
        }
        QString message;
        const auto found = notes_.find({row.file, row.codec});
        if (found != notes_.end()) {
            message = QString::fromStdString(found->second);
            // Rows of the same file and codec share this key, for instance at different levels, so
            // the note is removed lest the next row inherit it.
            notes_.erase(found);
        }
        Post([c = controller_, row, message] { emit c->rowDone(row, message); });
    }
    void MachineWarning(const std::string& warning) override {
        Post([c = controller_, w = QString::fromStdString(warning)] { emit c->machineWarning(w); });
    }
    void WholeFileHeld(const std::string& file, std::int64_t bytes) override {
        Notice(Printable(file) + ": " + WholeFileHeldText(bytes));
    }
    void LongRun(const RunEstimate& estimate) override {
        Notice(LongRunText(estimate, Printable(estimate.longest.file)));
    }
    void MachineReady(const MachineInfo& machine) override {
        Post([c = controller_, machine] { emit c->machineReady(machine); });
    }
    bool Cancelled() override { return controller_->cancel_; }

    template <typename F>
    void Post(F&& call) {
        // With the controller as context, the call runs on its thread, in the order posted, and is
        // dropped if the controller is destroyed first.
        QMetaObject::invokeMethod(controller_, std::forward<F>(call), Qt::QueuedConnection);
    }

private:
    void Notice(const std::string& text) {
        Post([c = controller_, n = QString::fromStdString(text)] { emit c->runNotice(n); });
    }
    void Note(const std::string& file, std::string_view codec, const std::string& text) {
        std::string& note = notes_[{file, std::string(codec)}];
        // Several faults on one row are joined in the order they came, as "first; second".
        note += (note.empty() ? "" : "; ") + text;
    }

    RunController* controller_;
    bool countTold_ = false;
    // Faults not yet delivered, by file and codec. Used on the thread that makes the callbacks, so
    // it needs no lock.
    std::map<std::pair<std::string, std::string>, std::string> notes_;
};

std::unique_ptr<CompareEvents> RunController::NewEvents() { return std::make_unique<Events>(this); }

RunController::~RunController() {
    // The worker uses this object through Events, so it has to end before the members go;
    // destroying a joinable std::thread would also terminate the program.
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

bool RunController::Start(MeasureOptions options) {
    CompareRequest request;
    // Copies the options into the request's base part; this must precede the move below, which
    // empties the original.
    static_cast<MeasureOptions&>(request) = options;
    return Start(request, std::move(options));
}

bool RunController::Start(const CompareRequest& request, MeasureOptions planned) {
    // Joinable until Finish or WaitFor has joined it, so a run that has ended but whose last event
    // is still queued also refuses a new start.
    if (worker_.joinable()) return false;
    // The state is reset before the thread exists, since the worker reads cancel_ and start_ from
    // its first moments.
    cancel_ = false;
    workerEnded_ = false;
    rows_.clear();
    start_ = std::chrono::steady_clock::now();
    minSeconds_ = planned.minSeconds;
    timeLeft_.reset();
    // Between the steps' reports the time left still counts down, once a second.
    if (tick_ == nullptr) {
        tick_ = new QTimer(this);
        connect(tick_, &QTimer::timeout, this, &RunController::ShowProgress);
    }
    tick_->start(1000);
    // The request is captured by copy because the caller's object may be gone before the run ends.
    worker_ = std::thread([this, request, planned = std::move(planned)] {
        Events events(this);
        bool allOk = true;
        std::vector<CompareRow> rows;
        try {
            CompareOutcome outcome = MeasureCompare(request, planned, {}, events);
            rows = std::move(outcome.rows);
            allOk = outcome.allOk;
        } catch (const std::exception& e) {
            // What the run as a whole cannot measure (records it cannot read, no memory for the
            // buffers): the run ends as failed.
            events.FileFailed("", e.what());
            allOk = false;
        }
        // Read once the measuring is over, so a Cancel that comes later does not relabel a
        // completed run.
        const bool cancelled = cancel_;
        events.Post(
            [this, rows = std::move(rows), allOk, cancelled]() mutable { Finish(std::move(rows), allOk, cancelled); });
        // Set after the post, so when WaitFor sees it, Finish is already in the queue.
        workerEnded_ = true;
    });
    return true;
}

bool RunController::WaitFor(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    // std::thread has no timed join, so the flag is polled every 10 ms. A timeout of 0 returns
    // false at once while the worker is still going.
    while (worker_.joinable() && !workerEnded_) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (worker_.joinable()) worker_.join();
    return true;
}

double RunController::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void RunController::StepStarted(int index, int total, const QString& file, const QString& codec, const QString& phase,
                                double now) {
    // A records run knows its rows only once the records are counted, at the first step.
    if (!timeLeft_) timeLeft_.emplace(static_cast<std::size_t>(total), minSeconds_);
    timeLeft_->Started(phase.toStdString(), now);
    step_ = {index, total, file, codec, phase};
    ShowProgress();
}

void RunController::Advanced(const StepProgress& progress, double now) {
    // Without a first step there is no estimator to update.
    if (!timeLeft_) return;
    timeLeft_->Advanced(progress, now);
    ShowProgress();
}

void RunController::ShowProgress() {
    if (!timeLeft_) return;
    // Uses the current time, not that of the last report, so timer ticks bring the figure down
    // between reports. An unknown time is sent as -1.
    emit progress(step_.index, step_.total, step_.file, step_.codec, step_.phase, timeLeft_->Left(Now()).value_or(-1));
}

void RunController::Finish(std::vector<CompareRow> rows, bool allOk, bool cancelled) {
    // Stopped first, so no timer tick reports progress after the run has finished.
    if (tick_ != nullptr) tick_->stop();
    // The thread has posted its last call and is ending; joining here waits for its return only.
    if (worker_.joinable()) worker_.join();
    // Stored before the signal, so receivers of finished can read Rows(); with the thread joined
    // above, they can also start the next run from there.
    rows_ = std::move(rows);
    emit finished(allOk, cancelled);
}

}  // namespace bb
