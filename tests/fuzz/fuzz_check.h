// A fuzz target's check: when it fails, it says which and aborts, which libFuzzer and
// fuzz_corpus_main.cpp both report as a failure with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace kelvora {

inline void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

}  // namespace kelvora
