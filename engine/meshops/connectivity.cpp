// Connectivity of a triangle mesh: edges grouped by vertex pair, twins, borders and their loops,
// vertex neighbours, the mean edge length and the pieces.
#include <algorithm>
#include <numeric>

#include "base/pool.h"
#include "meshops/edges.h"
#include "meshops/geometry.h"

namespace vt {

namespace {

// Vertices or triangles handed to each parallel task.
constexpr std::size_t kGrain = 4096;

// Edge e runs from corner e % 3 of triangle e / 3 to the next corner.
std::array<uint32_t, 2> edge_ends(const Work& work, uint32_t edge) {
  const Triangle& t = work.triangles[edge / 3];
  return {t[edge % 3], t[(edge % 3 + 1) % 3]};
}

// Triangle edges bucketed by their lower vertex (edges joining a vertex to itself left out).
struct Buckets {
  std::vector<uint32_t> start, edges;
};

// Counting sort: counts go to start[lower + 1], the prefix sum turns them into offsets, and fill
// places each edge. Example: lower vertices 0, 0, 2 give starts 0, 2, 2, 3.
Buckets by_lower_vertex(const Work& work) {
  Buckets buckets;
  buckets.start.assign(work.vertex_count() + 1, 0);
  const uint32_t edge_count = uint32_t(3 * work.triangle_count());
  for (uint32_t e = 0; e < edge_count; ++e) {
    const auto [a, b] = edge_ends(work, e);
    if (a != b) ++buckets.start[std::min(a, b) + 1];
  }
  std::partial_sum(buckets.start.begin(), buckets.start.end(), buckets.start.begin());
  buckets.edges.resize(buckets.start.back());
  std::vector<uint32_t> fill(buckets.start.begin(), buckets.start.end() - 1);
  for (uint32_t e = 0; e < edge_count; ++e) {
    const auto [a, b] = edge_ends(work, e);
    if (a != b) buckets.edges[fill[std::min(a, b)]++] = e;
  }
  return buckets;
}

// Sorts one bucket by the higher vertex (edge number breaking ties) and calls group(first, last)
// for each run of edges joining the same pair.
template <class Group>
void for_each_pair(const Work& work, uint32_t* first, uint32_t* last, Group&& group) {
  auto higher = [&](uint32_t e) {
    const auto [a, b] = edge_ends(work, e);
    return std::max(a, b);
  };
  std::sort(first, last, [&](uint32_t x, uint32_t y) {
    const uint32_t hx = higher(x), hy = higher(y);
    return hx != hy ? hx < hy : x < y;
  });
  // Sorting by the higher vertex makes each pair's edges one contiguous run.
  for (uint32_t* run = first; run != last;) {
    uint32_t* end = run + 1;
    while (end != last && higher(*end) == higher(*run)) ++end;
    group(run, end);
    run = end;
  }
}

}  // namespace

// Two passes over the buckets. The first counts pairs per vertex; its prefix sum gives each
// vertex's first pair number, so pairs are numbered by vertex, whatever the thread order. The
// second pass sorts again (same total order, same result) and fills the table.
EdgeTable edge_table(const Work& work) {
  Buckets buckets = by_lower_vertex(work);
  const std::size_t vertices = work.vertex_count();
  EdgeTable table;
  table.members = std::move(buckets.edges);  // each bucket is sorted into pair order in place
  uint32_t* base = table.members.data();
  std::vector<uint32_t> pairs_in(vertices + 1, 0);
  // Buckets are disjoint ranges, so each thread writes only its own vertices' slots.
  parallel_for(vertices, kGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v)
      for_each_pair(work, base + buckets.start[v], base + buckets.start[v + 1],
                    [&](uint32_t*, uint32_t*) { ++pairs_in[v + 1]; });
  });
  std::partial_sum(pairs_in.begin(), pairs_in.end(), pairs_in.begin());
  // Edges joining a vertex to itself are in no bucket and keep kBorderEdge.
  table.of.assign(3 * work.triangle_count(), kBorderEdge);
  table.ends.resize(pairs_in.back());
  table.member_start.resize(pairs_in.back() + 1);
  parallel_for(vertices, kGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v) {
      uint32_t pair = pairs_in[v];
      for_each_pair(work, base + buckets.start[v], base + buckets.start[v + 1], [&](uint32_t* first, uint32_t* last) {
        const auto [a, b] = edge_ends(work, *first);
        table.ends[pair] = {std::min(a, b), std::max(a, b)};
        // Buckets lie in vertex order and runs in pair order, so pair p's members run from
        // member_start[p] up to member_start[p + 1].
        table.member_start[pair] = uint32_t(first - base);
        for (uint32_t* e = first; e != last; ++e) table.of[*e] = pair;
        ++pair;
      });
    }
  });
  // The end sentinel, so the last pair's range is bounded.
  table.member_start.back() = uint32_t(table.members.size());
  return table;
}

