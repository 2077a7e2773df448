#include "core/classpoly/classpoly.h"

#include <acb.h>
#include <acb_modular.h>
#include <acb_poly.h>
#include <arb.h>
#include <flint/fmpq.h>
#include <flint/fmpz.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "core/classpoly/forms.h"

namespace orpa::classpoly {

namespace {

constexpr int kMaxDenominatorExp = 12;
constexpr int kMaxPrecisionRounds = 8;

// RAII holders for the ball and integer types (each is an array of one struct).
template <class S, void (*Init)(S*), void (*Clear)(S*)>
struct Held {
  S v[1];
  Held() { Init(v); }
  ~Held() { Clear(v); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};
using Acb = Held<acb_struct, acb_init, acb_clear>;
using Arb = Held<arb_struct, arb_init, arb_clear>;
using Fmpz = Held<fmpz, fmpz_init, fmpz_clear>;

struct AcbVec {
  acb_ptr v;
  slong n;
  explicit AcbVec(slong len) : v(_acb_vec_init(len)), n(len) {}
  ~AcbVec() { _acb_vec_clear(v, n); }
  AcbVec(const AcbVec&) = delete;
  AcbVec& operator=(const AcbVec&) = delete;
};

// z := exp(2 pi i num / den), computed exactly at the working precision.
void RootOfUnity(acb_t z, long num, long den, slong prec) {
  fmpq_t x;
  fmpq_init(x);
  fmpq_set_si(x, 2 * num, den);
  arb_sin_cos_pi_fmpq(acb_imagref(z), acb_realref(z), x, prec);
  fmpq_clear(x);
}

// z := eta((tau + shift) / div) for small integers.
void EtaAt(acb_t z, const acb_t tau, long shift, long div, slong prec) {
  Acb t;
  acb_add_si(t.v, tau, shift, prec);
  acb_div_si(t.v, t.v, div, prec);
  acb_modular_eta(z, t.v, prec);
}

// tau_f = (-b + i sqrt(D)) / (2a).
void FormPoint(acb_t tau, const Form& f, long D, slong prec) {
  arb_set_si(acb_realref(tau), -f.b);
  arb_sqrt_ui(acb_imagref(tau), D, prec);
  acb_div_si(tau, tau, 2 * f.a, prec);
}

void WeberValue(acb_t u, const WeberMonomial& m, const acb_t tau, slong prec) {
  Acb eta, x, zeta;
  acb_modular_eta(eta.v, tau, prec);
  int e = m.e;
  if (m.w == kF) {
    EtaAt(x.v, tau, 1, 2, prec);  // f = zeta48^-1 eta((tau+1)/2) / eta(tau)
    e -= m.k;
  } else if (m.w == kF1) {
    EtaAt(x.v, tau, 0, 2, prec);
  } else {
    Acb t2;
    acb_mul_2exp_si(t2.v, tau, 1);
    acb_modular_eta(x.v, t2.v, prec);
    Arb sqrt2;
    arb_sqrt_ui(sqrt2.v, 2, prec);
    acb_mul_arb(x.v, x.v, sqrt2.v, prec);
  }
  acb_div(x.v, x.v, eta.v, prec);
  acb_pow_si(u, x.v, m.k, prec);
  RootOfUnity(zeta.v, e, 48, prec);
  acb_mul(u, u, zeta.v, prec);
  // 2^(s/2) = 2^floor(s/2), times sqrt(2) when s is odd.
  int s = m.s;
  if (s % 2 != 0) {
    Arb sqrt2;
    arb_sqrt_ui(sqrt2.v, 2, prec);
    acb_mul_arb(u, u, sqrt2.v, prec);
    --s;
  }
  acb_mul_2exp_si(u, u, s / 2);
}

// gamma2 = (f1^24 + 16) / f1^8 with f1 = eta(tau/2) / eta(tau), times zeta3^t.
void Gamma2Value(acb_t u, int t, const acb_t tau, slong prec) {
  Acb eta, f1, f8, zeta;
  acb_modular_eta(eta.v, tau, prec);
  EtaAt(f1.v, tau, 0, 2, prec);
  acb_div(f1.v, f1.v, eta.v, prec);
  acb_pow_ui(f8.v, f1.v, 8, prec);
  acb_pow_ui(u, f8.v, 3, prec);
  acb_add_si(u, u, 16, prec);
  acb_div(u, u, f8.v, prec);
  RootOfUnity(zeta.v, t, 3, prec);
  acb_mul(u, u, zeta.v, prec);
}

void W3Value(acb_t u, int shift, const acb_t tau, slong prec) {
  Acb eta, x;
  acb_modular_eta(eta.v, tau, prec);
  if (shift < 0) {
    Acb t3;
    acb_mul_si(t3.v, tau, 3, prec);
    acb_modular_eta(x.v, t3.v, prec);
  } else {
    EtaAt(x.v, tau, shift, 3, prec);
  }
  acb_div(x.v, x.v, eta.v, prec);
  acb_pow_ui(u, x.v, 12, prec);
  if (shift < 0)
    acb_mul_si(u, u, 729, prec);
  else if (shift % 2 == 1)
    acb_neg(u, u);
}

// The conjugate of the invariant of `code` that belongs to the form f.
void Conjugate(acb_t u, int code, const Form& f, long D, slong prec) {
  Acb tau;
  FormPoint(tau.v, f, D, prec);
  switch (code) {
    case kCodeJ:
      acb_modular_j(u, tau.v, prec);
      // Class number one: the record holds the polynomial X + j, whose root the reader
      // negates back into j.
      acb_neg(u, u);
      break;
    case kCodeGamma2:
      Gamma2Value(u, Gamma2Twist(f), tau.v, prec);
      break;
    case kCodeW3:
      W3Value(u, W3Shift(f), tau.v, prec);
      break;
    default:
      WeberValue(u, ConjugateMonomial(PrincipalMonomial(code), f, D), tau.v, prec);
  }
}

bool SmallRadius(const arb_t x) {
  return mag_cmp_2exp_si(arb_radref(x), -20) < 0;
}

struct Attempt {
  bool ok = false;
  std::string why;
};

// One pass at precision prec: conjugates, genus factors, Walsh transform and rounding.
Attempt RoundAtPrecision(const std::vector<Form>& forms, const std::vector<int>& genus,
                         const GenusBasis& basis, long D, int code, slong prec, ClassRecord& out) {
  const slong h = static_cast<slong>(forms.size());
  const slong G = static_cast<slong>(basis.Q.size());
  const slong m = h / G;
  // c[g][i], i = 0 .. m: coefficients of the monic factor of genus g.
  std::vector<std::unique_ptr<AcbVec>> factor;
  for (slong g = 0; g < G; ++g) {
    AcbVec roots(m);
    slong n = 0;
    for (slong i = 0; i < h; ++i)
      if (genus[i] == g) {
        if (n == m) return {false, "genera of unequal size"};
        Conjugate(roots.v + n++, code, forms[i], D, prec);
      }
    if (n != m) return {false, "genera of unequal size"};
    factor.push_back(std::make_unique<AcbVec>(m + 1));
    _acb_poly_product_roots(factor.back()->v, roots.v, m, prec);
  }
  // y[i][s] = (sum_g (-1)^popcount(s & g) c[g][i]) / (G sqrt(Q_s)).
  AcbVec y(m * G);
  for (slong i = 0; i < m; ++i)
    for (slong s = 0; s < G; ++s) {
      acb_ptr v = y.v + i * G + s;
      acb_zero(v);
      for (slong g = 0; g < G; ++g) {
        if (std::popcount(static_cast<unsigned long>(s & g)) % 2)
          acb_sub(v, v, factor[g]->v + i, prec);
        else
          acb_add(v, v, factor[g]->v + i, prec);
      }
      Arb root;
      arb_sqrt_ui(root.v, basis.Q[s], prec);
      arb_mul_si(root.v, root.v, G, prec);
      acb_div_arb(v, v, root.v, prec);
      if (!arb_contains_zero(acb_imagref(v)) || !SmallRadius(acb_imagref(v)))
        return {false, "imaginary part not certainly zero"};
      if (!SmallRadius(acb_realref(v))) return {false, "radius too large"};
    }
  // The least e for which every 2^e y is certainly an integer.
  Fmpz z;
  Arb scaled;
  for (int e = 0; e <= (G > 1 ? kMaxDenominatorExp : 0); ++e) {
    bool all = true;
    for (slong k = 0; k < m * G && all; ++k) {
      arb_mul_2exp_si(scaled.v, acb_realref(y.v + k), e);
      all = arb_get_unique_fmpz(z.v, scaled.v);
    }
    if (!all) continue;
    out.e = e;
    out.rows.assign(m, std::vector<std::string>(G));
    for (slong i = 0; i < m; ++i)
      for (slong s = 0; s < G; ++s) {
        arb_mul_2exp_si(scaled.v, acb_realref(y.v + i * G + s), e);
        arb_get_unique_fmpz(z.v, scaled.v);
        char* text = fmpz_get_str(nullptr, 10, z.v);
        // Rows go from X^(m-1) down to X^0.
        out.rows[m - 1 - i][s] = text;
        flint_free(text);
      }
    return {true, ""};
  }
  return {false, "no power-of-two denominator"};
}

}  // namespace

bool ComputeClassRecord(long D, long h_listed, ClassRecord& out, std::string& error) {
  std::vector<Form> forms = ReducedForms(D);
  const long h = static_cast<long>(forms.size());
  if (h_listed != (h == 1 ? -1 : h)) {
    error = "D=" + std::to_string(D) + " has class number " + std::to_string(h);
    return false;
  }
  out = ClassRecord{};
  out.D = D;
  out.h = h_listed;
  out.code = ChooseInvariant(D, h);
  GenusBasis basis = GenusGenerators(D);
  out.q = basis.q;
  std::vector<int> genus;
  for (const Form& f : forms) genus.push_back(GenusIndex(f, D, basis));

  // A first pass at low precision bounds the conjugates, hence every coefficient.
  double bits = 0;
  {
    Acb u;
    mag_t bound;
    mag_init(bound);
    for (const Form& f : forms) {
      Conjugate(u.v, out.code, f, D, 64);
      acb_get_mag(bound, u.v);
      bits += std::max(0.0, mag_get_d_log2_approx(bound));
    }
    mag_clear(bound);
  }
  slong prec = static_cast<slong>(std::ceil(bits)) + h + 64;
  std::string why;
  for (int round = 0; round < kMaxPrecisionRounds; ++round, prec += prec / 2) {
    Attempt a = RoundAtPrecision(forms, genus, basis, D, out.code, prec, out);
    if (a.ok) {
      out.prec = prec;
      return true;
    }
    why = a.why;
  }
  error = "D=" + std::to_string(D) + ": " + why;
  return false;
}

}  // namespace orpa::classpoly
