#include "interface/data/imported_dataset.h"

#include "interface/data/parse_data_file.h"

namespace kelvora {

ImportedDataset importDataset(const QString& text, const QString& fileName) {
  ImportedDataset imported;
  imported.table = parseDataFile(text, fileName);
  imported.profiles = profileTable(imported.table);
  imported.dataset = makeDatasetRecord(text, fileName, imported.table.format);
  return imported;
}

}  // namespace kelvora
