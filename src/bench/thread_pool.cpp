/*
 * Hands one job at a time to a fixed set of workers through a generation counter guarded by the
 * mutex. Run publishes the job and raises the counter, each Work loop wakes on the change, and the
 * last to finish wakes Run. Run must not overlap itself or the destructor, as there is one job
 * slot and one count.
 */
#include "bench/thread_pool.h"

#include <pthread.h>

namespace bb {

ThreadPool::ThreadPool(unsigned threads) : size_(threads == 0 ? 1 : threads), errors_(size_) {
    threads_.reserve(size_ - 1);
    for (unsigned w = 1; w < size_; ++w) threads_.emplace_back([this, w] { Work(w); });
    // CLOCK_THREAD_CPUTIME_ID means the calling thread, which suits worker 0; the others get their
    // own clock ids below.
    clocks_.assign(size_, CLOCK_THREAD_CPUTIME_ID);
    clockKnown_.assign(size_, true);
    for (unsigned w = 1; w < size_; ++w)
        clockKnown_[w] = ::pthread_getcpuclockid(threads_[w - 1].native_handle(), &clocks_[w]) == 0;
}

double ThreadPool::CpuSeconds(unsigned worker) const {
    timespec ts{};
    if (!clockKnown_[worker] || ::clock_gettime(clocks_[worker], &ts) != 0) return 0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void ThreadPool::Run(const std::function<void(unsigned)>& job) {
    if (size_ > 1) {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        running_ = size_ - 1;
        ++generation_;
        start_.notify_all();
    }
    try {
        job(0);
    } catch (...) {
        // Held back instead of leaving at once: the workers still use the caller's job until
        // running_ is 0.
        errors_[0] = std::current_exception();
    }
    if (size_ > 1) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return running_ == 0; });
    }
    for (std::exception_ptr& error : errors_) {
        if (error) {
            std::exception_ptr first = error;
            // Cleared so that the next Run does not rethrow them. The lowest-numbered worker's
            // error wins, not the earliest.
            for (std::exception_ptr& e : errors_) e = nullptr;
            std::rethrow_exception(first);
        }
    }
}

void ThreadPool::Work(unsigned worker) {
    unsigned long seen = 0;
    for (;;) {
        const std::function<void(unsigned)>* job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Comparing generations lets a thread that starts waiting after the notify still find
            // its job.
            start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            job = job_;
        }
        try {
            (*job)(worker);
        } catch (...) {
            errors_[worker] = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (--running_ == 0) done_.notify_one();
    }
}

}  // namespace bb
