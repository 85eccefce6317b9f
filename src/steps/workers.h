// Threads whose failures reach the run's end: every task of a group runs in
// a thread of its own (or in the caller's, when the system gives no more
// threads), a task's exception is kept instead of ending the process, and
// join() rethrows the first one once every thread of the group has ended.
// The driver then reports it as it reports the main thread's ("out of
// memory", status 2, the old scene kept).
#pragma once

#include <csignal>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

class worker_group {
public:
    worker_group() = default;
    worker_group(const worker_group&) = delete;
    worker_group& operator=(const worker_group&) = delete;
    // Waits for the threads without rethrowing: an unwinding caller has its
    // own exception to carry.
    ~worker_group() { wait(); }

    // Starts f() in a new thread; when none can be had, runs it here.
    template <class F>
    void run(F f) {
        auto guarded = [this, f]() mutable {
            try {
                f();
            } catch (...) {
                keep(std::current_exception());
            }
        };
        if (!start(guarded)) guarded();
    }

    // Runs f() in the calling thread, its failure kept like a thread's, so
    // that the caller's share of the work does not skip the join.
    template <class F>
    void run_here(F f) {
        try {
            f();
        } catch (...) {
            keep(std::current_exception());
        }
    }

    // Waits for every thread, then rethrows the first failure, if any.
    void join() {
        wait();
        if (failed_) std::rethrow_exception(failed_);
    }

private:
    template <class G>
    bool start(G& g) {
        // Signals stay the main thread's, whose handlers expect them there.
        sigset_block block;
        try {
            threads_.emplace_back(g);
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }
    struct sigset_block {
        sigset_block();
        ~sigset_block();
        sigset_block(const sigset_block&) = delete;
        sigset_block& operator=(const sigset_block&) = delete;
        sigset_t before;
    };
    void keep(std::exception_ptr e) {
        const std::lock_guard<std::mutex> hold(lock_);
        if (!failed_) failed_ = e;
    }
    void wait() {
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
        threads_.clear();
    }

    std::vector<std::thread> threads_;
    std::mutex lock_;
    std::exception_ptr failed_;
};
