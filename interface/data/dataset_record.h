// The imported file as the workspace keeps it and project documents save it.
#pragma once

#include <QString>

namespace kelvora {

struct DatasetRecord {
  QString name;      // the file name passed by the caller
  QString format;    // the parsed table's format
  QString sha256;    // of the UTF-8 encoding of content, 64 lower-case hexadecimal digits
  qint64 bytes = 0;  // length of content in UTF-16 code units
  QString content;   // the whole decoded text
};

DatasetRecord makeDatasetRecord(const QString& text, const QString& fileName, const QString& format);

}  // namespace kelvora
