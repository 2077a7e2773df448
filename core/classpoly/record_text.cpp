#include "core/classpoly/record_text.h"

#include <flint/flint.h>

#include <map>
#include <mutex>

#include "core/classpoly/forms.h"
#include "core/common/timer.h"

namespace orpa::classpoly {

namespace {

struct RecordCache {
  std::mutex lock;
  std::map<long, std::string> text;  // never erased: callers keep pointers into it
  ComputedRecordStats totals;
};

RecordCache& Cache() {
  static RecordCache cache;
  return cache;
}

}  // namespace

std::string FormatRecord(const ListEntry& e, const ClassRecord& r) {
  std::string s = FormatHeader(e) + " " + std::to_string(r.code);
  if (r.q.empty()) {
    s += " 0";
  } else {
    s += " 1";
    for (long q : r.q) s += " " + std::to_string(q);
    s += " " + std::to_string(1L << r.e);
  }
  for (const auto& row : r.rows) {
    s += "\n";
    for (size_t i = 0; i < row.size(); ++i) s += (i ? " " : "") + row[i];
  }
  return s + ")\n";
}

const std::string* ComputedRecordText(long D, long h_listed, std::string& error) {
  RecordCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  auto it = cache.text.find(D);
  if (it != cache.text.end()) return &it->second;
  if (D <= 4 || !IsFundamental(D)) {
    error = "D=" + std::to_string(D) + " is not a fundamental discriminant above 4";
    return nullptr;
  }
  const long double t0 = ThreadCpuTimeMs();
  ClassRecord record;
  const bool ok = ComputeClassRecord(D, h_listed, record, error);
  flint_cleanup();
  cache.totals.seconds += ThreadCpuSecondsSince(t0);
  if (!ok) return nullptr;
  ++cache.totals.records;
  const ListEntry entry{ListFactors(D), D, h_listed};
  return &cache.text.emplace(D, FormatRecord(entry, record)).first->second;
}

void ReplaceComputedRecord(long D, const std::string& text) {
  RecordCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  cache.text[D] = text;
}

ComputedRecordStats ComputedRecordTotals() {
  RecordCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  return cache.totals;
}

}  // namespace orpa::classpoly
