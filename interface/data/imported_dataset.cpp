/*
 * Parses the text, profiles the resulting table, then records the source text beside them.
 */
#include "interface/data/imported_dataset.h"

#include "interface/data/parse_data_file.h"

namespace kelvora {

ImportedDataset importDataset(const DataText& text, const QString& fileName,
                              const std::optional<QString>& sha256) {
  ImportedDataset imported;
  imported.table = parseDataFile(text, fileName);
  imported.profiles = profileTable(imported.table);
  // The format is read from the parsed table, so parsing comes first; a given sha256 is stored
  // unchecked.
  imported.dataset = sha256 ? DatasetRecord{fileName, imported.table.format, *sha256, text.size(), text}
                            : makeDatasetRecord(text, fileName, imported.table.format);
  return imported;
}

}  // namespace kelvora
