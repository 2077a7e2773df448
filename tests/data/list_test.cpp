// The discriminant list and the factoring bounds: the shipped files, and the checker that
// vouches for them on small lists with known faults.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/mkdata/data_check.h"

namespace orpa::mkdata {
namespace {

// Each test writes its own files: ctest runs the tests as parallel processes.
std::string WriteTemp(const std::string& name, const std::string& text) {
  std::string path = testing::TempDir() + "/" + std::to_string(getpid()) + "." + name;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the caller opens the path.
  std::ofstream(path) << text;
  return path;
}

// Matches a fragment anywhere in a failure, so the tests do not depend on the full wording or on
// how many other failures are reported.
bool Mentions(const CheckReport& r, const std::string& what) {
  for (const std::string& f : r.failures)
    if (f.find(what) != std::string::npos) return true;
  return false;
}

TEST(DataList, ShippedListIsCompleteOrderedAndRight) {
  std::vector<ListEntry> list;
  std::string error;
  ASSERT_TRUE(ReadDiscriminantList("Data/orpa.pkg.DfD", list, error)) << error;
  EXPECT_EQ(list.size(), ListRules{}.max_lines + ListRules{}.ext_lines);
  CheckReport report;
  CheckDiscriminantList(list, ListRules{}, report);
  // Each failure is added separately, so one run shows every fault in the list.
  for (const std::string& f : report.failures) ADD_FAILURE() << f;
  // Class number one keeps h = -1 except for the special D = 3 and 4.
  EXPECT_EQ(list[3], (ListEntry{{7}, 7, -1}));
  EXPECT_EQ(list[4], (ListEntry{{8}, 8, -1}));
}

TEST(DataParams, ShippedBoundsCoverTheSizesAndNeverDecrease) {
  std::ifstream in("Data/factorm.params");
  ASSERT_TRUE(in);
  std::vector<std::vector<long>> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<long> row;
    for (long v; fields >> v;) row.push_back(v);
    // Fatal because the checks below index up to row[8]. A blank line, or text that stops the
    // number extraction early, also ends here as a short row.
    ASSERT_EQ(row.size(), 9u) << line;
    rows.push_back(row);
  }
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front()[0], 32);
  EXPECT_GE(rows.back()[0], 10000);
  // Sizes must rise strictly, while the bounds may stay level. Field 4 (index 3) is left out of
  // the comparison and may go down.
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_GT(rows[i][0], rows[i - 1][0]);
    for (int f : {1, 2, 4, 5, 6, 7, 8})  // a redo looks up a larger size for larger bounds
      EXPECT_GE(rows[i][f], rows[i - 1][f]) << "size " << rows[i][0] << " field " << f + 1;
  }
  for (const auto& row : rows) {
    EXPECT_LT(row[1], 5000000) << "sieve bound beyond the prime-difference file";
    EXPECT_LE(row[4], row[5]);
    EXPECT_LE(row[6], row[7]);
  }
}

// Fundamental D <= 30 sorted by (h/g, D): all have h/g = 1 except 23 (h = 3, g = 1).
std::vector<ListEntry> SmallList() {
  // D = 23 follows 24 because its h/g is 3. The faults below refer to entries by index, so a
  // change in this order must be carried over to them.
  return {{{1}, 0, 1},     {{3}, 3, 1},     {{4}, 4, 1},     {{7}, 7, -1},
          {{8}, 8, -1},    {{11}, 11, -1},  {{3, 5}, 15, 2}, {{19}, 19, -1},
          {{4, 5}, 20, 2}, {{8, 3}, 24, 2}, {{23}, 23, 3}};
}

TEST(ListCheck, AcceptsACorrectListAndNamesEachFault) {
  const ListRules rules{30, 200, 20};
  CheckReport ok;
  CheckDiscriminantList(SmallList(), rules, ok);
  // The streamed front() is evaluated only if the expectation fails, so it is not called on the
  // empty list of an accepted report.
  EXPECT_TRUE(ok.Ok()) << ok.failures.front();

  struct Fault {
    const char* what;
    size_t line;  // index into SmallList, replaced by `entry`
    ListEntry entry;
    const char* message;  // part of the expected failure
  };
  const Fault faults[] = {
      {"wrong class number", 6, {{3, 5}, 15, 4}, "class number is 2"},
      {"class number one not marked", 3, {{7}, 7, 1}, "class number is 1"},
      {"odd factor first", 8, {{5, 4}, 20, 2}, "wrong prime discriminants"},
      {"wrong even factor", 9, {{4, 3}, 24, 2}, "wrong prime discriminants"},
      {"not fundamental", 9, {{4, 3}, 12, 1}, "not a fundamental"},
      {"out of order", 10, {{19}, 19, -1}, "listed twice"},
  };
  for (const Fault& f : faults) {
    // A fresh copy for each fault keeps one replaced entry from affecting the next case.
    std::vector<ListEntry> list = SmallList();
    list[f.line] = f.entry;
    CheckReport r;
    CheckDiscriminantList(list, rules, r);
    EXPECT_TRUE(Mentions(r, f.message)) << f.what;
  }

  std::vector<ListEntry> swapped = SmallList();
  // Puts 23, with h/g = 3, ahead of 24, with h/g = 1. No entry is lost or repeated, so only the
  // order is wrong.
  std::swap(swapped[9], swapped[10]);
  CheckReport r1;
  CheckDiscriminantList(swapped, rules, r1);
  EXPECT_TRUE(Mentions(r1, "out of order"));

  std::vector<ListEntry> gap = SmallList();
  gap.erase(gap.begin() + 5);  // D = 11
  CheckReport r2;
  CheckDiscriminantList(gap, rules, r2);
  EXPECT_TRUE(Mentions(r2, "D=11 is missing"));

  std::vector<ListEntry> beyond = SmallList();
  // D = 31 is fundamental, its class number is 3, and it sorts correctly after 23, so the entry
  // fails only because it lies beyond the bound of 30.
  beyond.push_back({{31}, 31, 3});
  CheckReport r3;
  CheckDiscriminantList(beyond, rules, r3);
  EXPECT_TRUE(Mentions(r3, "not a fundamental discriminant in range"));
}

TEST(ListCheck, ReaderRejectsMalformedLines) {
  // In turn: a double space, a single opening parenthesis, a minus on the second factor, an
  // unclosed factor list, a missing last number, and a last line without its newline.
  const char* bad[] = {"((4  5) 20 2\n", "(4 5) 20 2\n", "((4 -5) 20 2\n",
                       "((4 5 20 2\n",   "((4 5) 20\n",  "((4 5) 20 2"};
  for (const char* text : bad) {
    std::vector<ListEntry> list;
    std::string error;
    EXPECT_FALSE(ReadDiscriminantList(WriteTemp("bad.DfD", text), list, error)) << text;
  }
  std::vector<ListEntry> list;
  std::string error;
  // A negative first factor is accepted when a space precedes it, and its sign is kept in the
  // entry.
  ASSERT_TRUE(ReadDiscriminantList(WriteTemp("ok.DfD", "((1) 0 1\n(( -8 3) 24 2\n"), list, error))
      << error;
  EXPECT_EQ(list[1], (ListEntry{{-8, 3}, 24, 2}));
}

}  // namespace
}  // namespace orpa::mkdata
