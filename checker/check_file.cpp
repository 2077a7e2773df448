// The checker's main loop over the tokens of a certificate file.
#include "checker/check_file.h"

#include <string>

#include "checker/cert_reader.h"
#include "checker/checks.h"
#include "core/common/timer.h"

namespace orpa {

namespace {

// What is known of the certificate being read.
struct Certificate {
  int records = 0;       // records read so far (the counter i)
  bool started = false;  // the N of record 0 has been read
  BigNat first;          // N of record 0
  bool has_oldm = false;
  BigNat oldm;
  bool has_left = false;  // a prime the last record left to this one
  BigNat left;
  std::string failure;  // why the certificate is not valid, empty while it may be
  bool last_small = false;
};

void PrintVerdict(const Certificate& c, const std::string& reason) {
  PrintCertificateVerdict(c.started ? &c.first : nullptr, reason);
}

// The verdict of a certificate at its end token; true when it is valid.
bool CloseCertificate(const Certificate& c) {
  std::string reason = c.failure;
  if (reason.empty() && c.has_left) reason = "the prime left by the last record is not proven";
  if (reason.empty() && !c.last_small)
    reason = "the chain does not end with a primitive-root record";
  PrintVerdict(c, reason);
  return reason.empty();
}

void PrintRecordLine(int i, int D, bool ok, long double t0) {
  printf("%3d: %6d", i, D);
  printf(ok ? " y" : " n");
  printf(" %10.2lfs\n", CpuSecondsSince(t0));
}

bool Divides(const BigNat& n, const BigNat& m) {
  if (NatIsZero(n)) return NatIsZero(m);
  return IntFromNat(m) % IntFromNat(n) == 0;
}

enum class Step { kGoOn, kStop };

// Reads and checks one record whose first token is tok. kStop when the file cannot be
// checked further (the certificate's verdict has then been printed).
Step CheckRecord(CertReader& in, const std::string& tok, Certificate& c, long double t0) {
  BigNat N;
  if (!in.ReadNumberFrom(N, tok)) {
    c.failure = "a record cannot be read";
    PrintVerdict(c, c.failure);
    return Step::kStop;
  }
  if (!c.started) {
    c.started = true;
    c.first = N;
  }
  if (c.has_oldm && !Divides(N, c.oldm)) {
    printf("%%!%% p does not divide oldm\n");
    printf("%%!%% oldm=");
    NatPrint(c.oldm);
    printf("\n%%!%% p   =");
    NatPrint(N);
    printf("\n");
    PrintVerdict(c, "record " + std::to_string(c.records) + " breaks the chain");
    return Step::kStop;
  }
  bool chain_ok = true;
  if (c.has_left && NatCmp(N, c.left) != 0) {
    printf("%%!%% N is not the prime that the record before left to this one\n");
    chain_ok = false;
  }
  int D = 0;
  RecordOutcome out;
  if (in.ReadInt(D)) {
    if (D == -1) {
      CheckNminus1(in, N, out);
    } else if (D == 1) {
      CheckNplus1(in, N, out);
    } else {
      CheckCM(in, N, out);
    }
  }
  const bool ok = !in.failed() && chain_ok && out.code == 1;
  PrintRecordLine(c.records, D, ok, t0);
  if (in.failed()) {
    c.failure = "record " + std::to_string(c.records) + " cannot be read";
    PrintVerdict(c, c.failure);
    return Step::kStop;
  }
  if (!ok && c.failure.empty()) c.failure = "record " + std::to_string(c.records) + " fails";
  c.has_left = out.has_left;
  c.left = out.left;
  if (out.sets_oldm) {
    c.has_oldm = true;
    c.oldm = out.oldm;
  }
  c.last_small = out.small_prime;
  ++c.records;
  return Step::kGoOn;
}

}  // namespace

void PrintCertificateVerdict(const BigNat* first, const std::string& reason) {
  std::string n = first ? ShortDecimal(*first) : std::string("?");
  if (reason.empty()) {
    printf("%% Certificate of %s is valid\n", n.c_str());
  } else {
    printf("%%!%% Certificate of %s is NOT valid: %s\n", n.c_str(), reason.c_str());
  }
}

bool CheckFile(FILE* file) {
  CertReader in(file);
  Certificate c;
  int certificates = 0, valid = 0;
  std::string tok;
  for (;;) {
    long double t0 = CpuTimeMs();
    if (!in.NextToken(tok)) {
      if (in.failed() || c.started) {
        ++certificates;
        PrintVerdict(c, in.failed() ? "a token cannot be read" : "the file ends inside it");
      }
      break;
    }
    if (tok == "0") {
      if (c.started) {
        ++certificates;
        if (CloseCertificate(c)) ++valid;
      }
      c = Certificate{};
      printf("\n");
    } else if (tok[0] == '%') {
      printf("%s\n", tok.c_str());
    } else {
      if (CheckRecord(in, tok, c, t0) == Step::kStop) {
        ++certificates;
        break;
      }
    }
  }
  if (certificates == 0) printf("%%!%% No certificate in the file\n");
  return certificates > 0 && valid == certificates;
}

}  // namespace orpa
