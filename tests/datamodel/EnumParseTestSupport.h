// Test support for the enumerations' parsing: a table of texts, each parsed by a fresh enumeration of
// one class whose value was set to 77 first, so that a failed parse shows what it leaves behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace orvtest {

struct EnumParseCase {
  const char* text;
  bool result;    // of parse(text, false): unknown names are not kept
  int32_t value;  // the value afterwards
};

// Checks every case on an enumeration of class E.
template <typename E>
void expectParses(const std::vector<EnumParseCase>& cases) {
  for (const EnumParseCase& c : cases) {
    E e;
    e.setValue(77);
    EXPECT_EQ(e.parse(c.text, false), c.result) << E::className << " " << c.text;
    EXPECT_EQ(e.value(), c.value) << E::className << " " << c.text;
  }
}

}  // namespace orvtest
