// The class-invariant records: the shipped files validated modulo primes, compared exactly
// with polynomials known from elsewhere, and the checker shown to reject faulty records.
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/mkdata/data_check.h"

namespace orpa::mkdata {
namespace {

using QPoly = std::vector<mpq_class>;  // coefficient of X^i at index i

// The match is on a substring, so a caller names only the telling part of a message, and one
// matching failure is enough whatever else the report holds.
bool Mentions(const CheckReport& r, const std::string& what) {
  for (const std::string& f : r.failures)
    if (f.find(what) != std::string::npos) return true;
  return false;
}

// Returns the first match, or null when D is not there. The pointer refers into the caller's
// vector and holds only while that vector is left alone.
const WeberRecord* FindRecord(const std::vector<WeberRecord>& records, long D) {
  for (const WeberRecord& r : records)
    if (r.head.D == D) return &r;
  return nullptr;
}

// Norm from the genus field to the rationals of the stored factor: the product of its G
// conjugates, computed exactly on the basis sqrt(Q_s).
QPoly RationalPolynomial(const WeberRecord& r) {
  const size_t G = static_cast<size_t>(r.GenusDegree());
  // Q is indexed by bit mask: bit i of the index stands for q[i], and Q[0] = 1. With q = 5, 13 the
  // table becomes 1, 5, 13, 65.
  std::vector<mpz_class> Q(G, 1);
  for (size_t i = 0; (size_t{1} << i) < G; ++i) {
    size_t t = size_t{1} << i;
    Q[t] = static_cast<long>(r.q[i]);
    for (size_t s = 1; s < t; ++s) {
      mpz_class g = gcd(Q[s], Q[t]);
      // Dividing by the squared gcd removes the common factor that would otherwise appear as a
      // square. As s < t and t is a power of two, s + t equals s ^ t, the index that the
      // multiplication below relies on.
      Q[s + t] = Q[s] * Q[t] / (g * g);
    }
  }
  // An element of the genus field is G rationals; a polynomial is a vector of elements.
  using Elt = std::vector<mpq_class>;
  auto mul = [&](const Elt& x, const Elt& y) {
    Elt z(G, 0);
    for (size_t s = 0; s < G; ++s)
      for (size_t t = 0; t < G; ++t) {
        if (x[s] == 0 || y[t] == 0) continue;
        // The quotient has to be a perfect square for the product to land on a single basis
        // element. With the table 1, 5, 13, 65, sqrt(5) * sqrt(65) has c2 = 5 * 65 / 13 = 25, so c
        // = 5 and the result is 5 sqrt(13).
        mpz_class c2 = Q[s] * Q[t] / Q[s ^ t], c = sqrt(c2);  // sqrt(Q_s Q_t) / sqrt(Q_{s^t})
        EXPECT_EQ(c * c, c2);
        z[s ^ t] += x[s] * y[t] * mpq_class(c);
      }
    return z;
  };
  // Degree of the stored factor. Multiplying its G conjugates brings the degree back to m * G, the
  // class number.
  const long m = r.head.ClassNumber() / static_cast<long>(G);
  std::vector<Elt> norm{Elt(G, 0)};
  norm[0][0] = 1;
  // Each sigma is one conjugation: a set bit i flips the sign of sqrt(q[i]). For numbers 81 27
  // over 2 with q = 5, the factors are X + (81 + 27 sqrt5)/2 and X + (81 - 27 sqrt5)/2, whose
  // product is X^2 + 81X + (6561 - 3645)/4 = X^2 + 81X + 729.
  for (size_t sigma = 0; sigma < G; ++sigma) {
    std::vector<Elt> f(m + 1, Elt(G, 0));
    // The leading 1 is not among the stored numbers, so it is set here.
    f[m][0] = 1;
    for (long i = 0; i < m; ++i)
      for (size_t s = 0; s < G; ++s) {
        // The numbers come in rows of G, one row per coefficient from X^(m-1) down to the
        // constant, all over one common denominator.
        mpq_class v(mpz_class(r.numbers[i * G + s]), mpz_class(r.denominator));
        // GMP expects rationals in lowest terms for arithmetic and comparison, and building one
        // from two integers does not reduce it: -8/4 has to become -2 first.
        v.canonicalize();
        // Basis element s changes sign when it contains an odd number of flipped roots. For sigma
        // = 3, sqrt(5) changes sign but sqrt(65), the product of two flipped roots, does not.
        f[m - 1 - i][s] = (__builtin_popcountl(s & sigma) % 2) ? mpq_class(-v) : v;
      }
    std::vector<Elt> prod(norm.size() + m, Elt(G, 0));
    for (size_t a = 0; a < norm.size(); ++a)
      for (size_t b = 0; b < f.size(); ++b) {
        Elt p = mul(norm[a], f[b]);
        for (size_t s = 0; s < G; ++s) prod[a + b][s] += p[s];
      }
    norm = prod;
  }
  QPoly out;
  for (const Elt& e : norm) {
    // The full product is fixed by every conjugation, so its irrational coordinates must cancel
    // exactly. A remainder here means that the basis arithmetic or the reading of the record is
    // wrong.
    for (size_t s = 1; s < G; ++s) EXPECT_EQ(e[s], 0) << "norm not rational, D=" << r.head.D;
    out.push_back(e[0]);
  }
  return out;
}

// Takes coefficients in written order and reverses them by inserting at the front: {1, 0, -1, -1}
// is X^3 - X - 1 with p[0] = -1. The detour through a string is there because mpz_class has no
// constructor from long long.
QPoly FromInts(std::initializer_list<long long> high_first) {
  QPoly p;
  for (long long c : high_first) p.insert(p.begin(), mpq_class(mpz_class(std::to_string(c))));
  return p;
}

// The path is relative, so the test has to run from the directory that holds Data. At most 20
// failures are printed, but the counts below still cover the whole report.
TEST(DataWeber, EveryRecordValidatesModuloPrimes) {
  CheckReport report = CheckDataDirectory("Data", ListRules{});
  for (size_t i = 0; i < report.failures.size() && i < 20; ++i) ADD_FAILURE() << report.failures[i];
  EXPECT_EQ(report.records, 3674);
  // Every code that derives a twist hint from the root had its hints checked.
  for (int code : {0, 3, 4, 5, 10}) EXPECT_GT(report.hints_per_code[code], 0) << code;
  // The counts add up to the 3674 records above. The maps are compared whole, so a record moving
  // from one code to another, or a code not listed here, fails the test even if the total stays
  // the same.
  std::map<int, long> expected_codes{{0, 7},   {1, 775}, {2, 66},   {3, 489},
                                     {4, 283}, {5, 291}, {10, 1763}};
  EXPECT_EQ(report.per_code, expected_codes);
}

TEST(DataWeber, RecordsMatchKnownClassPolynomials) {
  struct Known {
    long D;
    int code;
    QPoly poly;  // the polynomial over the rationals of the invariant
  };
  const Known known[] = {
      {23, 2, FromInts({1, 0, -1, -1})},
      {47, 2, FromInts({1, 0, -1, -2, -2, -1})},
      {71, 2, FromInts({1, -2, -1, 1, 1, 1, -1, -1})},
      {68, 5, FromInts({1, -1, -2, -1, 1})},
      {356, 5, FromInts({1, -5, -21, -50, -65, -81, -70, -81, -65, -50, -21, -5, 1})},
      {116, 4, FromInts({1, -18, 20, 16, -80, -288, -64})},
      {148, 4, FromInts({1, -24, -4})},
      {104, 3, FromInts({1, -2, -2, 0, 2, -2, -1})},
      {56, 3, FromInts({1, -2, 1, -2, 1})},
      {88, 3, FromInts({1, -2, -1})},
      {15, 10, FromInts({1, 81, 729})},
      {39, 10, FromInts({1, 729, 18225, 531441, 531441})},
      {87, 10, FromInts({1, 17496, 454896, 306641457, 331619184, 9298091736, 387420489})},
      {84, 10, FromInts({1, -14580, -2048490, -10628820, 531441})},
      {120, 10, FromInts({1, -96228, 28814454, -70150212, 531441})},
      {7, 0, FromInts({1, 3375})},  // class number one: the Hilbert polynomial X - j
      {163, 0, FromInts({1, 262537412640768000})},
  };
  // Parsed files are kept by name, so each is read at most once for all the known polynomials.
  // Adding entries to a std::map does not move existing ones, so the record pointers found below
  // stay valid.
  std::map<std::string, std::vector<WeberRecord>> files;
  for (const Known& k : known) {
    // Class number one stores X + j, whose root the reader negates.
    const bool one = k.code == 0;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("Data/Weber"))
      names.push_back(e.path().string());
    const WeberRecord* r = nullptr;
    for (const std::string& name : names) {
      if (!files.count(name)) {
        std::string error;
        ASSERT_TRUE(ReadWeberFile(name, files[name], error)) << error;
      }
      // Directory order is unspecified, so the search cannot assume which file comes first. It
      // stops at the first file holding D.
      if ((r = FindRecord(files[name], k.D))) break;
    }
    ASSERT_NE(r, nullptr) << k.D;
    EXPECT_EQ(r->invcode, k.code) << k.D;
    QPoly p = RationalPolynomial(*r);
    // For D = 7 the stored number is -3375, which reads as X - 3375. Negating the constant gives X
    // + 3375, the form in the table.
    if (one) p[0] = -p[0];
    EXPECT_EQ(p, k.poly) << "D=" << k.D;
  }
}

// Adds up file lengths, not disk blocks, over all subdirectories. New data files count against
// this limit.
TEST(DataFiles, WithinTheSizeBudget) {
  uintmax_t bytes = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator("Data"))
    if (e.is_regular_file()) bytes += e.file_size();
  EXPECT_LE(bytes, 15000000u);
}

