#include "core/prove/dlist.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "core/common/diagnostics.h"
#include "core/common/output.h"
#include "core/common/settings.h"
#include "core/modular/zn_prime.h"

namespace orpa {

namespace {

// Genus characters (d/N) of the factors below 500 for the number being searched; 0 = unknown.
constexpr int kGenusCacheSize = 500;
thread_local int8_t genus_cache[kGenusCacheSize];
thread_local BigNat genus_n;  // the N of the cache

// The character a factor v of the list stands for: d = -v for v = 3 mod 4, else v.
long GenusCharacter(int v) {
  return v % 4 == 3 ? -static_cast<long>(v) : v;
}

int CachedJacobi(int v, const BigNat& n) {
  if (v < 0 || v >= kGenusCacheSize) return JacobiSmall(GenusCharacter(v), n);
  if (genus_cache[v] == 0) genus_cache[v] = static_cast<int8_t>(JacobiSmall(GenusCharacter(v), n));
  return genus_cache[v];
}

// Prime-order mode looks for curves of prime order, which these D cannot give.
bool KestinDiscards(int D, const BigNat& n) {
  int r8 = D % 8;
  if (r8 == 0 || r8 == 4 || r8 == 7) {
    if (settings.orpaverbose > 1) OutPrintf("%% Discarding D=%d=%d mod 8\n", D, r8);
    return true;
  }
  if (D % 3 == 2 && mpn_mod_1(n.data(), n.len(), 3) == 2) {
    if (settings.orpaverbose > 1) OutPrintf("%% Discarding D=%d=2 mod 3\n", D);
    return true;
  }
  return false;
}

// One round of Lehmer's method on a > b > 0: the Euclidean steps that the leading 62 bits of a
// and b decide (Knuth's condition on both ends of the quotient), applied at once as a matrix.
// Returns false when the leading bits decide no step. Each round takes b down by at most about
// 64 bits.
bool LehmerRound(BigInt& a, BigInt& b, BigInt& t) {
  const size_t na = mpz_sizeinbase(a.get_mpz_t(), 2);
  const size_t shift = na > 62 ? na - 62 : 0;
  mpz_tdiv_q_2exp(t.get_mpz_t(), a.get_mpz_t(), shift);
  int64_t ah = static_cast<int64_t>(mpz_get_ui(t.get_mpz_t()));
  mpz_tdiv_q_2exp(t.get_mpz_t(), b.get_mpz_t(), shift);
  int64_t bh = static_cast<int64_t>(mpz_get_ui(t.get_mpz_t()));
  int64_t A = 1, B = 0, C = 0, D = 1;
  while (bh + C > 0 && bh + D > 0 && ah + A >= 0 && ah + B >= 0) {
    const int64_t q = (ah + A) / (bh + C);
    if (q != (ah + B) / (bh + D)) break;
    int64_t u = A - q * C;
    A = C;
    C = u;
    u = B - q * D;
    B = D;
    D = u;
    u = ah - q * bh;
    ah = bh;
    bh = u;
  }
  if (B == 0) return false;
  // (a, b) := (A a + B b, C a + D b): the remainders after those steps, both non-negative.
  BigInt na2 = a * static_cast<long>(A) + b * static_cast<long>(B);
  BigInt nb = a * static_cast<long>(C) + b * static_cast<long>(D);
  a = std::move(na2);
  b = std::move(nb);
  return true;
}

// Cornacchia's reduction: Euclid on (a, b) until b <= bound; then x = b and target - x^2 must
// be d times a square y^2. Far above the bound the steps go by Lehmer rounds, which cannot
// pass it; the last ones one at a time.
int CornacchiaReduce(BigInt& x, BigInt& y, BigInt a, BigInt b, const BigInt& bound,
                     const BigInt& target, int d) {
  const size_t nbound = mpz_sizeinbase(bound.get_mpz_t(), 2);
  BigInt t;
  while (b > bound) {
    if (a > b && mpz_sizeinbase(b.get_mpz_t(), 2) > nbound + 70 &&
        mpz_sizeinbase(a.get_mpz_t(), 2) < mpz_sizeinbase(b.get_mpz_t(), 2) + 30 &&
        LehmerRound(a, b, t))
      continue;
    BigInt r = a % b;
    a = b;
    b = r;
  }
  BigInt r = target - b * b;
  if (r < 0 || !mpz_divisible_ui_p(r.get_mpz_t(), d)) return 0;
  r /= d;
  if (!mpz_perfect_square_p(r.get_mpz_t())) return 0;
  x = b;
  y = sqrt(r);
  return 1;
}

// Below this many digits of N a root costs little and is taken directly.
constexpr int kRootCacheMinDigits = 4;

// Square roots mod N of the signed prime discriminants (and of -1, 2, -2) met so far, for the
// one N they were computed for. The entries that pass the genus filter are products of few
// such characters, so one power per character replaces one power per discriminant.
// Each thread that searches has its own; the workers of a parallel search share the cache of
// the search's owner through `shared_roots`.
thread_local RootCache root_cache;
thread_local long roots_computed = 0;
thread_local SharedRoots* shared_roots = nullptr;

bool DirectSqrtMinus(Residue& root, int d, Zn& zn) {
  Residue q = ZnNew(zn);
  ZnSetInt(q, static_cast<Digit>(d), zn);
  return ZnSqrt(root, q, -1, zn.mtyok ? 1 : 0, zn) == 1;
}

// The cached root of the character c (c != 0, |c| small); false when there is none.
bool CharacterRoot(const Residue*& r, long c, Zn& zn) {
  if (shared_roots) return shared_roots->Find(r, c, zn);
  auto it = root_cache.roots.find(c);
  if (it == root_cache.roots.end()) {
    Residue q = ZnNew(zn), s = ZnNew(zn);
    ZnSetInt(q, static_cast<Digit>(c < 0 ? -c : c), zn);
    if (ZnSqrt(s, q, c < 0 ? -1 : 1, zn.mtyok ? 1 : 0, zn) != 1) return false;
    ++roots_computed;
    it = root_cache.roots.emplace(c, std::move(s)).first;
  }
  r = &it->second;
  return true;
}

// -d = u * plain^2 * (product of the characters p* = +-p of the odd primes p to an odd power):
// plain, and the characters followed by u when u != 1.
void CharactersOf(long d, long& plain, std::vector<long>& chars) {
  long rest = d, u = -1;
  plain = 1;
  chars.clear();
  for (long p = 2; rest > 1; p = p == 2 ? 3 : p + 2) {
    if (p * p > rest) p = rest;
    int e = 0;
    for (; rest % p == 0; rest /= p) ++e;
    for (int i = 0; i < e / 2; ++i) plain *= p;
    if (e % 2 == 0) continue;
    if (p == 2) {
      u *= 2;
    } else {
      long c = p % 4 == 3 ? -p : p;
      chars.push_back(c);
      if (c < 0) u = -u;
    }
  }
  if (u != 1) chars.push_back(u);
}

// Makes root_cache the cache of the modulus of zn.
void UseRootCacheOf(const Zn& zn) {
  if (NatCmp(root_cache.n, ZnModulus(zn)) != 0) {
    root_cache.n = ZnModulus(zn);
    root_cache.roots.clear();
  }
}

// root := a square root of -d (d > 0) as the product of the roots of its characters, checked
// by squaring; false when some character has no root or the product is no root of -d (N is
// then composite, and the direct computation decides what to report).
bool FactoredSqrtMinus(Residue& root, long d, Zn& zn) {
  ZnMtyScope plain_mode(zn, 0);
  long plain = 1;
  std::vector<long> chars;
  CharactersOf(d, plain, chars);
  bool ok = true;
  ZnSetInt(root, static_cast<Digit>(plain), zn);
  for (long c : chars) {
    const Residue* r = nullptr;
    if (!(ok = CharacterRoot(r, c, zn))) break;
    ZnMult(root, root, *r, zn);
  }
  if (ok) {
    Residue sq = ZnNew(zn), target = ZnNew(zn);
    ZnSquare(sq, root, zn);
    ZnSetInt(target, static_cast<Digit>(d), zn);
    ZnNeg(target, zn);
    ok = ZnEqual(sq, target);
  }
  return ok;
}

// s := a square root of -d mod N into root; false when ZnSqrt finds none.
bool SqrtMinus(Residue& root, int d, Zn& zn) {
  if (zn.nl < kRootCacheMinDigits) return DirectSqrtMinus(root, d, zn);
  if (!shared_roots) UseRootCacheOf(zn);
  return FactoredSqrtMinus(root, d, zn) || DirectSqrtMinus(root, d, zn);
}

// x^2 + d*y^2 = N.
int SolveNormN(BigInt& x, BigInt& y, Residue& root, int d, Zn& zn, const BigInt& N) {
  if (!SqrtMinus(root, d, zn)) return -1;
  BigInt s = ZnToBigInt(root);
  if (s <= N / 2) s = N - s;
  return CornacchiaReduce(x, y, N, s, sqrt(N), N, d);
}

// x^2 + d*y^2 = 4N, d odd: the root is taken odd, like x.
int SolveNorm4N(BigInt& x, BigInt& y, Residue& root, int d, Zn& zn, const BigInt& N) {
  if (!SqrtMinus(root, d, zn)) return -1;
  BigInt s = ZnToBigInt(root);
  if (mpz_even_p(s.get_mpz_t())) s = N - s;
  BigInt N4 = 4 * N;
  return CornacchiaReduce(x, y, 2 * N, s, sqrt(N4), N4, d);
}

void PushPair(std::vector<Candidate>& cands, const BigInt& a, const BigInt& b, const BigInt& N1) {
  for (int sign : {1, -1}) {
    Candidate c;
    c.hasAB = true;
    c.A = sign * a;
    c.B = sign * b;
    c.m = NatFromInt(N1 - c.A);
    cands.push_back(std::move(c));
  }
}

}  // namespace

long CharacterRootsComputed() {
  return roots_computed;
}

SharedRoots::SharedRoots(const Zn& zn) {
  UseRootCacheOf(zn);
  roots_ = &root_cache.roots;
}

SharedRoots::~SharedRoots() {
  roots_computed += computed_;
}

bool SharedRoots::Find(const Residue*& r, long c, Zn& zn) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    auto it = roots_->find(c);
    if (it != roots_->end()) {
      r = &it->second;
      return true;
    }
    // Another worker is computing this root: its result will do.
    if (busy_.count(c) == 0) break;
    done_.wait(lock);
  }
  busy_.insert(c);
  lock.unlock();
  Residue q = ZnNew(zn), s = ZnNew(zn);
  ZnSetInt(q, static_cast<Digit>(c < 0 ? -c : c), zn);
  const bool ok = ZnSqrt(s, q, c < 0 ? -1 : 1, zn.mtyok ? 1 : 0, zn) == 1;
  lock.lock();
  busy_.erase(c);
  if (ok) {
    r = &roots_->emplace(c, std::move(s)).first->second;
    ++computed_;
  }
  done_.notify_all();
  return ok;
}

