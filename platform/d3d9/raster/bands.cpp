// The draw threads (bands.h): a fixed pool of plain threads, one job at a
// time, its bands claimed one by one from a shared ticket so that a thread
// slowed down by the rest of the machine takes fewer of them.
#include "bands.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "internal.h"

namespace winport::raster {
namespace {

constexpr int kMaxThreads = 32;
// Bands per drawing thread: more, smaller bands even out threads that the
// rest of the machine slows down.
constexpr int kBandsPerThread = 8;
constexpr int32_t kMinBandRows = 16;
// Each thread woken for a job should have at least this many pixels of it
// to draw: waking a sleeping thread and handing it its bands costs tens of
// microseconds, worth it only for work that takes longer.
constexpr int64_t kPixelsPerHelper = 256 * 1024;
// Rounds a thread looks for the next job before it sleeps: frames hand
// their draws out back to back, and waking a sleeping thread costs more
// than a short look.
constexpr int kLookRounds = 500;
// How long the thread that handed work out waits for the other threads'
// bands on its processor, then giving it up to others now and then, before
// it sleeps.
constexpr std::chrono::microseconds kWaitBeforeYield{200}, kWaitBeforeSleep{5000};

std::atomic<int> requestedThreads{0};
std::atomic<int> forcedBandRows{0};
// Set while the thread draws a band: work handed out from inside a band is
// drawn where it is.
thread_local bool drawingBand = false;

int Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? int(n) : 1;
}

inline void Pause() {
#if defined(__SSE2__)
  _mm_pause();
#endif
}

// One piece of work cut into `count` bands.
struct Job {
  BandFn fn = nullptr;
  void* context = nullptr;
  int32_t top = 0, rows = 0;
  int32_t bandRows = 0;  // bands of this many rows; 0: `count` bands of equal share
  int count = 0;
  int helpers = 0;  // threads besides the caller's that take part

  void Band(int i) const {
    int32_t t, b;
    if (bandRows > 0) {
      t = top + int32_t(int64_t(i) * bandRows);
      b = std::min(top + rows, t + bandRows);
    } else {
      t = top + int32_t(int64_t(rows) * i / count);
      b = top + int32_t(int64_t(rows) * (i + 1) / count);
    }
    if (t < b) fn(context, t, b);
  }
};

class Pool {
 public:
  // Draws every band of `job` with the pool's threads and the caller's;
  // false (nothing drawn) when another thread's job holds the pool.
  bool Run(const Job& job, int threads) {
    std::unique_lock run(runLock_, std::try_to_lock);
    if (!run.owns_lock()) return false;
    Resize(threads - 1);
    uint32_t gen;
    {
      std::lock_guard l(lock_);
      job_ = job;
      gen = ++gen_;
      wanted_ = std::clamp(job.helpers, 0, int(threads_.size()));
      remaining_.store(job.count, std::memory_order_relaxed);
      ticket_.store(uint64_t(gen) << 32, std::memory_order_release);
      published_.store(gen, std::memory_order_release);
      // Only as many sleepers as the job still wants are woken (threads
      // still looking take their places first when they come).
      for (int i = std::min(wanted_, sleepers_); i > 0; --i) wake_.notify_one();
    }
    Work(job, gen);
    // The bands other threads claimed are short: this thread keeps its
    // processor while it waits for them (a thread put to sleep on a busy
    // machine may wait far longer to run again than the bands take), and
    // sleeps only if they are still not drawn after a while.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; remaining_.load(std::memory_order_acquire) != 0; ++i) {
      if (i % 64 != 0) {
        Pause();
        continue;
      }
      const auto waited = std::chrono::steady_clock::now() - start;
      if (waited > kWaitBeforeSleep) {
        std::unique_lock l(lock_);
        done_.wait(l, [this] { return remaining_.load(std::memory_order_acquire) == 0; });
        break;
      }
      if (waited > kWaitBeforeYield) sched_yield();
    }
    return true;
  }

