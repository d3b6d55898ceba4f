// libFuzzer target for the document readers (built on request with clang, never in CI):
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKELVORA_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_read_documents
//   build-fuzz/bin/fuzz_read_documents --write-seeds seeds/
//   build-fuzz/bin/fuzz_read_documents -max_total_time=900 corpus/ seeds/
// The first byte picks the reader: the project reader, the model reader (and the network it
// builds), or decodeWeights; the rest is the text. Besides crashes and sanitizer reports, it
// holds the readers to their writers: whatever a reader accepts, written again, must read back
// and write the same bytes, and decoded weights must encode to the same text once padded.
// The seeds are written by the program's own writers: a saved project with runs, custom
// transforms and non-finite metrics, the model documents of a classification and a regression
// made from a real encoding, and a weights text.
#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "documents/model_document_fixtures.h"

#include "interface/documents/model_document.h"
#include "interface/documents/project_document.h"
#include "interface/documents/weights_text.h"
#include "interface/shell/core/errors.h"
#include "tests/fuzz/fuzz_check.h"

using namespace kelvora;

namespace {

void fuzzProject(std::string_view text) {
  ProjectDocument document;
  try {
    document = readProjectDocument(text);
  } catch (const KelvoraError&) {
    return;
  }
  const std::string written = writeProjectDocument(document);
  try {
    check(writeProjectDocument(readProjectDocument(written)) == written,
          "a project written again is the same");
  } catch (const KelvoraError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    check(false, "the project reader accepts what its writer wrote");
  }
}

void fuzzModel(std::string_view text) {
  ModelDocument document;
  try {
    document = readModelDocument(text);
  } catch (const KelvoraError&) {
    return;
  }
  const std::string written = writeModelDocument(document);
  try {
    check(writeModelDocument(readModelDocument(written)) == written, "a model written again is the same");
  } catch (const KelvoraError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    check(false, "the model reader accepts what its writer wrote");
  }
  try {
    Network network = buildModelNetwork(document);
    check(network.parameterCount() * 8 * 4 / 3 <= text.size() + 4, "parameters come from the text");
    const std::vector<double> input(size_t(network.spec.inputSize), 0.5);
    check(network.forward(input).size() == size_t(network.outputSize()), "one output per unit");
  } catch (const KelvoraError&) {
  } catch (const std::runtime_error&) {  // the network's own refusals
  }
}

void fuzzWeights(std::string_view text) {
  const QString weights = QString::fromUtf8(text.data(), qsizetype(text.size()));
  std::vector<double> values;
  try {
    values = decodeWeights(weights);
  } catch (const DocumentFormatError&) {
    return;
  }
  const QString encoded = encodeWeights(values);
  check(encoded.size() == qsizetype(4 * ((8 * values.size() + 2) / 3)), "4·ceil(8n/3) characters");
  const std::vector<double> again = decodeWeights(encoded);
  check(again.size() == values.size(), "as many values decoded again");
  check(std::memcmp(again.data(), values.data(), values.size() * sizeof(double)) == 0, "the same bits");
}

bool writeSeed(const QDir& dir, const char* name, char reader, const std::string& text) {
  QFile file(dir.filePath(QString::fromLatin1(name)));
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(&reader, 1);
  file.write(text.data(), qint64(text.size()));
  return true;
}

int writeSeeds(const char* folder) {
  using namespace kelvora::testing;
  const QDir dir(QString::fromLocal8Bit(folder));
  QDir().mkpath(dir.path());
  ProjectDocument withoutModel = sampleProject();
  withoutModel.model.reset();
  const ModelDocument model = penguinModelDocument(Task::classification);
  const bool ok = writeSeed(dir, "project", 0, writeProjectDocument(sampleProject())) &&
                  writeSeed(dir, "project-no-model", 0, writeProjectDocument(withoutModel)) &&
                  writeSeed(dir, "model-classification", 1, writeModelDocument(model)) &&
                  writeSeed(dir, "model-regression", 1, writeModelDocument(penguinModelDocument(Task::regression))) &&
                  writeSeed(dir, "weights", 2, model.weights.toStdString());
  return ok ? 0 : 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (*argc == 3 && std::strcmp((*argv)[1], "--write-seeds") == 0) std::exit(writeSeeds((*argv)[2]));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      fuzzProject(text);
      break;
    case 1:
      fuzzModel(text);
      break;
    default:
      fuzzWeights(text);
      break;
  }
  return 0;
}
