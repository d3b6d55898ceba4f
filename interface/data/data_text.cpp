#include "interface/data/data_text.h"

#include "interface/shell/core/sha256.h"

namespace kelvora {

DataText DataText::fromLatin1(QByteArray latin1) {
  DataText text;
  text.bytes_ = std::move(latin1);
  text.latin1_ = true;
  return text;
}

DataText DataText::compacted(const QString& text) {
  const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
  char16_t any = 0;
  for (qsizetype i = 0; i < text.size(); ++i) any |= p[i];
  if (any > 0xFF) return DataText(text);
  return fromLatin1(text.toLatin1());
}

QString sha256Hex(const DataText& text) {
  return text.isLatin1() ? sha256HexLatin1(QByteArrayView(text.latin1Data(), text.size()))
                         : sha256Hex(text.toString());
}

}  // namespace kelvora
