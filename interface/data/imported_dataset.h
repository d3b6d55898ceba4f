// Everything an import installs in the workspace, computed from the decoded text alone: a
// pure function, so it can run away from the interface thread and be installed afterwards.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "interface/data/column_profile.h"
#include "interface/data/dataset_record.h"
#include "interface/data/table.h"

namespace kelvora {

struct ImportedDataset {
  Table table;
  std::vector<ColumnProfile> profiles;
  DatasetRecord dataset;
};

// parseDataFile, profileTable and the DatasetRecord of the text. Fails with ImportError.
// `sha256`, when given, is the text's fingerprint already checked by the caller (a project
// document's, verified on reading): a 50 MiB text is then not hashed a second time.
ImportedDataset importDataset(const DataText& text, const QString& fileName,
                              const std::optional<QString>& sha256 = std::nullopt);

}  // namespace kelvora
