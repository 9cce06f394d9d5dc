/*
 * Runs chunked loops either serially or on one process-wide pool of worker threads. parallel_for
 * cuts [0, count) into ranges fixed by count and grain alone, and parallel_chunks hands chunk
 * indices out through a shared atomic counter that the calling thread and the workers draw from.
 * Pool::run publishes a job under the mutex with a new job number, wakes the workers, takes chunks
 * itself, then waits until all chunks are finished and no worker still holds the job. Builds
 * without threads replace the pool with stubs that run every chunk on the calling thread.
 */
#include "base/pool.h"

#include <algorithm>

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
// Emscripten builds without pthread support use the serial stubs below.
#define VT_ONE_THREAD 1
#else
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace vt {

namespace {
// At most this many ranges per loop: enough to balance any realistic pool.
constexpr std::size_t kMaxRanges = 256;

void run_serially(std::size_t chunks, const std::function<void(std::size_t)>& body) {
  for (std::size_t chunk = 0; chunk < chunks; ++chunk) body(chunk);
}
}  // namespace

std::vector<std::size_t> range_bounds(std::size_t count, std::size_t grain) {
  grain = std::max<std::size_t>(grain, 1);
  // The range count is count/grain clamped to [1, 256]: count 1000 with grain 16 gives 62 ranges,
  // and count 7 gives one range holding all seven items.
  std::size_t ranges = std::clamp<std::size_t>(count / grain, 1, kMaxRanges);
  std::vector<std::size_t> bounds(ranges + 1);
  // Integer bounds count*r/ranges spread the remainder evenly; with count 1000 and 62 ranges,
  // range 0 is [0, 16) and range 1 is [16, 32).
  for (std::size_t r = 0; r <= ranges; ++r) bounds[r] = count * r / ranges;
  return bounds;
}

void parallel_for(std::size_t count, std::size_t grain,
                  const std::function<void(std::size_t, std::size_t)>& body) {
  if (count == 0) return;
  auto bounds = range_bounds(count, grain);
  parallel_chunks(bounds.size() - 1, [&](std::size_t r) { body(bounds[r], bounds[r + 1]); });
}

#ifdef VT_ONE_THREAD

bool pool_available() { return false; }
bool start_pool(unsigned, std::string& error) {
  error = "This engine build runs on one thread.";
  return false;
}
unsigned pool_threads() { return 0; }
void stop_pool() {}
void parallel_chunks(std::size_t chunks, const std::function<void(std::size_t)>& body) {
  run_serially(chunks, body);
}

#else

namespace {

// Set while a thread runs chunks, so a parallel_chunks call made from inside a chunk runs serially
// rather than entering run and replacing the job in flight.
thread_local bool inside_parallel_work = false;

class Pool {
 public:
  ~Pool() { stop(); }

  bool start(unsigned count, std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!threads_.empty()) {
      error = "The engine's threads are already running.";
      return false;
    }
    stopping_ = false;
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
    return true;
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
    threads_.clear();
  }

  unsigned size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<unsigned>(threads_.size());
  }

  void run(std::size_t chunks, const std::function<void(std::size_t)>& body) {
    std::unique_lock<std::mutex> lock(mutex_);
    // job_ points at the caller's body; the wait at the end of run keeps that body alive while
    // workers still call it.
    job_ = &body;
    chunks_ = chunks;
    next_ = 0;
    finished_ = 0;
    // A fresh job number lets a worker that drained the previous job recognise this one, even if
    // job_ holds the same address again.
    ++job_number_;
    lock.unlock();
    wake_.notify_all();
    take_chunks(body, chunks);
    lock.lock();
    // Wait for every chunk, and for every worker to leave this job before the next one
    // may reuse the counters.
    done_.wait(lock, [&] { return finished_ == chunks_ && active_workers_ == 0; });
    job_ = nullptr;
  }

 private:
  void take_chunks(const std::function<void(std::size_t)>& body, std::size_t chunks) {
    inside_parallel_work = true;
    std::size_t completed = 0;
    // next_++ is atomic, so each chunk index goes to exactly one thread; any index at or past
    // chunks ends this thread's loop.
    for (std::size_t chunk = next_++; chunk < chunks; chunk = next_++) {
      body(chunk);
      ++completed;
    }
    inside_parallel_work = false;
    if (completed == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ += completed;
    if (finished_ == chunks_) done_.notify_all();
  }

  void work() {
    unsigned long long seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // A worker wakes only for stop or for a job number it has not served, so it never re-enters
      // a job it already left.
      wake_.wait(lock, [&] { return stopping_ || (job_ && job_number_ != seen); });
      if (stopping_) return;
      seen = job_number_;
      const auto* body = job_;
      std::size_t chunks = chunks_;
      // active_workers_ counts workers that copied this job, so run waits for them to leave before
      // clearing job_ or letting the next job reset the counters.
      ++active_workers_;
      lock.unlock();
      take_chunks(*body, chunks);
      lock.lock();
      if (--active_workers_ == 0) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t chunks_ = 0, finished_ = 0;
  unsigned active_workers_ = 0;
  std::atomic<std::size_t> next_{0};
  unsigned long long job_number_ = 0;
  bool stopping_ = false;
};

Pool& pool() {
  static Pool instance;
  return instance;
}

}  // namespace

bool pool_available() { return true; }
bool start_pool(unsigned threads, std::string& error) { return pool().start(threads, error); }
unsigned pool_threads() { return pool().size(); }
void stop_pool() { pool().stop(); }

void parallel_chunks(std::size_t chunks, const std::function<void(std::size_t)>& body) {
  // A single chunk, a nested call, or a pool with no threads runs on the calling thread.
  if (chunks <= 1 || inside_parallel_work || pool_threads() == 0) {
    run_serially(chunks, body);
    return;
  }
  pool().run(chunks, body);
}

#endif

}  // namespace vt