 private:
  // Claims and draws bands of job `gen` until none is left. A thread that
  // comes late (the job done, another begun) claims nothing: the ticket
  // carries the job's number.
  void Work(const Job& job, uint32_t gen) {
    drawingBand = true;
    for (;;) {
      uint64_t t = ticket_.load(std::memory_order_acquire);
      for (;;) {
        if (uint32_t(t >> 32) != gen || int(uint32_t(t)) >= job.count) {
          drawingBand = false;
          return;
        }
        if (ticket_.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) break;
      }
      job.Band(int(uint32_t(t)));
      if (remaining_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::lock_guard l(lock_);
        done_.notify_all();
      }
    }
  }

  void Loop() {
    uint32_t seen = published_.load(std::memory_order_acquire);
    for (;;) {
      for (int i = 0; i < kLookRounds && published_.load(std::memory_order_acquire) == seen; ++i) Pause();
      Job job;
      {
        // A job takes the threads it wants, those that come first; the
        // others let it go by and sleep on.
        std::unique_lock l(lock_);
        for (;;) {
          if (stop_) return;
          if (gen_ != seen) {
            seen = gen_;
            if (wanted_ > 0) {
              --wanted_;
              job = job_;
              break;
            }
          }
          ++sleepers_;
          wake_.wait(l);
          --sleepers_;
        }
      }
      Work(job, seen);
    }
  }

  // Keeps `helpers` threads (the run lock held, so no job is running).
  void Resize(int helpers) {
    if (int(threads_.size()) == helpers) return;
    {
      std::lock_guard l(lock_);
      stop_ = true;
      wake_.notify_all();
    }
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    stop_ = false;
    for (int i = 0; i < helpers; ++i) threads_.emplace_back([this] { Loop(); });
  }

  std::mutex runLock_;  // held by the thread whose job runs
  std::mutex lock_;
  std::condition_variable wake_, done_;
  Job job_;
  uint32_t gen_ = 0;
  bool stop_ = false;
  int sleepers_ = 0;
  int wanted_ = 0;  // threads the running job still takes
  std::atomic<uint32_t> published_{0};
  std::atomic<uint64_t> ticket_{0};  // job number << 32 | next band
  std::atomic<int> remaining_{0};    // bands not drawn yet
  std::vector<std::thread> threads_;
};

// Made once and kept to the end of the process: its threads sleep on, and
// nothing that draws late in the process's exit finds it gone.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

}  // namespace

int DrawThreads() {
  // The processors the process may run on, counted once.
  static const int processors = Processors();
  const int n = requestedThreads.load(std::memory_order_relaxed);
  return std::clamp(n > 0 ? n : processors, 1, kMaxThreads);
}

void SetDrawThreads(int count) { requestedThreads.store(std::max(count, 0), std::memory_order_relaxed); }

void ForEachBand(int32_t top, int32_t bottom, int64_t pixels, BandFn band, void* context) {
  if (top >= bottom) return;
  const int32_t rows = bottom - top;
  const int threads = drawingBand ? 1 : DrawThreads();
  const int forced = forcedBandRows.load(std::memory_order_relaxed);
  Job job;
  job.fn = band;
  job.context = context;
  job.top = top;
  job.rows = rows;
  if (forced > 0) {
    job.bandRows = forced;
    job.count = int((int64_t(rows) + forced - 1) / forced);
    job.helpers = threads - 1;
  } else {
    if (threads <= 1 || pixels <= kBandMinPixels || rows < 2 * kMinBandRows) {
      band(context, top, bottom);
      return;
    }
    const int64_t byPixels = pixels / (kBandMinPixels / 2), byRows = rows / kMinBandRows;
    // As many threads as the work keeps busy, each with a few bands.
    const int drawing = int(std::clamp<int64_t>(pixels / kPixelsPerHelper, 2, threads));
    job.helpers = drawing - 1;
    job.count = int(std::max<int64_t>(2, std::min<int64_t>({int64_t(drawing) * kBandsPerThread, byPixels, byRows})));
  }
  if (threads > 1 && job.count > 1 && ThePool().Run(job, threads)) return;
  // On this thread alone, band after band.
  for (int i = 0; i < job.count; ++i) job.Band(i);
}

namespace internal {
void UseBandRows(int rows) { forcedBandRows.store(std::max(rows, 0), std::memory_order_relaxed); }
}  // namespace internal

}  // namespace winport::raster