std::vector<uint32_t> twins(const Work& work) {
  const EdgeTable table = edge_table(work);
  // Pairs used once become borders and pairs used twice become twins. Three or more uses, and
  // edges joining a vertex to itself, stay kNonManifoldEdge.
  std::vector<uint32_t> twin(table.of.size(), kNonManifoldEdge);
  for (uint32_t pair = 0; pair < table.size(); ++pair) {
    const uint32_t* members = table.members.data() + table.member_start[pair];
    const uint32_t uses = table.uses(pair);
    if (uses == 1) twin[members[0]] = kBorderEdge;
    if (uses == 2) {
      twin[members[0]] = members[1];
      twin[members[1]] = members[0];
    }
  }
  return twin;
}

std::vector<uint8_t> border(const Work& work, std::span<const uint32_t> twins) {
  // Marks both ends of every border edge.
  std::vector<uint8_t> flags(work.vertex_count(), 0);
  for (uint32_t e = 0; e < twins.size(); ++e)
    if (twins[e] == kBorderEdge)
      for (uint32_t v : edge_ends(work, e)) flags[v] = 1;
  return flags;
}

namespace {

// Cuts a closed chain that passes a vertex more than once into loops that each pass it once.
void add_simple_loops(std::vector<uint32_t> chain, std::vector<std::vector<uint32_t>>& loops) {
  // When a vertex repeats, the part since its earlier visit is cut off as a loop. Example: chain 1
  // 2 3 4 2 5 6 yields {2, 3, 4}, and then {1, 2, 5, 6} at the end.
  std::vector<uint32_t> open;
  for (uint32_t v : chain) {
    auto seen = std::find(open.begin(), open.end(), v);
    if (seen == open.end()) {
      open.push_back(v);
      continue;
    }
    std::vector<uint32_t> inner(seen, open.end());
    // Fewer than three vertices make no loop.
    if (inner.size() >= 3) loops.push_back(std::move(inner));
    open.erase(seen + 1, open.end());
  }
  if (open.size() >= 3) loops.push_back(std::move(open));
}

}  // namespace

