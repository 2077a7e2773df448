// Reading class-invariant records: tokens, headers, the search for a discriminant, the
// conversions of the invariant codes, and the failures (missing file, missing record).
#include "core/curves/class_invariant.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core/classpoly/forms.h"
#include "core/curves/find_e.h"
#include "tests/curves/cm_oracle.h"
#include "tests/support/fatal.h"

namespace orpa::test {
namespace {

// A FILE* over a string.
struct TextFile {
  FILE* f;
  explicit TextFile(const std::string& text) : f(fmemopen(nullptr, text.size() + 1, "w+")) {
    fputs(text.c_str(), f);
    rewind(f);
  }
  ~TextFile() { fclose(f); }
};

// A data directory of its own with the given records in Data/Weber/<name>.
std::string WriteDataDir(const std::string& tag, const std::string& name, const std::string& text) {
  std::string root = testing::TempDir() + "orpa_cm_" + tag + "/";
  mkdir(root.c_str(), 0755);
  mkdir((root + "Data").c_str(), 0755);
  mkdir((root + "Data/Weber").c_str(), 0755);
  FILE* f = fopen((root + "Data/Weber/" + name).c_str(), "w");
  fputs(text.c_str(), f);
  fclose(f);
  return root;
}

TEST(ReadInvariantToken, FormsOfNumbers) {
  Zn zn = ZnCreate(NatFromUint(1000003));
  struct {
    const char* text;
    int status;
    long value;
  } cases[] = {
      {"123", 1, 123},
      {"-5", 1, 1000003 - 5},
      {"+7", 1, 7},
      {"42)", 1, 42},
      {"#c_3{-2}", 1, 1000001},
      {"#label{77}tail", 1, 77},
      {"  \n 9", 1, 9},
      {"#nobrace", 0, 0},
      {"12a", 0, 0},
      {"#x{1a}", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    TextFile t(c.text);
    Residue x = ZnNew(zn);
    EXPECT_EQ(ReadInvariantToken(x, t.f, zn), c.status) << c.text;
    if (c.status == 1) {
      EXPECT_EQ(Val(x), c.value) << c.text;
    }
  }
  // At most 9999 characters.
  TextFile ok(std::string(9999, '1')), too_long(std::string(10000, '1'));
  Residue x = ZnNew(zn);
  EXPECT_EQ(ReadInvariantToken(x, ok.f, zn), 1);
  EXPECT_EQ(ReadInvariantToken(x, too_long.f, zn), 0);
}

TEST(ReadInvariantRecordHeader, FieldsAndMalformedLines) {
  DEntry e;
  {
    TextFile t("((4 3 7) 84 4 10 0\n1 2)\n((163) 163 -1 0 0\n5)\n");
    ASSERT_EQ(ReadInvariantRecordHeader(t.f, e), 1);
    EXPECT_EQ(e.nfac, 3);
    EXPECT_EQ(e.g, 4);
    EXPECT_EQ(e.fac[0], 4);
    EXPECT_EQ(e.fac[2], 7);
    EXPECT_EQ(e.D, 84);
    EXPECT_EQ(e.h, 4);
    SkipInvariantRecord(t.f);
    ASSERT_EQ(ReadInvariantRecordHeader(t.f, e), 1);
    EXPECT_EQ(e.D, 163);
    EXPECT_EQ(e.h, -1);
    EXPECT_EQ(e.g, 1);
    SkipInvariantRecord(t.f);
    EXPECT_EQ(ReadInvariantRecordHeader(t.f, e), 0);  // end of file
  }
  for (const char* bad : {"(7) 7 1", "((3  5) 15 2", "((3 -5) 15 2", "((3 5 15 2"}) {
    TextFile t(bad);
    EXPECT_EQ(ReadInvariantRecordHeader(t.f, e), 0) << bad;
  }
  // The search skips records that run over several lines.
  TextFile t("((3 5) 15 2 10 0\n81\n729)\n((5 11) 55 4 2 1 5 2\n-2 0\n-1 -1)\n");
  ASSERT_EQ(FindInvariantRecord(t.f, 55, e), 1);
  EXPECT_EQ(e.nfac, 2);
  rewind(t.f);
  EXPECT_EQ(FindInvariantRecord(t.f, 56, e), 0);
}

TEST(PrintInvariantName, EveryCode) {
  const std::pair<int, const char*> names[] = {
      {0, "j"},
      {1, "gamma2"},
      {2, "f/sqrt(2)"},
      {3, "f1^2/sqrt(2)"},
      {4, "f^4"},
      {5, "f^2/sqrt(2)"},
      {6, "Yui/Zagier's"},
      {7, "unknown"},
      {8, "unknown"},
      {9, "unknown"},
      {10, "w3"},
      {11, "Stark's"},
      {12, "Stark's with f/sqrt(2)"},
      {13, "unknown"},
      {99, "unknown"},
  };
  for (const auto& [code, name] : names) {
    testing::internal::CaptureStdout();
    PrintInvariantName(code);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), name) << code;
  }
}

// j from a degree-one record X - r (over the genus field of D = 15, so that no class-number-one
// rule applies) for several codes.
TEST(FindJ, ConversionOfEachCode) {
  const long N = 1000039;  // 5 is a square modulo N
  Zn zn = ZnCreate(NatFromUint(N));
  auto j_of = [&](int code, long root, const char* tag) {
    // G = 2, q = 5, denominator 1: the coefficient of X^0 is -root.
    std::string rec =
        "((3 5) 15 2 " + std::to_string(code) + " 1 5 1\n" + std::to_string(-root) + " 0)\n";
    DataPathScope scope(WriteDataDir(tag, "h2g2.wwdx", rec));
    Residue j = ZnNew(zn), u = ZnNew(zn), root_d = ZnNew(zn);
    int got = -1;
    EXPECT_EQ(FindJ(j, u, got, 15, 2, 2, root_d, 0, zn), 1) << code;
    EXPECT_EQ(got, code);
    return std::make_pair(Val(j), Val(u));
  };
  auto x_to_j = [&](const BigInt& x) {
    BigInt t = x - 16;
    return Mod(t * t * t * Inverse(x, N), N);
  };
  // w3 at u = -3 gives j = 0.
  EXPECT_EQ(j_of(kInvW3, -3, "w3").first, 0);
  // j itself, and gamma2 cubed.
  EXPECT_EQ(j_of(kInvJ, 12345, "j").first, 12345);
  EXPECT_EQ(j_of(kInvGamma2, 11, "g2").first, 1331);
  // Codes 6 to 9 and 13 take x = u.
  for (int code : {6, 7, 8, 9, 13}) {
    auto [j, u] = j_of(code, 5, ("x" + std::to_string(code)).c_str());
    EXPECT_EQ(j, x_to_j(5)) << code;
    EXPECT_EQ(u, 5) << code;
  }
  // Codes 2 to 5 hand back x with j = (x - 16)^3 / x.
  auto pw = [&](long base, long e) {
    BigInt r;
    mpz_powm_ui(r.get_mpz_t(), BigInt(base).get_mpz_t(), e, BigInt(N).get_mpz_t());
    return r;
  };
  const BigInt xs[] = {Inverse(pw(7, 24), N), Mod(-pw(98, 6), N), pw(7, 6), pw(98, 6)};
  for (int code = 2; code <= 5; code++) {
    auto [j, u] = j_of(code, 7, ("w" + std::to_string(code)).c_str());
    EXPECT_EQ(u, xs[code - 2]) << code;
    EXPECT_EQ(j, x_to_j(xs[code - 2])) << code;
  }
}

TEST(GetInvariant, MissingRecordAndFile) {
  Zn zn = ZnCreate(NatFromUint(1000039));
  std::string root = WriteDataDir("missing", "h2g2.wwdx", "((3 5) 15 2 10 0\n81 729)\n");
  DataPathScope scope(root);
  Residue u = ZnNew(zn), q = ZnNew(zn);
  int code = -1;
  std::string path = InvariantFilePath(2, 2, "wwdx");
  testing::internal::CaptureStdout();
  EXPECT_EQ(GetInvariant(u, 999, 4, code, path, zn), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "%!% Error, data for 999 not in " + path + "\n");
  // No .cwdx file: the cyclic reader gives up silently, and with it FindInvariantRoot falls
  // back to the .wwdx record.
  testing::internal::CaptureStdout();
  EXPECT_EQ(GetInvariantCyclic(u, 15, q, code, InvariantFilePath(2, 2, "cwdx"), zn), 0);
  EXPECT_EQ(FindInvariantRoot(u, code, 15, 2, 2, q, 1, zn), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(code, kInvW3);
  BigInt x = Val(u);
  EXPECT_EQ(Mod(x * x + 81 * x + 729, 1000039), 0);
  const std::string missing = InvariantFilePath(4, 2, "wwdx");
  test::ExpectFatal([&] { GetInvariant(u, 15, 4, code, missing, zn); }, 0, stdout,
                    "%!% Sorry, file " + missing + " does not exist\n");
}

TEST(GetInvariant, VerboseLines) {
  Zn zn = ZnCreate(NatFromUint(1000003));
  DataPathScope scope(WriteDataDir("verbose", "h2g2.wwdx", "((3 5) 15 2 10 0\n81 729)\n"));
  int saved = settings.orpaverbose;
  settings.orpaverbose = 1;
  Residue u = ZnNew(zn);
  int code = -1;
  testing::internal::CaptureStdout();
  GetInvariant(u, 15, 2, code, InvariantFilePath(2, 2, "wwdx"), zn);
  std::string out = testing::internal::GetCapturedStdout();
  settings.orpaverbose = saved;
  EXPECT_EQ(out.rfind("% D=15 h=2 g=2 invcode=10 (w3) g0=0\n", 0), 0u) << out;
  EXPECT_NE(out.find("%T% one root in GetInvariant: "), std::string::npos) << out;
}

// A D without special construction and without a shipped record gets a computed record (one
// that cannot be computed either ends the program: GetInvariant.MissingRecordAndFile).
TEST(FindE, MissingRecordsAreComputed) {
  DataPathScope scope(WriteDataDir("none", "h2g2.wwdx", "((3 5) 15 2 10 0\n81 729)\n"));
  // 4*29 = 6^2 + 20*2^2; D = 20 with B = 2 has no special construction.
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(20);
  for (int D : {20, 5460, 1234567}) {
    const int bits = 2 * static_cast<int>(mpz_sizeinbase(BigInt(D).get_mpz_t(), 2)) + 64;
    NormPrime p = RandomNormPrime(D, bits, rng);
    const int h = static_cast<int>(classpoly::ReducedForms(D).size());
    const int g = 1 << (classpoly::ListFactors(D).size() - 1);
    BuiltCurve e = BuildCurve(D, h, g, p);
    ASSERT_EQ(e.status, 1) << D;
    const int order = WhichOrder(e.a, e.b, p.N, p.N + 1 - p.A, rng);
    EXPECT_NE(order, 0) << D;
    if (e.hint != 0) {
      EXPECT_EQ(order, e.hint) << D;
    }
  }
}

}  // namespace
}  // namespace orpa::test