// A file that cannot be opened gives an empty string rather than an error, so callers notice it
// only through what they do with the text.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The text of the shipped record of D in `file`.
std::string ShippedRecord(const std::string& file, const std::string& header) {
  const std::string text = Slurp("Data/Weber/" + file);
  size_t at = text.find(header + " ");
  // A hit counts only at the start of the file or of a line. The space added to the header keeps
  // it from matching a longer last field.
  while (at != std::string::npos && at != 0 && text[at - 1] != '\n')
    at = text.find(header + " ", at + 1);
  if (at == std::string::npos) return "";
  // The record ends at the first closing parenthesis followed by a newline. The one closing the
  // factor list is followed by a space, so it does not end the text early.
  return text.substr(at, text.find(")\n", at) + 2 - at);
}

TEST(DataDirectoryCheck, EveryListEntryHasExactlyOneRecordInItsFile) {
  // The first 11 lines of the list are complete for D <= 35.
  const ListRules rules{35, 200, 11};
  const std::string list = Slurp("Data/orpa.pkg.DfD");
  size_t end = 0;
  // Each pass moves `end` just past the next newline, so substr(0, end) later yields exactly the
  // first 11 lines with their line ends.
  for (int i = 0; i < 11; ++i) end = list.find('\n', end) + 1;
  const std::string h1 =
      ShippedRecord("h1g1.wwdx", "((7) 7 -1") + ShippedRecord("h1g1.wwdx", "((8) 8 -1") +
      ShippedRecord("h1g1.wwdx", "((11) 11 -1") + ShippedRecord("h1g1.wwdx", "((19) 19 -1");
  const std::string h2 =
      ShippedRecord("h2g2.wwdx", "((3 5) 15 2") + ShippedRecord("h2g2.wwdx", "((4 5) 20 2") +
      ShippedRecord("h2g2.wwdx", "((8 3) 24 2") + ShippedRecord("h2g2.wwdx", "((5 7) 35 2");
  // D = 52 lies above the bound of 35, so this record is taken unchanged from the shipped data and
  // its only fault in the layout below is being unlisted.
  const std::string extra = ShippedRecord("h2g2.wwdx", "((4 13) 52 2");
  ASSERT_FALSE(extra.empty());
  struct Layout {
    const char* what;
    std::string h1g1, h2g2;
    const char* message;  // empty: no failure
  };
  const std::string d8 = ShippedRecord("h1g1.wwdx", "((8) 8 -1");
  std::string h1_without_8 = h1;
  h1_without_8.erase(h1_without_8.find(d8), d8.size());
  const Layout layouts[] = {
      {"complete", h1, h2, ""},
      {"record missing", h1_without_8, h2, "D=8: no record"},
      {"record in the wrong file", h1_without_8, h2 + d8, "D=8: record in h2g2.wwdx"},
      {"record twice", h1 + d8, h2, "D=8: more than one record"},
      {"record of a D not listed", h1, h2 + extra, "D=52: record not in the list"},
  };
  int n = 0;
  for (const Layout& l : layouts) {
    namespace fs = std::filesystem;
    // The process id and the layout number keep directories apart between parallel test processes
    // and between layouts.
    const fs::path dir = fs::path(testing::TempDir()) /
                         ("data." + std::to_string(getpid()) + "." + std::to_string(n++));
    fs::create_directories(dir / "Weber");
    // These streams are temporaries, closed at the end of each statement, so the files are
    // complete before the check reads them.
    std::ofstream(dir / "orpa.pkg.DfD") << list.substr(0, end);
    std::ofstream(dir / "Weber" / "h1g1.wwdx") << l.h1g1;
    std::ofstream(dir / "Weber" / "h2g2.wwdx") << l.h2g2;
    CheckReport r = CheckDataDirectory(dir.string(), rules);
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty failure list.
    if (*l.message == 0)
      EXPECT_TRUE(r.Ok()) << l.what << ": " << r.failures.front();
    else
      EXPECT_TRUE(Mentions(r, l.message)) << l.what;
    fs::remove_all(dir);
  }
}

