// libFuzzer target holding the program's own JSON parser to nlohmann's (built on request with
// clang, never in CI; `make test` builds it with the system compiler and runs it on its seeds):
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKELVORA_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_json_parity
//   build-fuzz/bin/fuzz_json_parity -max_len=1048576 -max_total_time=900 corpus/ tests/data/fuzz_seeds/
// The first byte picks JSON or JSON Lines, the rest is the text, decoded as an import decodes
// it. The reader's fast path and nlohmann's parser alone must agree: the same table, or both a
// refusal; and the fast path must read the compact (Latin-1) form of a text as its UTF-16 form.
#include "interface/data/data_readers.h"
#include "interface/data/utf8_decoder.h"
#include "interface/shell/core/errors.h"
#include "tests/data/fuzz_table_text.h"
#include "tests/fuzz/fuzz_check.h"

using namespace kelvora;

namespace {

// The table, or "refused" (the messages may differ: only nlohmann's describes the fault).
template <typename Read>
QString outcome(Read&& read) {
  try {
    return dump(read());
  } catch (const ImportError&) {
    return QStringLiteral("refused");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool lines = data[0] % 2 == 1;
  const QString name = lines ? QStringLiteral("f.jsonl") : QStringLiteral("f.json");
  const QString text =
      decodeUtf8(QByteArrayView(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1)));
  const qsizetype start = !text.isEmpty() && text.at(0) == QChar(0xFEFF) ? 1 : 0;
  const auto fast = [&](const DataText& t) {
    return lines ? readers::readJsonLines(t, start, name) : readers::readJson(t, start, name);
  };
  const QString both = outcome([&] { return fast(text); });
  const QString slow = outcome([&] {
    return lines ? readers::readJsonLinesWithNlohmann(text, start, name)
                 : readers::readJsonWithNlohmann(text, start, name);
  });
  check(both == slow, "the fast path and nlohmann read the same table, or both refuse");
  const DataText compact = DataText::compacted(text);
  if (compact.isCompact())
    check(outcome([&] { return fast(compact); }) == both, "both text forms read alike");
  return 0;
}
