// The class-invariant files: one record per discriminant, in the file of its class number
// and genus count, in the order of the list.
#include <flint/flint.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "core/classpoly/classpoly.h"
#include "core/classpoly/record_text.h"
#include "tools/mkdata/mkdata.h"

namespace orpa::mkdata {

namespace {

// Discriminants with equal h and g share a file: h = 12 and g = 4 give h12g4.wwdx.
std::string FileName(const ListEntry& e) {
  return "h" + std::to_string(e.ClassNumber()) + "g" + std::to_string(e.Genera()) + ".wwdx";
}

}  // namespace

// Records are computed in parallel, then formatted and written by the calling thread alone. The
// counts are added to stats without a reset, so pass a fresh one.
bool WriteWeberFiles(const std::string& dir, const std::vector<ListEntry>& list, int threads,
                     WeberStats& stats) {
  std::vector<const ListEntry*> todo;
  for (const ListEntry& e : list)
    if (e.D > 4) todo.push_back(&e);
  // Sized before the threads start, so each worker fills its own slot without a lock and the slots
  // keep the list order.
  std::vector<ClassRecord> records(todo.size());
  std::vector<std::string> errors(todo.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    // The atomic increment hands each index to one worker. After a failure no new record is begun,
    // but those under way run to their end.
    for (size_t i; (i = next++) < todo.size() && !failed;)
      if (!ComputeClassRecord(todo[i]->D, todo[i]->h, records[i], errors[i])) failed = true;
    // FLINT keeps caches per thread, so each worker has to free its own before it exits.
    flint_cleanup();
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < std::max(1, threads); ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  // Returning here leaves the files of an earlier run untouched, since deletion starts only once
  // all records exist.
  for (const std::string& e : errors)
    if (!e.empty()) {
      fprintf(stderr, "mkdata: %s\n", e.c_str());
      return false;
    }

  namespace fs = std::filesystem;
  const fs::path weber = fs::path(dir) / "Weber";
  std::error_code ec;
  fs::create_directories(weber, ec);
  // Clears files for h and g pairs that the present list may no longer contain.
  for (const auto& f : fs::directory_iterator(weber, ec))
    if (f.path().extension() == ".wwdx" || f.path().extension() == ".cwdx") fs::remove(f.path());
  // Text is gathered in list order, so the output doesn't depend on which thread finished first.
  std::map<std::string, std::string> files;
  for (size_t i = 0; i < todo.size(); ++i) {
    const ListEntry& e = *todo[i];
    const ClassRecord& r = records[i];
    const std::string text = FormatRecord(e, r);
    files[FileName(e)] += text;
    ++stats.per_code[r.code];
    stats.bytes_per_code[r.code] += text.size();
    (r.q.empty() ? stats.rational : stats.genus_encoded) += 1;
    stats.max_D = std::max(stats.max_D, e.D);
    stats.max_h = std::max(stats.max_h, e.ClassNumber());
    // An empty q marks a record over the rationals, whose degree is the full h; otherwise it is
    // h/g.
    stats.max_degree = std::max(stats.max_degree, e.ClassNumber() / (r.q.empty() ? 1 : e.Genera()));
    stats.max_prec = std::max(stats.max_prec, r.prec);
    for (const auto& row : r.rows)
      for (const std::string& n : row) stats.max_digits = std::max(stats.max_digits, n.size());
  }
  for (const auto& [name, text] : files) {
    const std::string path = (weber / name).string();
    FILE* f = fopen(path.c_str(), "w");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) {
      fprintf(stderr, "mkdata: cannot write %s\n", path.c_str());
      return false;
    }
    stats.bytes_per_file[name] = text.size();
  }
  return true;
}

}  // namespace orpa::mkdata