// Each test writes its own file: ctest runs the tests as parallel processes.
std::string WriteTemp(const std::string& text) {
  // The name is the same for repeated calls within one test, so each call overwrites the last
  // text. Callers read the file back before writing again.
  std::string path = testing::TempDir() + "/" +
                     testing::UnitTest::GetInstance()->current_test_info()->name() + "." +
                     std::to_string(getpid()) + ".wwdx";
  std::ofstream(path) << text;
  return path;
}

// When the text does not parse, the report comes back empty and has no failures. Callers must look
// at `error` before they trust the report.
CheckReport CheckText(const std::string& text, std::string& error) {
  CheckReport report;
  std::vector<WeberRecord> records;
  if (!ReadWeberFile(WriteTemp(text), records, error)) return report;
  for (const WeberRecord& r : records) CheckWeberRecord(r, report);
  return report;
}

TEST(RecordCheck, AcceptsKnownRecordsAndNamesEachFault) {
  // D = 260 (code 5, four genera), D = 15 (code 10, two genera: x^2 + 81x + 729 is
  // (x + (81 - 27 sqrt5)/2)(x + (81 + 27 sqrt5)/2)) and D = 7 (class number one).
  const std::string d15 = "((3 5) 15 2 10 1 5 2\n81 27)\n";
  const std::string good =
      "((4 5 13) 260 8 5 1 5 13 4\n-8 -2 -2 0\n-3 -3 -1 -1)\n" + d15 + "((7) 7 -1 0 0\n-3375)\n";
  std::string error;
  CheckReport ok = CheckText(good, error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(ok.records, 3);
  EXPECT_TRUE(ok.Ok()) << ok.failures.front();
  EXPECT_GT(ok.hints, 0);

  struct Fault {
    const char* what;
    std::string text;
    const char* message;
  };
  // Every text here must still parse, since the loop asserts that there is no reader error; the
  // fault is left for the record check to name. The last one holds the right polynomial, X^2 + 81X
  // + 729, and is refused only for its encoding.
  const Fault faults[] = {
      {"one coefficient changed", "((4 5 13) 260 8 5 1 5 13 4\n-8 -2 -2 2\n-3 -3 -1 -1)\n",
       "distinct roots"},
      {"code of another class of D", "((4 5 13) 260 8 4 1 5 13 4\n-8 -2 -2 0\n-3 -3 -1 -1)\n",
       "neither N+1-A nor N+1+A"},
      {"code the construction refuses", "((3 5) 15 2 1 1 5 2\n81 27)\n", "not accepted"},
      {"j of the wrong sign", "((7) 7 -1 0 0\n3375)\n", "neither N+1-A nor N+1+A"},
      {"class number one not marked", "((7) 7 1 0 0\n-3375)\n", "not accepted"},
      {"over the rationals although g > 1", "((3 5) 15 2 10 0\n81\n729)\n",
       "not in the genus-field encoding"},
  };
  for (const Fault& f : faults) {
    CheckReport r = CheckText(f.text, error);
    ASSERT_TRUE(error.empty()) << f.what << ": " << error;
    EXPECT_TRUE(Mentions(r, f.message)) << f.what;
  }
}

TEST(RecordCheck, ReaderRejectsMalformedRecords) {
  // Each text is the D = 15 record with a single edit, so a rejection can be traced to that edit.
  // Only the reader is exercised here; the modular checks are not reached.
  const char* bad[] = {
      "((3 5) 15 2 10 1 5 2\n81 27\n",         // not closed
      "((3 5) 15 2 10 1 5 2\n81 (27))\n",      // parenthesis inside
      "((3 5) 15 2 10 1 5 2\n81)\n",           // too few coefficients
      "((3 5) 15 2 10 1 5 3\n81 27)\n",        // denominator not a power of two
      "((3 5) 15 2 110 1 5 2\n81 27)\n",       // tower encoding
      "((3 5) 15 2 10 1 5 2\n81 2x7)\n",       // not a number
      "((3 5) 15 2 10 1 5 2\n81 27) extra\n",  // text after the record
  };
  for (const char* text : bad) {
    std::vector<WeberRecord> records;
    std::string error;
    EXPECT_FALSE(ReadWeberFile(WriteTemp(text), records, error)) << text;
  }
}

}  // namespace
}  // namespace orpa::mkdata
