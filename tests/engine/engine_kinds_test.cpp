/*
 * Checks that tasks, target steps and optimizers convert to their texts and back without loss, and
 * that other texts are turned down. The parse functions answer an unknown text with an empty
 * result, while readOptimizer throws an EngineError with a French message. Renaming a text breaks
 * these tables on purpose, since both directions are compared with literals.
 */
#include <gtest/gtest.h>

#include "engine/encoded_data.h"
#include "engine/engine_error.h"
#include "engine/task.h"
#include "engine/training_settings.h"

namespace kelvora {
namespace {

TEST(EngineKinds, EveryKindReadsBackFromItsText) {
  const std::pair<Task, std::string_view> tasks[] = {{Task::classification, "classification"},
                                                     {Task::regression, "regression"},
                                                     {Task::autoencoder, "autoencoder"}};
  for (const auto& [task, text] : tasks) {
    EXPECT_EQ(taskName(task), text);
    EXPECT_EQ(parseTask(text), task) << text;
  }
  const std::pair<TargetStepType, std::string_view> steps[] = {{TargetStepType::standardize, "standardize"},
                                                               {TargetStepType::minmax, "minmax"},
                                                               {TargetStepType::log1p, "log1p"}};
  for (const auto& [type, text] : steps) {
    EXPECT_EQ(targetStepTypeName(type), text);
    EXPECT_EQ(parseTargetStepType(text), type) << text;
  }
  const std::pair<OptimizerKind, std::string_view> optimizers[] = {{OptimizerKind::adam, "adam"},
                                                                   {OptimizerKind::sgd, "sgd"}};
  for (const auto& [kind, text] : optimizers) {
    EXPECT_EQ(optimizerName(kind), text);
    EXPECT_EQ(parseOptimizer(text), kind) << text;
    // On a known text the throwing reader has to agree with the parser.
    EXPECT_EQ(readOptimizer(text), kind) << text;
    // Guards the info lookup against returning the entry of another optimizer.
    EXPECT_EQ(optimizerInfo(kind).kind, kind);
  }
}

// Texts are read exactly: no case folding, no trimming, no default.
TEST(EngineKinds, UnknownTextsAreNone) {
  // "adam" is a valid optimizer text but not a task, so the vocabularies must stay separate.
  for (const std::string_view text : {"", "Classification", " regression", "autoencodeur", "adam"})
    EXPECT_FALSE(parseTask(text)) << text;
  for (const std::string_view text : {"", "clip", "Log1p", "impute"})
    EXPECT_FALSE(parseTargetStepType(text)) << text;
  for (const std::string_view text : {"", "Adam", "rmsprop", "sgd "})
    EXPECT_FALSE(parseOptimizer(text)) << text;
}

TEST(EngineKinds, AnUnknownOptimizerIsRefusedNotReplaced) {
  // An empty text is refused like the others, and its message keeps both inner spaces between the
  // quotation marks.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"rmsprop", "Optimiseur inconnu : « rmsprop »."},
      {"", "Optimiseur inconnu : «  »."},
      {"SGD", "Optimiseur inconnu : « SGD »."},
  };
  for (const auto& [text, message] : cases) {
    try {
      readOptimizer(text);
      // Reached only if nothing was thrown; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "accepted " << text;
    } catch (const EngineError& e) {
      EXPECT_EQ(std::string_view(e.what()), message);
    }
  }
}

}  // namespace
}  // namespace kelvora
