// libFuzzer target holding the fast readers to the plain rules (built on request with clang,
// never in CI, beside fuzz_parse_data_file):
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKELVORA_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_reader_parity
//   build-fuzz/bin/fuzz_reader_parity -max_total_time=900 corpus/
// The first byte picks where a streamed decoding cuts the bytes and whether the CSV text is a
// .csv or a .tsv; the rest are the file's bytes. decodeUtf8, and Utf8Decoder fed in two
// pieces, must give decodeUtf8Reference's text; readCsv, in one reading and in two halves and
// on both text forms, must give readCsvReference's table or its failure.
#include <limits>

#include "interface/data/data_readers.h"
#include "interface/data/utf8_decoder.h"
#include "interface/shell/core/errors.h"
#include "tests/fuzz/fuzz_check.h"

using namespace kelvora;

namespace {

QString outcome(const DataText& text, qsizetype start, const QString& name, qsizetype splitFrom, bool plain) {
  try {
    const Table t = plain ? readers::readCsvReference(text, start, name)
                          : readers::readCsvSplitFrom(text, start, name, splitFrom);
    QString out = t.columns.join(u'\x1f') + u'\n' + t.warnings.join(u'\x1f') + u'\n';
    for (qsizetype r = 0; r < t.rowCount(); ++r)
      for (qsizetype c = 0; c < t.columnCount(); ++c) {
        const CellView cell = t.cell(r, c);
        out += QString::number(int(cell.kind)) + cellString(cell) + u'\x1e';
      }
    return out;
  } catch (const ImportError& e) {
    return QStringLiteral("failure: ") + errorText(e);
  }
}

QString decodeInTwoPieces(const char* bytes, qsizetype size, qsizetype cut) {
  QString text(size + 2, Qt::Uninitialized);
  auto* out = reinterpret_cast<char16_t*>(text.data());
  Utf8Decoder decoder;
  qsizetype n = decoder.decode(bytes, cut, out);
  n += decoder.decode(bytes + cut, size - cut, out + n);
  n += decoder.finish(out + n);
  text.truncate(n);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* bytes = reinterpret_cast<const char*>(data) + 1;
  const qsizetype n = qsizetype(size - 1);
  const QString text = decodeUtf8Reference(QByteArrayView(bytes, n));
  check(decodeUtf8(QByteArrayView(bytes, n)) == text, "decodeUtf8 decodes as the plain rules");
  check(decodeInTwoPieces(bytes, n, n == 0 ? 0 : data[0] % (n + 1)) == text,
        "a stream cut anywhere decodes alike");
  const QString name = data[0] & 0x80 ? QStringLiteral("f.tsv") : QStringLiteral("f.csv");
  const qsizetype start = !text.isEmpty() && text.at(0) == QChar(0xFEFF) ? 1 : 0;
  const QString want = outcome(text, start, name, 0, true);
  const qsizetype never = std::numeric_limits<qsizetype>::max();
  for (const DataText& form : {DataText(text), DataText::compacted(text)}) {
    check(outcome(form, start, name, never, false) == want, "readCsv reads as the plain rules");
    check(outcome(form, start, name, 0, false) == want, "readCsv in two halves reads as the plain rules");
  }
  return 0;
}
