// The entry of a fuzz target built with the system compiler, without libFuzzer: it runs the
// target on every file of the folders and files given, then on inputs made from them by a
// fixed sequence of mutations (byte flips, insertions, deletions, copies of a stretch, JSON
// tokens), and on each seed grown by nesting and repetition to 1 MiB (or --grow BYTES), so that
// depth and length faults are reached as well. Every run is the same: the mutations come from
// a fixed seed. A failed check of the target aborts, as under libFuzzer.
//   fuzz_x_corpus [--mutations N] [--grow BYTES] [--write-seeds FOLDER] PATH...
// --write-seeds is handed to the target's own LLVMFuzzerInitialize, when it has one.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

constexpr std::size_t kLongestInput = std::size_t(1) << 20;

// xorshift64: small, and the same sequence on every machine.
struct Random {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  std::size_t below(std::size_t n) { return n == 0 ? 0 : std::size_t(next() % n); }
};

const char* const kTokens[] = {"[",       "]",        "{",      "}",           "\"",   "\\",
                               ",",       ":",        "null",   "1e999",       "-0",   "\\ud800",
                               "\n",      "\r\n",     "\"a\":", "__nonfini__", "true", "[[",
                               "{\"a\":", "\xC3\xA9", "\xFF",   "0.1",         "\t",   "\"\""};

std::string mutated(std::string input, Random& random) {
  const int steps = 1 + int(random.below(4));
  for (int s = 0; s < steps; ++s) {
    const std::size_t at = random.below(input.size() + 1);
    switch (random.below(5)) {
      case 0:
        if (!input.empty()) input[std::min(at, input.size() - 1)] ^= char(1u << random.below(8));
        break;
      case 1:
        input.insert(at, 1, char(random.below(256)));
        break;
      case 2:
        input.erase(at, random.below(16));
        break;
      case 3: {
        const std::size_t from = random.below(input.size() + 1);
        const std::string stretch = input.substr(from, random.below(64));
        input.insert(at, stretch);
        break;
      }
      default:
        input.insert(at, kTokens[random.below(std::size(kTokens))]);
        break;
    }
  }
  if (input.size() > kLongestInput) input.resize(kLongestInput);
  return input;
}

// The seed's first byte (which picks the target's mode) and then, up to 1 MiB: a nesting of
// the text's own first bracket, or the seed repeated.
std::vector<std::string> grown(const std::string& seed, std::size_t longest) {
  std::vector<std::string> out;
  if (seed.empty()) return out;
  const std::string head = seed.substr(0, 1);
  for (const char* unit : {"[", "{\"a\":", "\""}) {
    std::string text = head;
    while (text.size() + std::strlen(unit) <= longest) text += unit;
    out.push_back(std::move(text));
  }
  std::string repeated = seed;
  while (seed.size() > 1 && repeated.size() + seed.size() - 1 <= longest) repeated.append(seed, 1);
  out.push_back(std::move(repeated));
  return out;
}

void runOne(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  int mutations = 200;
  std::size_t longest = kLongestInput;
  std::vector<std::string> seeds;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mutations") == 0 && i + 1 < argc) {
      mutations = std::atoi(argv[++i]);
      continue;
    }
    if (std::strcmp(argv[i], "--grow") == 0 && i + 1 < argc) {
      longest = std::min(kLongestInput, std::size_t(std::atoll(argv[++i])));
      continue;
    }
    std::vector<std::filesystem::path> files;
    const std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else {
      files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "no seed given\n");
    return 1;
  }
  Random random;
  std::size_t runs = 0;
  for (const std::string& seed : seeds) {
    runOne(seed);
    ++runs;
    for (const std::string& big : grown(seed, longest)) {
      runOne(big);
      ++runs;
    }
  }
  for (int m = 0; m < mutations; ++m) {
    runOne(mutated(seeds[random.below(seeds.size())], random));
    ++runs;
  }
  std::printf("%zu inputs run from %zu seeds\n", runs, seeds.size());
  return 0;
}
