/*
 * Builds the record of an imported text, computing its fingerprint by hashing.
 */
#include "interface/data/dataset_record.h"

namespace kelvora {

DatasetRecord makeDatasetRecord(const DataText& text, const QString& fileName, const QString& format) {
  return DatasetRecord{fileName, format, sha256Hex(text), text.size(), text};
}

}  // namespace kelvora
