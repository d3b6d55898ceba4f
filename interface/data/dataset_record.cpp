#include "interface/data/dataset_record.h"

#include "interface/shell/core/sha256.h"

namespace kelvora {

DatasetRecord makeDatasetRecord(const QString& text, const QString& fileName, const QString& format) {
  return DatasetRecord{fileName, format, sha256Hex(text), text.size(), text};
}

}  // namespace kelvora
