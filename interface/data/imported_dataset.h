// Everything an import installs in the workspace, computed from the decoded text alone: a
// pure function, so it can run away from the interface thread and be installed afterwards.
#pragma once

#include "interface/data/column_profile.h"
#include "interface/data/dataset_record.h"
#include "interface/data/table.h"

#include <QString>
#include <vector>

namespace kelvora {

struct ImportedDataset {
  Table table;
  std::vector<ColumnProfile> profiles;
  DatasetRecord dataset;
};

// parseDataFile, profileTable and the DatasetRecord of the text. Fails with ImportError.
ImportedDataset importDataset(const QString& text, const QString& fileName);

}  // namespace kelvora
