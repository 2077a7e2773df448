// core/modular/exp_window.h — the constant tables of windowed exponentiation.
#pragma once

namespace orpa {

// For 1 <= i < 128 (windows of up to 7 bits): the number of trailing zero bits of i, and the
// index (o - 1) / 2 of its odd part o in a table of odd powers. Entry 0 is 0 in both.
struct ExpWindowTable {
  int shift[128];
  int odd[128];
};

constexpr ExpWindowTable MakeExpWindowTable() {
  ExpWindowTable t{};
  for (int i = 1; i < 128; i++) {
    int s = 0;
    while (((i >> s) & 1) == 0) ++s;
    t.shift[i] = s;
    t.odd[i] = ((i >> s) - 1) / 2;
  }
  return t;
}

inline constexpr ExpWindowTable kExpWindow = MakeExpWindowTable();

}  // namespace orpa
