// The guided examples and the library of example files: constant data of the program. Each
// example couples a file of the example folder with a complete preset (split, encoding plan,
// the built-in transforms it uses, a network or none, training settings) and a guided path.
// Loading one, or opening a library file, is the workspace's business; this is only the data.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "engine/model_spec.h"
#include "engine/task.h"
#include "engine/training_settings.h"
#include "interface/encoding/custom_transform.h"
#include "interface/encoding/encoding_spec.h"
#include "interface/encoding/split.h"
#include "interface/guide/guide_step.h"

namespace kelvora {

// Where a public dataset comes from, with the attribution its licence asks for.
struct ExampleSource {
  QString name;
  QString author;
  QString url;
  QString licence;
  QString changes;  // what was changed to make the shipped file

  bool operator==(const ExampleSource&) const = default;
};

// The home view's section of an example: generated data, a public dataset, or a workshop on
// the traps of real files.
enum class ExampleKind { synthetique, reel, atelier };
// "synthetique", "reel" or "atelier".
QString exampleKindName(ExampleKind kind);

enum class ExampleLevel { debutant, intermediaire, avance };
// "Débutant", "Intermédiaire" or "Avancé", as the card shows it.
QString exampleLevelText(ExampleLevel level);

struct ExampleEntry {
  QString id;  // stored in a project's `guide` member
  ExampleKind kind = ExampleKind::synthetique;
  QString title;
  Task task = Task::classification;
  ExampleLevel level = ExampleLevel::debutant;
  QString duration;  // "10 min"
  QString file;      // path inside the example folder
  std::optional<ExampleSource> source;
  QString summary;  // on the card
  QString goal;     // under the guide's title
  SplitSettings split;
  EncodingSpec encoding;
  std::vector<CustomTransform> transforms;  // the built-in ones the plan's custom steps name
  std::optional<ModelSpec> model;           // none: proposed from the encoded data
  TrainingSettings training;
  std::vector<GuideStep> steps;  // at least one; the first one's view opens the example

  bool operator==(const ExampleEntry&) const = default;
};

// One file of the library, opened as plain data.
struct LibraryFile {
  QString file;  // path inside the example folder
  QString title;
  QString what;   // a few words on what the file shows
  QString group;  // synthetique, reel or piege

  bool operator==(const LibraryFile&) const = default;
};

// The twelve guided examples, in the order of the home view's cards.
const std::vector<ExampleEntry>& exampleCatalogue();

// The seventeen library files, in order.
const std::vector<LibraryFile>& libraryFiles();

// The entry with that id; nullptr for none or an id outside the catalogue.
const ExampleEntry* findExample(const std::optional<QString>& id);

}  // namespace kelvora
