/*
 * Prepares the tests of a custom transform for a run and judges the results. transformTestItems
 * makes one item per test, and judgeTransformTests later pairs outputs and errors with tests by
 * index, so the order must not change in between. Bad JSON in an input throws and stops the
 * preparation, while bad JSON in an expected output only marks its own test as an error.
 */
#include "interface/encoding/transform_test_runner.h"

#include <algorithm>
#include <cmath>

#include "interface/encoding/transform_value_text.h"
#include "interface/shell/core/errors.h"

namespace kelvora {

namespace {

std::optional<Json> readJson(const QString& text) {
  // The last argument turns parse exceptions off; a failure comes back as a discarded value.
  Json value = Json::parse(text.toStdString(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

bool numbersMatch(double a, const Json& expected) {
  if (!expected.is_number()) return false;
  const double b = expected.get<double>();
  // The tolerance is relative above 1 and absolute below: 1e-6 for an expected 1000, 1e-9 for 0.
  return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b));
}

}  // namespace

std::vector<SandboxItem> transformTestItems(const CustomTransform& transform) {
  std::vector<SandboxItem> items;
  items.reserve(transform.tests.size());
  for (const TransformTest& test : transform.tests) {
    SandboxItem item;
    std::optional<Json> value = readJson(test.value);
    if (!value) throw KelvoraError(QStringLiteral("Valeur : JSON invalide (%1)").arg(test.value.left(40)));
    const QString rowText = test.row.isEmpty() ? QStringLiteral("{}") : test.row;
    std::optional<Json> row = readJson(rowText);
    if (!row) throw KelvoraError(QStringLiteral("Ligne : JSON invalide (%1)").arg(test.row.left(40)));
    item.value = std::move(*value);
    item.row = std::move(*row);
    items.push_back(std::move(item));
  }
  return items;
}

bool outputMatches(const TransformOutput& output, const Json& expected) {
  if (const double* number = std::get_if<double>(&output)) return numbersMatch(*number, expected);
  const auto& list = std::get<std::vector<double>>(output);
  // The shapes must agree as well, so the list [3] does not match a plain 3.
  if (!expected.is_array() || expected.size() != list.size()) return false;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (!numbersMatch(list[i], expected[i])) return false;
  return true;
}

std::vector<TransformTestResult> judgeTransformTests(const std::vector<TransformTest>& tests,
                                                     const TransformRunResult& run) {
  std::vector<TransformTestResult> results;
  results.reserve(tests.size());
  for (std::size_t i = 0; i < tests.size(); ++i) {
    TransformTestResult result;
    // The run may hold fewer results than there are tests; the remaining tests become errors with
    // an empty message.
    const bool answered = i < run.outputs.size() && i < run.errors.size();
    if (!answered || run.errors[i] || !run.outputs[i]) {
      result.status = TransformTestStatus::error;
      result.message = answered && run.errors[i] ? *run.errors[i] : QString();
      results.push_back(std::move(result));
      continue;
    }
    // Stored before the expected text is parsed, so the output is reported even if that text is
    // invalid.
    result.output = run.outputs[i];
    const std::optional<Json> expected = readJson(tests[i].expected);
    if (!expected) {
      result.status = TransformTestStatus::error;
      result.message = QStringLiteral("Sortie attendue : JSON invalide.");
    } else if (outputMatches(*result.output, *expected)) {
      result.status = TransformTestStatus::pass;
      result.message = QStringLiteral("Conforme");
    } else {
      result.status = TransformTestStatus::fail;
      result.message = QStringLiteral("Attendu ") + formatJsonValue(*expected);
    }
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace kelvora
