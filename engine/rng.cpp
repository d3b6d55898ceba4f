#include "engine/rng.h"

#include <cmath>

#include "engine/elementary.h"

namespace kelvora {

uint32_t seedToState(double seed) {
  if (!std::isfinite(seed)) return 0;
  const double t = std::trunc(seed);
  // Modulo 2^32 on the exact integer value, negative numbers wrapping around.
  double m = std::fmod(t, 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return uint32_t(m);
}

Rng::Rng(double seed) : state_(seedToState(seed)) {}

double Rng::next() {
  state_ += 0x6D2B79F5u;
  uint32_t z = state_;
  z = (z ^ (z >> 15)) * (z | 1u);
  z = z ^ (z + ((z ^ (z >> 7)) * (z | 61u)));
  return double(z ^ (z >> 14)) / 4294967296.0;
}

double Rng::normal() {
  if (spare_) {
    const double s = *spare_;
    spare_.reset();
    return s;
  }
  double u = 0;
  do {
    u = next();
  } while (u == 0);
  const double v = next();
  // The engine's own logarithm and sine/cosine: the same bits on every machine.
  const double r = std::sqrt(-2 * elementary::log(u));
  const elementary::SinCos angle = elementary::sinCosTurns(v);  // of 2π·v
  spare_ = r * angle.sin;
  return r * angle.cos;
}

int64_t Rng::integer(int64_t n) { return int64_t(std::floor(next() * double(n))); }

}  // namespace kelvora