std::vector<std::vector<uint32_t>> loops_of(const Work& work, std::span<const uint32_t> twins) {
  // Groups border edges by their starting vertex, in the same counting-sort layout.
  std::vector<uint32_t> start(work.vertex_count() + 1, 0), outgoing;
  for (uint32_t e = 0; e < twins.size(); ++e)
    if (twins[e] == kBorderEdge) ++start[edge_ends(work, e)[0] + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  outgoing.resize(start.back());
  std::vector<uint32_t> fill(start.begin(), start.end() - 1);
  for (uint32_t e = 0; e < twins.size(); ++e)
    if (twins[e] == kBorderEdge) outgoing[fill[edge_ends(work, e)[0]]++] = e;

  std::vector<uint8_t> used(twins.size(), 0);
  auto next_from = [&](uint32_t v) -> std::optional<uint32_t> {
    for (uint32_t i = start[v]; i < start[v + 1]; ++i)
      if (!used[outgoing[i]]) return outgoing[i];
    return std::nullopt;
  };
  std::vector<std::vector<uint32_t>> loops;
  // Follows the first unused outgoing edge at each vertex. A chain that stops before returning to
  // its origin is dropped, though its edges stay marked used.
  for (uint32_t first : outgoing) {
    if (used[first]) continue;
    used[first] = 1;
    const auto [origin, second] = edge_ends(work, first);
    std::vector<uint32_t> chain{origin};
    uint32_t at = second;
    bool closed = true;
    while (at != origin) {
      const auto edge = next_from(at);
      if (!edge) {
        closed = false;
        break;
      }
      used[*edge] = 1;
      chain.push_back(at);
      at = edge_ends(work, *edge)[1];
    }
    if (closed) add_simple_loops(std::move(chain), loops);
  }
  return loops;
}

Neighbours neighbours(const Work& work) {
  const std::size_t vertices = work.vertex_count();
  std::vector<uint32_t> start(vertices + 1, 0);
  for (const Triangle& t : work.triangles)
    for (uint32_t v : t) start[v + 1] += 2;
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<uint32_t> all(start.back()), fill(start.begin(), start.end() - 1);
  for (const Triangle& t : work.triangles)
    for (int k = 0; k < 3; ++k) {
      all[fill[t[k]]++] = t[(k + 1) % 3];
      all[fill[t[k]]++] = t[(k + 2) % 3];
    }
  std::vector<uint32_t> kept(vertices + 1, 0);
  parallel_for(vertices, kGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v) {
      auto first = all.begin() + start[v], last = all.begin() + start[v + 1];
      std::sort(first, last);
      last = std::unique(first, last);
      last = std::remove(first, last, uint32_t(v));  // a repeated corner joins nothing
      kept[v + 1] = uint32_t(last - first);
    }
  });
  Neighbours result;
  result.start.resize(vertices + 1, 0);
  // The prefix sum of kept counts gives the offsets of the compacted lists.
  std::partial_sum(kept.begin(), kept.end(), result.start.begin());
  result.list.resize(result.start.back());
  for (std::size_t v = 0; v < vertices; ++v)
    std::copy_n(all.begin() + start[v], kept[v + 1], result.list.begin() + result.start[v]);
  return result;
}

double mean_edge(const Work& work) {
  if (work.triangles.empty()) return 0;
  // Each chunk sums its own triangles, and the sums are added in chunk order. An edge shared by
  // two triangles counts twice, and the mean is over all 3T triangle edges.
  const auto bounds = range_bounds(work.triangle_count(), kGrain);
  std::vector<double> sums(bounds.size() - 1, 0.0);
  parallel_chunks(sums.size(), [&](std::size_t chunk) {
    for (std::size_t t = bounds[chunk]; t < bounds[chunk + 1]; ++t) {
      const Triangle& tri = work.triangles[t];
      for (int k = 0; k < 3; ++k) sums[chunk] += geo::distance(work.positions[tri[k]], work.positions[tri[(k + 1) % 3]]);
    }
  });
  return std::accumulate(sums.begin(), sums.end(), 0.0) / (3.0 * double(work.triangle_count()));
}

Pieces components(const Work& work) {
  std::vector<uint32_t> parent(work.vertex_count());
  std::iota(parent.begin(), parent.end(), 0u);
  auto root = [&](uint32_t v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  for (const Triangle& t : work.triangles)
    for (int k = 1; k < 3; ++k) {
      const uint32_t a = root(t[0]), b = root(t[k]);
      // The lower root wins, so each root is the smallest vertex of its set.
      if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
  Pieces pieces;
  pieces.of_triangle.resize(work.triangle_count());
  constexpr uint32_t kNone = 0xFFFFFFFFu;
  std::vector<uint32_t> number(work.vertex_count(), kNone);
  // Pieces are numbered in order of their first triangle. Vertices that no triangle uses make no
  // piece.
  for (std::size_t t = 0; t < work.triangle_count(); ++t) {
    const uint32_t r = root(work.triangles[t][0]);
    if (number[r] == kNone) {
      number[r] = uint32_t(pieces.sizes.size());
      pieces.sizes.push_back(0);
    }
    pieces.of_triangle[t] = number[r];
    ++pieces.sizes[number[r]];
  }
  return pieces;
}

}  // namespace vt
