// The pieces run on a pool of worker threads, started as they are first
// needed and kept for the process's life, since starting a thread costs
// about as much as reading a few megabytes. The caller takes pieces too,
// and goes on taking them until none is left, so that a piece that itself
// runs pieces never waits for a worker that is not free.
#include "jsem/Parallel.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace jsem {

namespace {

struct Batch {
    Batch(size_t n, const std::function<void(size_t)>& w) : count(n), work(w), failures(n) {}
    const size_t count;
    const std::function<void(size_t)>& work;
    std::vector<std::exception_ptr> failures;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    size_t done = 0;

    // Runs pieces until every one is taken.
    void take() {
        for (;;) {
            const size_t i = next.fetch_add(1);
            if (i >= count) return;
            try {
                work(i);
            } catch (...) {
                failures[i] = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (++done == count) allDone.notify_all();
        }
    }
};

class Pool {
public:
    // Hands the batch to up to `helpers` workers, starting workers as needed.
    void offer(const std::shared_ptr<Batch>& batch, size_t helpers) {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < helpers; ++i)
            queue_.push_back(batch);
        while (workers_ < helpers + busy_ && workers_ < kMaxWorkers) {
            try {
                std::thread(&Pool::serve, this).detach();
            } catch (...) {
                break; // the caller and the workers there are do the pieces
            }
            ++workers_;
        }
        ready_.notify_all();
    }

private:
    static constexpr size_t kMaxWorkers = 64;

    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [&] { return !queue_.empty(); });
            std::shared_ptr<Batch> batch = std::move(queue_.front());
            queue_.pop_front();
            ++busy_;
            lock.unlock();
            batch->take();
            batch.reset();
            lock.lock();
            --busy_;
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::shared_ptr<Batch>> queue_;
    size_t workers_ = 0;
    size_t busy_ = 0;
};

// Made once and never destroyed: its workers wait on it until the process
// ends. A child made by fork has none of them, and runs its pieces itself.
Pool* pool() {
    static const pid_t owner = ::getpid();
    static Pool* p = new Pool;
    return ::getpid() == owner ? p : nullptr;
}

} // namespace

int availableProcessors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) > 0 ? CPU_COUNT(&set) : 1;
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

void runPieces(size_t count, const std::function<void(size_t)>& work) {
    if (count == 0) return;
    auto batch = std::make_shared<Batch>(count, work);
    if (count > 1)
        if (Pool* p = pool()) p->offer(batch, count - 1);
    batch->take();
    {
        std::unique_lock lock(batch->mutex);
        batch->allDone.wait(lock, [&] { return batch->done == batch->count; });
    }
    for (const std::exception_ptr& f : batch->failures)
        if (f) std::rethrow_exception(f);
}

} // namespace jsem
