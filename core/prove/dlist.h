// core/prove/dlist.h — the discriminant list, the genus filter, the norm equation
// 4N = A^2 + D*B^2 and the candidate curve orders it offers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/bignum/bignat.h"
#include "core/data/dlist_entry.h"
#include "core/factorlist/factor_list.h"
#include "core/modular/zn.h"

namespace orpa {

// The parsed lines of a list file, in file order: made once per content, then only read.
struct ParsedDList {
  std::vector<DEntry> entries;  // one per line
  std::vector<uint8_t> ok;      // whether that line is well formed
};

// One search's walk of the list, strictly in order.
struct DList {
  std::shared_ptr<const ParsedDList> list;
  size_t next = 0;  // the index of the next line to read
  std::string path;
  // Entries above D = 4 whose degree |h|/g exceeds this are passed over (0: none are). They
  // keep their ranks.
  int maxDegree = 0;
  // Entries with an odd prime factor above this are passed over too (0: none are), so that a
  // step needs the square roots of a bounded set of characters. They keep their ranks.
  int maxPrime = 0;
  // Entries whose odd prime factors are all at most this (and D <= 4) are passed over as well
  // (0: none are): a search that widens its characters reads only the entries it has not read.
  int minPrime = 0;
};

// Opens the list at path and skips its first `rank` lines (rank < 0 counts as 0). The file is
// read whole and parsed once for as long as it stays the same file with the same size and
// times. A list that cannot be
// opened ends the program with a message naming the path.
void DListOpen(DList& dl, const std::string& path, int rank);

// One candidate order. Classical candidates (N - 1, N + 1) have no A and B.
struct Candidate {
  bool hasAB = false;
  BigInt A, B;  // m = N + 1 - A
  BigNat m;
  FactorList factors;  // filled by the sieve and the factoring of the order
};

// What a successful search for the next norm hands back.
struct NormResult {
  int D = 0, h = 0, g = 1;
  BigInt A, B;  // 4N = A^2 + D*B^2, both >= 0 (unset for the classical entry)
  std::vector<Candidate> cands;
};

// How many square roots of characters (prime discriminants, -1, 2, -2) the searches of this
// process have computed: a step needs at most one per character, never one per discriminant.
long CharacterRootsComputed();

// The square roots mod N of the characters met so far by the searches of the calling thread
// (for one N at a time).
struct RootCache {
  BigNat n;
  std::map<long, Residue> roots;
};

// The cache of the calling thread (the owner of a search), shared for the time of one
// parallel search by its workers: a root is computed once, by the first worker that needs
// it, while the others that need it wait for it. A root that cannot be found is not kept: each
// search that needs it computes it again and reports the failure, as the serial search does.
class SharedRoots {
 public:
  explicit SharedRoots(const Zn& zn);
  ~SharedRoots();
  SharedRoots(const SharedRoots&) = delete;
  SharedRoots& operator=(const SharedRoots&) = delete;
  bool Find(const Residue*& r, long c, Zn& zn);

 private:
  std::map<long, Residue>* roots_;
  std::set<long> busy_;
  long computed_ = 0;
  std::mutex mutex_;
  std::condition_variable done_;
};

// While it lives, SolveNorm on the calling thread takes its roots from `shared`.
class SharedRootsScope {
 public:
  explicit SharedRootsScope(SharedRoots* shared);
  ~SharedRootsScope();
  SharedRootsScope(const SharedRootsScope&) = delete;
  SharedRootsScope& operator=(const SharedRootsScope&) = delete;

 private:
  SharedRoots* saved_;
};

// Empties the cache of genus characters of the calling thread. The cache holds the characters
// of one N and GenusTest empties it itself when N changes, so this only drops what was kept.
void GenusCacheClear();

// 1 when N (n, odd) passes the genus filter of the entry, 0 otherwise; D = 0 and D = 1 (the
// classical entries) always pass. Keeps the characters of n in the calling thread's cache.
int GenusTest(const DEntry& e, const BigNat& n);

// Next admissible entry: 1 with e filled and rank set to its line (ranks count the lines of
// the file, every line of which is used); 0 when the list ends; -1 after a malformed line (reported
// with its line number).
int NextD(DList& dl, int& rank, const BigNat& n, DEntry& e);

// Solves 4N = A^2 + D*B^2 for D >= 2 (n the modulus of zn, a probable prime above D):
// 1 with A, B >= 0 and root a square root of -D mod N; 0 when N is not a norm for this D;
// -1 when ZnSqrt found no square root of -D (N is then not prime).
int SolveNorm(BigInt& A, BigInt& B, Residue& root, int D, Zn& zn);

// The candidate orders of D for N, in the order the descent tries them: classical N - 1, N + 1;
// D = 3 six, D = 4 four, any other D two (m = N + 1 - a, then m = N + 1 + a for each pair).
void CandidateOrders(std::vector<Candidate>& cands, int D, const BigInt& A, const BigInt& B,
                     const BigNat& n);

// The norm test of one admissible entry e: 1 with res filled (the classical entry always, root
// untouched), 0 when N is not a norm for e.D, -1 after an error (no square root of -D, or
// h = g and no solution), with its line.
int TestNorm(NormResult& res, Residue& root, const DEntry& e, Zn& zn, const BigNat& n);

// Walks the list from `rank` until N is a norm: 1 with res filled (classical entries included,
// for which root is untouched), 0 when the list is exhausted, -1 after an error (malformed line,
// no square root of -D, or h = g and no solution).
int FindNextNormD(NormResult& res, int& rank, Residue& root, DList& dl, Zn& zn, const BigNat& n);

}  // namespace orpa
