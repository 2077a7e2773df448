// Every record of the shipped class-invariant files, on one prime N for which its D is usable:
// the curve built from the record has N + 1 - A points or, without a twist hint, N + 1 + A.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/curves/class_invariant.h"
#include "core/curves/find_e.h"
#include "core/data/dlist_entry.h"
#include "tests/curves/cm_oracle.h"

namespace orpa::test {
namespace {

struct Record {
  int D, h, g;
  bool cyclic;
};

std::vector<Record> ShippedRecords(const std::string& dir) {
  std::vector<Record> out;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    int h, g;
    char ext[8] = "";
    if (sscanf(name.c_str(), "h%dg%d.%4s", &h, &g, ext) != 3) continue;
    std::string e = ext;
    if (e != "wwdx" && e != "cwdx") continue;
    FILE* f = fopen(entry.path().c_str(), "r");
    DEntry hd;
    while (ReadInvariantRecordHeader(f, hd)) {
      EXPECT_EQ(std::abs(hd.h), h) << name << " D=" << hd.D;
      EXPECT_EQ(hd.g, g) << name << " D=" << hd.D;
      out.push_back({hd.D, hd.h, g, e == "cwdx"});
      SkipInvariantRecord(f);
    }
    fclose(f);
  }
  return out;
}

// The curve FindE builds for (D, h, g) modulo p.N has N + 1 - A points or, when it gives no
// twist hint, N + 1 + A. Returns 1 when a hint was checked.
int ExpectRightCurve(int D, int h, int g, const NormPrime& p, gmp_randclass& rng) {
  BuiltCurve e = BuildCurve(D, h, g, p);
  EXPECT_EQ(e.status, 1) << "D=" << D;
  int order = WhichOrder(e.a, e.b, p.N, p.N + 1 - p.A, rng);
  EXPECT_NE(order, 0) << "D=" << D << " N=" << p.N << " A=" << p.A << " B=" << p.B;
  if (e.hint == 0) return 0;
  EXPECT_EQ(order, e.hint) << "D=" << D << " N=" << p.N << " A=" << p.A;
  return 1;
}

TEST(DataWeberRecords, EveryRecordGivesTheRightCurve) {
  const std::string dir = std::string(ORPA_SOURCE_DIR) + "/Data/Weber";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  DataPathScope scope(std::string(ORPA_SOURCE_DIR) + "/");
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(3600);
  std::vector<Record> records = ShippedRecords(dir);
  EXPECT_GT(records.size(), 1000u);
  int hinted = 0;
  for (const Record& r : records) {
    if (r.D == 3 || r.D == 4) continue;  // built from A and B, never from the record
    int bits = 2 * static_cast<int>(mpz_sizeinbase(BigInt(r.D).get_mpz_t(), 2)) + 64;
    NormFilter keep = nullptr;
    if (r.cyclic) keep = [&r](const NormPrime& p) { return (p.N - 1) % std::abs(r.h) == 0; };
    NormPrime p = RandomNormPrime(r.D, bits, rng, keep);
    if (rng.get_z_bits(1) == 1) p.A = -p.A;
    if (r.cyclic) {
      Zn zn = ZnCreate(NatFromInt(p.N));
      Residue root = Res(Mod(p.A * Inverse(p.B, p.N), p.N), zn), u = ZnNew(zn);
      int code = -1;
      EXPECT_EQ(GetInvariantCyclic(u, r.D, root, code, InvariantFilePath(r.h, r.g, "cwdx"), zn), 1)
          << "D=" << r.D;
    }
    testing::internal::CaptureStderr();
    hinted += ExpectRightCurve(r.D, r.h, r.g, p, rng);
    testing::internal::GetCapturedStderr();
  }
  EXPECT_GT(hinted, 0);
}

// The records the prover computes for the list entries without a shipped record: a sample
// spread over the whole extension of the list, each on one prime N for which its D is
// usable, must give a curve with N + 1 - A points (or the twist's, without a hint).
TEST(DataComputedRecords, SampledExtensionEntriesGiveTheRightCurve) {
  const std::string list = std::string(ORPA_SOURCE_DIR) + "/Data/orpa.pkg.DfD";
  FILE* f = fopen(list.c_str(), "r");
  ASSERT_NE(f, nullptr) << list;
  std::vector<DEntry> entries;
  for (DEntry e; ReadDEntryHeader(f, e) == kDEntryOk && SkipRestOfLine(f);) entries.push_back(e);
  fclose(f);
  ASSERT_GT(entries.size(), 100000u);
  // A data path without records: every curve below comes from a computed record.
  DataPathScope scope(std::string(ORPA_SOURCE_DIR) + "/tests/curves/fixtures/none/");
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(3678);
  int checked = 0, hinted = 0;
  for (size_t i = 3677; i < entries.size(); i += 2437) {
    const DEntry& r = entries[i];
    int bits = 2 * static_cast<int>(mpz_sizeinbase(BigInt(r.D).get_mpz_t(), 2)) + 64;
    NormPrime p = RandomNormPrime(r.D, bits, rng);
    if (rng.get_z_bits(1) == 1) p.A = -p.A;
    hinted += ExpectRightCurve(r.D, r.h, r.g, p, rng);
    ++checked;
  }
  EXPECT_GT(checked, 55);
  EXPECT_GT(hinted, 0);
}

}  // namespace
}  // namespace orpa::test
