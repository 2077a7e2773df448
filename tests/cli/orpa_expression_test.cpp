// Numbers written as expressions, end to end: the "Working on" line shows the token as
// written, the certificate the value; a refused expression is one line naming it and the run
// goes on with the next token.
#include <gtest/gtest.h>

#include "tests/cli/run_program.h"

namespace orpa::test {
namespace {

// The lines after the banner: the banner ends with its second rule of 60 "%".
std::string AfterBanner(const std::string& out) {
  const std::string rule(60, '%');
  const size_t second = out.find(rule + "\n", out.find(rule) + rule.size());
  return second == std::string::npos ? out : out.substr(second + rule.size() + 1);
}

TEST(OrpaExpression, RefusalsNameTheTokenAndTheRunGoesOn) {
  const RunResult r = RunOrpa({Data(), "-f", "-", "-N"},
                              "7/2 12a 2-3 9^9^9^9 1/0 10^3000 -12 3!+1 100000! 5# (2^3\n"
                              "10^2999*10 1-1 2^(0-1)\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string invalid = "% This is not a valid string: I want numbers >= 0\n";
  EXPECT_EQ(MaskTimes(AfterBanner(r.out)),
            "%!% 7/2: the division is not exact\n" + invalid +
                "%!% 2-3: the value is negative\n"
                "%!% 9^9^9^9: a value on the way has more than 6000 digits\n"
                "%!% 1/0: division by zero\n"
                "%!% 10^3000: the value has more than 3000 digits\n" +
                invalid +  // -12: no unary sign
                "This number is prime\n% Time for this number is #s\n\n"
                "%!% 100000!: a value on the way has more than 6000 digits\n"
                "This number is composite\n% Time for this number is #s\n\n" +  // 30
                invalid +
                "%!% 10^2999*10: the value has more than 3000 digits\n"
                "% 0 is NOT a prime\nThis number is composite\n% Time for this number is #s\n\n"
                "%!% 2^(0-1): a negative exponent\n"
                "% ==> Total time for the computations is #s\n");
}

// A special prime proved from its expression; the checker accepts the certificate, whose
// number is the value. Under a label the label is shown, as for a decimal token.
TEST(OrpaExpression, ProvesAndCertifiesTheValue) {
  TempDir dir;
  const std::string file = dir.path() + "/cert";
  const RunResult r = RunOrpa({Data(), "-f", "-", "-A", file}, "2^127-1\n(2^3)!+1\n%m61 2^61-1\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Working on 2^127-1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Working on %m61\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Working on (2^3)!+1\n% Performing a quick factorization\n"
                       "% This number is composite because it has a small factor: 61\n"),
            std::string::npos)
      << r.out;  // 8! + 1 = 61 * 661
  int primes = 0;
  for (size_t at = 0; (at = r.out.find("This number is prime\n", at)) != std::string::npos; ++at)
    ++primes;
  EXPECT_EQ(primes, 2) << r.out;
  const std::string cert = ReadFile(file);
  EXPECT_EQ(cert.rfind("170141183460469231731687303715884105727\n", 0), 0u) << cert;
  EXPECT_NE(cert.find("%m61\n2305843009213693951\n"), std::string::npos) << cert;
  const RunResult check = RunOrpacheck({"-f", file});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

}  // namespace
}  // namespace orpa::test
