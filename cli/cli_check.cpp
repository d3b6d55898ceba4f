// kelvora-cli check PROJECT.kelvora: reopens every recorded run of a project as the program's
// "Recharger" does (the run's plan, split and transforms on the embedded data, the network
// rebuilt from its saved parameters) and checks that it gives the outputs recorded on its
// witness rows. A teacher checks that a prepared project still reproduces its experiments.
//   {"runs": [{"id", "name", "ok", "maxDiff" (null when the outputs cannot be compared),
//              "message"}...]}, exit status 1 when any run fails to reproduce
//   failure to open the project: {"error": message, "hint": hint or null}, exit status 2
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "cli/cli_project.h"
#include "cli/cli_registry.h"
#include "interface/data/parse_data_file.h"
#include "interface/documents/document_records.h"
#include "interface/documents/run_check.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/shell/core/errors.h"

namespace kelvora::cli {
namespace {

// The project's transforms with the run's own versions put back, as a reload does.
std::vector<CustomTransform> transformsFor(const ProjectDocument& project, const Run& run) {
  std::vector<CustomTransform> transforms = project.transforms;
  for (const CustomTransform& t : run.transforms) {
    auto same = std::find_if(transforms.begin(), transforms.end(),
                             [&t](const CustomTransform& mine) { return mine.id == t.id; });
    if (same == transforms.end())
      transforms.push_back(t);
    else
      *same = t;
  }
  return transforms;
}

// What an encoding depends on besides the data: runs that share it encode alike.
std::string encodingKey(const Run& run, const std::vector<CustomTransform>& transforms) {
  return writeJson(Json{{"encoding", encodingSpecToJson(run.encoding)},
                        {"split", splitSettingsToJson(run.split)},
                        {"transforms", customTransformsToJson(transforms)}});
}

// Encodings already made, by key: runs that share a plan (most of a project's) are encoded
// once, and a transform that loops forever costs its time limit once, not once per run.
struct Encodings {
  std::map<std::string, QString> failed;  // the run's message
  std::string lastKey;
  std::optional<EncodeResult> last;
};

RunCheck checkOne(const ProjectDocument& project, const Table& table, const Run& run, SandboxClient& sandbox,
                  Encodings& encodings) {
  const double never = std::numeric_limits<double>::infinity();
  if (run.datasetSha256 != project.dataset.sha256)
    return {false, never,
            QStringLiteral("Cette expérience a été faite sur d’autres données que celles du projet.")};
  const QString notReproduced = QStringLiteral("L’encodage de cette expérience ne peut plus être reproduit.");
  // A batch of a transform that fails as a whole (an error thrown at once, an endless loop,
  // memory) fails the build: that run cannot be checked, the others still are.
  const std::vector<CustomTransform> transforms = transformsFor(project, run);
  const std::string key = encodingKey(run, transforms);
  if (const auto known = encodings.failed.find(key); known != encodings.failed.end())
    return {false, never, known->second};
  if (!encodings.last || encodings.lastKey != key) {
    encodings.last.reset();  // its memory is given back before the next encoding
    try {
      encodings.last = encodeProject(table, run.encoding, run.split, transforms, sandbox);
      encodings.lastKey = key;
    } catch (const std::exception& e) {
      const QString message =
          notReproduced + u' ' + failureText(e, QStringLiteral("encoder les données de l’expérience"));
      if (dynamic_cast<const SandboxError*>(&e)) encodings.failed[key] = message;
      return {false, never, message};
    }
  }
  if (!encodings.last->data) return {false, never, notReproduced};
  try {
    return checkRun(run, *encodings.last->data).check;
  } catch (const std::exception& e) {
    return {false, never, failureText(e, QStringLiteral("vérifier les prédictions de l’expérience"))};
  }
}

int runCheck(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvora-cli check PROJECT.kelvora\n");
    return 1;
  }
  ProjectDocument project;
  Table table;
  try {
    project = readProjectFile(QString::fromLocal8Bit(argv[1]));
    table = parseDataFile(project.dataset.content, project.dataset.name);
  } catch (const std::exception& e) {
    printJson(failureJson(e, QStringLiteral("lire le projet")));
    return 2;
  }
  SandboxClient sandbox;
  Json runs = Json::array();
  bool allReproduced = true;
  Encodings encodings;
  for (const Run& run : project.runs) {
    const RunCheck check = checkOne(project, table, run, sandbox, encodings);
    allReproduced = allReproduced && check.ok;
    runs.push_back(Json{{"id", run.id.toStdString()},
                        {"name", run.name.toStdString()},
                        {"ok", check.ok},
                        {"maxDiff", check.maxDiff},
                        {"message", check.message.toStdString()}});
  }
  printJson(Json{{"runs", std::move(runs)}});
  return allReproduced ? 0 : 1;
}

const CliRegistrar registrar("check", "PROJECT.kelvora", &runCheck);

}  // namespace
}  // namespace kelvora::cli
