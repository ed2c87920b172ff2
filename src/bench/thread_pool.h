// A fixed set of threads that run one job together and wait for the next: compare hands them the
// blocks of a file, so that starting threads is never inside a measurement.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <time.h>

namespace bb {

class ThreadPool {
public:
    // threads >= 1 workers: the caller of Run is worker 0, the others are started here.
    explicit ThreadPool(unsigned threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    unsigned Size() const { return size_; }
    // Runs job(worker) on every worker at once and returns when all have finished. The job is
    // referenced, not copied, so a Run allocates nothing. The first exception a worker throws is
    // rethrown here, after all have finished.
    void Run(const std::function<void(unsigned)>& job);
    // The CPU seconds worker has used so far, read from whichever thread calls it (worker 0 is the
    // thread that calls Run, so it must be read on that thread).
    double CpuSeconds(unsigned worker) const;

private:
    void Work(unsigned worker);

    unsigned size_;
    std::vector<std::thread> threads_;
    std::vector<clockid_t> clocks_;  // per worker: its thread's CPU clock
    std::vector<bool> clockKnown_;
    std::mutex mutex_;
    std::condition_variable start_, done_;
    const std::function<void(unsigned)>* job_ = nullptr;
    unsigned long generation_ = 0;
    unsigned running_ = 0;
    bool stopping_ = false;
    std::vector<std::exception_ptr> errors_;
};

}  // namespace bb
