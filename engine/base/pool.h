// The engine's data-parallel pool: worker threads started once, loops split into
// ranges that depend only on the loop's size, so results never depend on the thread count.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vt {

// Starts `threads` worker threads beside the calling thread. Fails with a message
// when the pool already runs or when this build has no threads.
bool start_pool(unsigned threads, std::string& error);

// Whether this build can run worker threads at all.
bool pool_available();

// Worker threads running (0: loops run on the calling thread alone).
unsigned pool_threads();

// Stops the worker threads; tests use it to compare thread counts.
void stop_pool();

// Runs body(chunk) for every chunk in [0, chunks) and returns when all are done.
// A nested call runs on the calling thread.
void parallel_chunks(std::size_t chunks, const std::function<void(std::size_t)>& body);

// Splits [0, count) into ranges of at least `grain` items (fixed by count and grain
// alone) and runs body(begin, end) on each.
void parallel_for(std::size_t count, std::size_t grain,
                  const std::function<void(std::size_t begin, std::size_t end)>& body);

// The range boundaries parallel_for uses: ranges r covers [bounds[r], bounds[r + 1]).
std::vector<std::size_t> range_bounds(std::size_t count, std::size_t grain);

// results[i] = item(i), computed in parallel, gathered in input order.
template <class T, class Item>
std::vector<T> parallel_map(std::size_t count, Item&& item) {
  std::vector<T> results(count);
  parallel_chunks(count, [&](std::size_t i) { results[i] = item(i); });
  return results;
}

}  // namespace vt
