#include "core/factorlist/factor_list.h"

#include <cstdio>
#include <utility>

namespace orpa {

// Move assignment empties rest->next before the old node is deleted, so each nested destructor
// call finds a null next and stops.
Factor::~Factor() {
  // Unlink the tail node by node: the default destructor would recurse once per node.
  std::unique_ptr<Factor> rest = std::move(next);
  while (rest) rest = std::move(rest->next);
}

namespace {

FactorList NewNode(const BigNat& f, int e, int status) {
  FactorList node = std::make_unique<Factor>();
  node->f = f;
  node->e = e;
  node->status = status;
  return node;
}

}  // namespace

Factor* PushFactor(FactorList& head, const BigNat& f, int e, int status) {
  FactorList node = NewNode(f, e, status);
  // The raw pointer stays valid after the move, since the old head lives on as node->next.
  Factor* old = head.get();
  node->next = std::move(head);
  head = std::move(node);
  return old;
}

Factor* PushFactor(FactorList& head, const Digit* p, int k, int e, int status) {
  return PushFactor(head, NatFromDigits(p, k), e, status);
}

void AppendFactor(FactorList& head, const BigNat& f, int e, int status) {
  // slot points at the link itself, so an empty list needs no separate case: the null link found
  // is then head.
  FactorList* slot = &head;
  while (*slot) slot = &(*slot)->next;
  *slot = NewNode(f, e, status);
}

void AppendFactor(FactorList& head, const Digit* p, int k, int e, int status) {
  AppendFactor(head, NatFromDigits(p, k), e, status);
}

void FreeFactors(FactorList& head) {
  head.reset();
}

const char* FactorStatusLabel(int status) {
  static const char* const kLabels[] = {"[P]", "[p]", "[C]", "[?]", "[s]"};
  return status >= 1 && status <= 5 ? kLabels[status - 1] : "";
}

// Repeated multiplication turns 2^3 * 5 into 40; an empty list gives 1.
BigNat FactorProduct(const Factor* first) {
  BigInt prod = 1;
  for (const Factor* f = first; f; f = f->next.get()) {
    BigInt p = IntFromNat(f->f);
    for (int i = 0; i < f->e; ++i) prod *= p;
  }
  return NatFromInt(prod);
}

}  // namespace orpa
