// Prove, then check, in the Primo format: primes of 10 to 700 digits proved with -F primo in
// delay and nodelay mode, every certificate accepted by orpacheck; a certificate with one digit
// changed refused; the files that -A and -C name.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_program.h"
#include "tests/e2e/prime_list.h"

namespace orpa::test {
namespace {

// 700 digits: the least prime above floor(pi * 10^699).
const char* const kP700 =
    "3141592653589793238462643383279502884197169399375105820974944592307816406286208998628034825342"
    "1170679821480865132823066470938446095505822317253594081284811174502841027019385211055596446229"
    "4895493038196442881097566593344612847564823378678316527120190914564856692346034861045432664821"
    "3393607260249141273724587006606315588174881520920962829254091715364367892590360011330530548820"
    "4665213841469519415116094330572703657595919530921861173819326117931051185480744623799627495673"
    "5188575272489122793818301194912983367336244065664308602139494639522473719070217986094370277053"
    "9217176293176752384674818467669405132000568127145263560827785771342757789609173637178721468440"
    "901224953430146549585371050792279689259213";

// orpacheck calls the file a valid certificate of n.
void ExpectAccepted(const std::string& file, const std::string& n) {
  static const std::regex kTest(" *[0-9]+: +(EC-AB|N-1|N\\+1|small) ([yn]) +[0-9.]+s");
  ExpectCheckerAccepts(file, n, kTest);
}

void ProveAndCheck(const std::vector<std::string>& primes) {
  TempDir dir;
  const std::string file = dir.path() + "/cert.out";
  for (const char* mode : {"fas", "fps"}) {
    for (const std::string& n : primes) {
      SCOPED_TRACE(n.substr(0, 20) + " mode " + mode);
      std::filesystem::remove(file);
      const RunResult proof =
          RunOrpa({Data(), "-f", "-", "-F", "primo", "-C", file, "-Q", "-m", mode}, n);
      ASSERT_EQ(proof.out, "1\n");
      ExpectAccepted(file, n);
    }
  }
}

TEST(PrimoProveThenCheck, EveryPrimeOfTheListChecks) {
  std::vector<std::string> primes = Primes();
  ASSERT_GE(primes.size(), 20u);
  primes.push_back(kP300);
  ProveAndCheck(primes);
}

TEST(PrimoProveThenCheck, SevenHundredDigits) {
  ProveAndCheck({kP700});
}

TEST(PrimoProveThenCheck, OneChangedDigitIsRefused) {
  TempDir dir;
  const std::string file = dir.path() + "/cert.out";
  const std::string n = Primes()[6];  // 70 digits: every kind of key appears
  ASSERT_EQ(RunOrpa({Data(), "-f", "-", "-F", "primo", "-C", file, "-Q"}, n).status, 0);
  const std::string text = ReadFile(file);
  ExpectAccepted(file, n);
  int changed = 0;
  // The values that fix the chain. Others may still give a proof when changed: a witness (T, the
  // B of N-1, Q), or the A of a curve with B = 0, which can become a twist of the same order.
  for (const char* key : {"\nN=", "\nS=", "\nW="}) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
      size_t digit = text.find('$', at) + 1, end = text.find('\n', at + 1);
      if (digit == 0 || digit >= end) continue;
      digit += (end - digit) / 2;
      std::string forged = text;
      forged[digit] = forged[digit] == '1' ? '2' : '1';
      SCOPED_TRACE(forged.substr(at + 1, end - at - 1));
      const RunResult check = RunOrpacheck({"-f", dir.Write("forged.out", forged)});
      EXPECT_EQ(check.status, 1) << check.out;
      EXPECT_NE(check.out.find(" is NOT valid: "), std::string::npos) << check.out;
      ++changed;
    }
  }
  EXPECT_GE(changed, 12);
}

TEST(PrimoProveThenCheck, EachNumberGetsAFileOfItsOwn) {
  const std::vector<std::string> primes = Primes();
  TempDir dir;
  const std::string base = dir.path() + "/p";
  // -A: the first free name of p, p.2, p.3, ...; existing files are never touched.
  const std::string input = "%first " + primes[3] + "\n%second " + primes[5] + " 97\n";
  ASSERT_EQ(RunOrpa({Data(), "-f", "-", "-F", "primo", "-A", base, "-Q"}, input).status, 0);
  const std::string second = ReadFile(base + ".2");
  ExpectAccepted(base, primes[3]);
  ExpectAccepted(base + ".2", primes[5]);
  ExpectAccepted(base + ".3", "97");
  EXPECT_NE(ReadFile(base).find("\n[Comments]\nCertified by orpa version "), std::string::npos);
  EXPECT_NE(ReadFile(base).find("\n%first\n"), std::string::npos);
  EXPECT_NE(second.find("\n%second\n"), std::string::npos);
  EXPECT_NE(ReadFile(base + ".3").find("TestCount=0\n"), std::string::npos);
  const RunResult again = RunOrpa({Data(), "-f", "-", "-F", "primo", "-A", base}, primes[0] + "\n");
  EXPECT_NE(again.out.find("% Primo certificate in " + base + ".4\n"), std::string::npos)
      << again.out;
  ExpectAccepted(base + ".4", primes[0]);
  EXPECT_EQ(ReadFile(base + ".2"), second);
  // -C: one file, holding the certificate of the last number proved.
  const std::string last = dir.path() + "/last";
  ASSERT_EQ(RunOrpa({Data(), "-f", "-", "-F", "primo", "-C", last, "-Q"},
                    primes[3] + " " + primes[4] + "\n")
                .status,
            0);
  ExpectAccepted(last, primes[4]);
  EXPECT_FALSE(std::filesystem::exists(last + ".2"));
}

}  // namespace
}  // namespace orpa::test
