// The project that the crash test's child saves again and again: a few MiB of embedded data,
// and a training seed that tells one save from another.
#pragma once

#include <string>

#include "interface/data/dataset_record.h"
#include "interface/documents/project_document.h"

namespace kelvora::testing {

inline QString crashData() {
  QString text = QStringLiteral("n,reste,texte\n");
  text.reserve(6 * 1024 * 1024 + 64);
  for (int i = 0; text.size() < 6 * 1024 * 1024; ++i)
    text += QStringLiteral("%1,%2,ligne « %3 » du fichier\n").arg(i).arg(i * 7 % 13).arg(i % 1000);
  return text;
}

// The document of save number `seed`.
inline std::string crashDocument(const DatasetRecord& data, int seed) {
  ProjectDocument d;
  d.savedAt = QStringLiteral("2024-05-01T10:00:00.000Z");
  d.name = QStringLiteral("Sauvegarde interrompue");
  d.dataset = data;
  d.training.seed = seed;
  return writeProjectDocument(d);
}

}  // namespace kelvora::testing
