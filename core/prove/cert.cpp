#include "core/prove/cert.h"

namespace orpa {

namespace {

// The code written for each kind of proof, and the D of its records (0: any D >= 2).
struct KindCode {
  StepKind kind;
  int D;
  int code;
};
constexpr KindCode kKindCodes[] = {
    {StepKind::kNMinus1Theorem3, -1, 3}, {StepKind::kNMinus1Factored, -1, 1},
    {StepKind::kNPlus1Theorem15, 1, 15}, {StepKind::kNPlus1Factored, 1, 13},
    {StepKind::kSmallPrime, -1, 0},
};

}  // namespace

StepFamily FamilyOf(const cert& c) {
  switch (c.kind) {
    case StepKind::kCm:
      return StepFamily::kCm;
    case StepKind::kNMinus1Theorem3:
    case StepKind::kNMinus1Factored:
    case StepKind::kSmallPrime:
      return StepFamily::kNMinus1;
    case StepKind::kNPlus1Theorem15:
    case StepKind::kNPlus1Factored:
      return StepFamily::kNPlus1;
    case StepKind::kSearched:
      break;
  }
  return c.D >= 2 ? StepFamily::kCm : c.D == -1 ? StepFamily::kNMinus1 : StepFamily::kNPlus1;
}

int StepKindCode(const cert& c) {
  for (const KindCode& k : kKindCodes)
    if (k.kind == c.kind) return k.code;
  return c.h;
}

bool StepKindOfCode(int D, int code, StepKind& kind) {
  if (D >= 2) {
    kind = StepKind::kCm;
    return true;
  }
  for (const KindCode& k : kKindCodes)
    if (k.D == D && k.code == code && k.kind != StepKind::kSmallPrime) {
      kind = k.kind;
      return true;
    }
  return false;
}

}  // namespace orpa
