// The C library's locale set for one scope. Qt's start adopts the environment's locale for the
// C library, and a French one writes and reads a decimal comma through printf and strtod: the
// program's number texts are checked under it as well as under "C".
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace kelvora::test {

// The locales every number text is checked under; scripts/install-deps.sh --tests generates
// the French one.
#ifdef _WIN32
inline constexpr const char* kNumberLocales[] = {"C", "French_France.1252"};  // Windows's name for it
#else
inline constexpr const char* kNumberLocales[] = {"C", "fr_FR.UTF-8"};
#endif

class CLocale {
 public:
  explicit CLocale(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
    active_ = std::setlocale(LC_ALL, name) != nullptr;
    EXPECT_TRUE(active_) << "the locale " << name << " is missing: run scripts/install-deps.sh --tests";
  }
  ~CLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;

 private:
  std::string previous_;
  bool active_ = false;
};

}  // namespace kelvora::test
