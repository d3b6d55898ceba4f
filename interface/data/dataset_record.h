// The imported file as the workspace keeps it and project documents save it.
#pragma once

#include <QString>

#include "interface/data/data_text.h"

namespace kelvora {

struct DatasetRecord {
  QString name;      // the file name passed by the caller
  QString format;    // the parsed table's format
  QString sha256;    // of the UTF-8 encoding of content, 64 lower-case hexadecimal digits
  qint64 bytes = 0;  // length of content in UTF-16 code units
  DataText content;  // the whole decoded text
};

DatasetRecord makeDatasetRecord(const DataText& text, const QString& fileName, const QString& format);

}  // namespace kelvora