SharedRootsScope::SharedRootsScope(SharedRoots* shared) : saved_(shared_roots) {
  shared_roots = shared;
}

SharedRootsScope::~SharedRootsScope() {
  shared_roots = saved_;
}

namespace {

// Every line is read on its own, from its first character, as a search that skips to it and
// then reads it would.
std::shared_ptr<const ParsedDList> ParseDList(const std::string& text) {
  auto list = std::make_shared<ParsedDList>();
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  list->entries.reserve(lines);
  list->ok.reserve(lines);
  const char* const end = text.data() + text.size();
  for (const char* line = text.data(); line < end;) {
    const char* nl = static_cast<const char*>(memchr(line, '\n', end - line));
    const char* next = nl ? nl + 1 : end;
    DEntry e;
    const char* p = line;
    const DEntryStatus r = ReadDEntryHeader(p, end, e);
    list->entries.push_back(r == kDEntryOk ? e : DEntry{});
    list->ok.push_back(r == kDEntryOk ? 1 : 0);
    line = next;
  }
  return list;
}

// What tells one state of a file from another without reading it: its identity, size and
// times, with its first and last bytes.
struct FileKey {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long mtime = 0, mtimeNs = 0, ctime = 0, ctimeNs = 0;
  std::string head, tail;
  bool operator==(const FileKey& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime == o.mtime &&
           mtimeNs == o.mtimeNs && ctime == o.ctime && ctimeNs == o.ctimeNs && head == o.head &&
           tail == o.tail;
  }
};

constexpr size_t kKeyBytes = 4096;

FileKey KeyOf(FILE* f) {
  FileKey k;
  struct stat st;
  if (fstat(fileno(f), &st) != 0) return k;
  k.dev = st.st_dev;
  k.ino = st.st_ino;
  k.size = st.st_size;
  k.mtime = st.st_mtim.tv_sec;
  k.mtimeNs = st.st_mtim.tv_nsec;
  k.ctime = st.st_ctim.tv_sec;
  k.ctimeNs = st.st_ctim.tv_nsec;
  // The bytes that pread gives at offset `at` (none on an error).
  auto bytes = [&](off_t at) {
    char buf[kKeyBytes];
    const ssize_t got = pread(fileno(f), buf, sizeof buf, at);
    return std::string(buf, got > 0 ? static_cast<size_t>(got) : 0);
  };
  k.head = bytes(0);
  k.tail = bytes(st.st_size > static_cast<off_t>(kKeyBytes) ? st.st_size - kKeyBytes : 0);
  return k;
}

// The parsed list of the file's current content (shared; parsed again when the file changed).
std::shared_ptr<const ParsedDList> ParsedListOf(const std::string& path, FILE* f) {
  struct Cached {
    FileKey key;
    std::shared_ptr<const ParsedDList> list;
  };
  static std::mutex mutex;
  static std::map<std::string, Cached> cache;
  const FileKey key = KeyOf(f);
  // Parsed under the lock: the threads that need the list at once (numbers proved side by
  // side) wait for one parse instead of each making its own.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(path);
  if (it != cache.end() && it->second.key == key && key.ino != 0) return it->second.list;
  std::string text;
  char buf[1 << 16];
  for (size_t got; (got = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, got);
  std::shared_ptr<const ParsedDList> list = ParseDList(text);
  cache[path] = Cached{key, list};
  return list;
}

}  // namespace

void DListOpen(DList& dl, const std::string& path, int rank) {
  dl.path = path;
  FILE* f = fopen(path.c_str(), "r");
  if (!f) Fatal(1, stdout, "%%!%% Cannot open the discriminant list %s\n", path.c_str());
  dl.list = ParsedListOf(path, f);
  fclose(f);
  dl.next = rank > 0 ? static_cast<size_t>(rank) : 0;
}

void GenusCacheClear() {
  for (auto& v : genus_cache) v = 0;
}

int GenusTest(const DEntry& e, const BigNat& n) {
  if (e.D == 0 || e.D == 1) return 1;
  if (NatCmp(genus_n, n) != 0) {
    GenusCacheClear();
    genus_n = n;
  }
  if (n.len() == 1 && n.d[0] <= static_cast<Digit>(e.D)) return 0;
  if (JacobiSmall(-static_cast<long>(e.D), n) != 1) return 0;
  // The first character is the product of the others and (-D/N).
  for (int i = 1; i < e.nfac; ++i)
    if (CachedJacobi(e.fac[i], n) != 1) return 0;
  return 1;
}

namespace {

// The largest odd prime factor of the entry's discriminant (1 when there is none).
int LargestOddFactor(const DEntry& e) {
  int largest = 1;
  for (int i = 0; i < e.nfac; ++i) {
    const int v = std::abs(e.fac[i]);
    if (v != 4 && v != 8) largest = std::max(largest, v);
  }
  return largest;
}

}  // namespace

int NextD(DList& dl, int& rank, const BigNat& n, DEntry& e) {
  for (;;) {
    if (rank < 0) rank = 0;
    ++rank;
    const ParsedDList& list = *dl.list;
    if (dl.next >= list.entries.size()) return 0;
    if (!list.ok[dl.next++]) {
      OutPrintf("%%!%% Malformed entry at line %d of %s\n", rank, dl.path.c_str());
      return -1;
    }
    e = list.entries[dl.next - 1];
    if (dl.maxDegree > 0 && e.D > 4 && std::abs(e.h) / e.g > dl.maxDegree) continue;
    if (dl.maxPrime > 0 && e.D > 4 && LargestOddFactor(e) > dl.maxPrime) continue;
    if (dl.minPrime > 0 && (e.D <= 4 || LargestOddFactor(e) <= dl.minPrime)) continue;
    if (settings.kestin && KestinDiscards(e.D, n)) continue;
    if (GenusTest(e, n)) return 1;
  }
}

int SolveNorm(BigInt& A, BigInt& B, Residue& root, int D, Zn& zn) {
  BigInt N = IntFromNat(ZnModulus(zn));
  BigInt x, y;
  int r;
  if (D % 4 == 0) {
    r = SolveNormN(x, y, root, D / 4, zn, N);
    if (r == 1) {
      A = 2 * x;
      B = y;
    }
    // A square root of -D from one of -D/4.
    if (r != -1) ZnDouble(root, 1, zn);
  } else if (D % 8 == 3) {
    r = SolveNorm4N(x, y, root, D, zn, N);
    if (r == 1) {
      A = x;
      B = y;
    }
  } else {
    r = SolveNormN(x, y, root, D, zn, N);
    if (r == 1) {
      A = 2 * x;
      B = 2 * y;
    }
  }
  return r;
}

void CandidateOrders(std::vector<Candidate>& cands, int D, const BigInt& A, const BigInt& B,
                     const BigNat& n) {
  cands.clear();
  BigInt N1 = IntFromNat(n) + 1;
  if (D <= 1) {
    for (const BigInt& m : {BigInt(N1 - 2), N1}) {
      Candidate c;
      c.m = NatFromInt(m);
      cands.push_back(std::move(c));
    }
    return;
  }
  if (D == 4) {
    PushPair(cands, 2 * B, A / 2, N1);
    PushPair(cands, A, B, N1);
    return;
  }
  PushPair(cands, A, B, N1);
  if (D == 3) {
    BigInt s2 = A > B ? -1 : 1;
    PushPair(cands, (A + 3 * B) / 2, s2 * abs(A - B) / 2, N1);
    BigInt s1 = 3 * B > A ? 1 : -1;
    PushPair(cands, abs(A - 3 * B) / 2, s1 * (A + B) / 2, N1);
  }
}

int TestNorm(NormResult& res, Residue& root, const DEntry& e, Zn& zn, const BigNat& n) {
  res.D = e.D;
  res.h = e.h;
  res.g = e.g;
  if (e.D <= 1) {
    res.A = res.B = 0;
    CandidateOrders(res.cands, e.D, res.A, res.B, n);
    return 1;
  }
  if (settings.orpaverbose > 0)
    OutPrintf("%% Testing if N is a norm in Q(sqrt(-%d)) where (h, g)=(%d, %d)\n", e.D, e.h, e.g);
  const int r = SolveNorm(res.A, res.B, root, e.D, zn);
  if (r == 1) {
    CandidateOrders(res.cands, e.D, res.A, res.B, n);
    return 1;
  }
  if (r < 0) {
    OutPrintf("%%!%% Pb in ZnSqrt: ppe number?\n");
    return -1;
  }
  res.A = res.B = 0;
  if (std::abs(e.h) == e.g) {
    OutPrintf("%%!%% Error: h=g, but N is not a norm\n");
    return -1;
  }
  return 0;
}

int FindNextNormD(NormResult& res, int& rank, Residue& root, DList& dl, Zn& zn, const BigNat& n) {
  DEntry e;
  for (;;) {
    int r = NextD(dl, rank, n, e);
    if (r < 0) return -1;
    if (r == 0) {
      if (settings.orpaverbose >= 0) OutPrintf("%%!%% No next D\n");
      return 0;
    }
    r = TestNorm(res, root, e, zn, n);
    if (r != 0) return r;
  }
}

}  // namespace orpa
