// The failures the program reports to the learner. Every shown error text goes through
// errorText; no exception crosses a thread or process boundary (it becomes a message).
#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <string>

namespace kelvora {

// The general failure: a French message meant to be shown as it is.
class KelvoraError : public std::exception {
 public:
  explicit KelvoraError(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
  const QString& message() const { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  QString message_;
  std::string utf8_;
};

// A data file that cannot be read; the hint tells the learner what to do.
class ImportError : public KelvoraError {
 public:
  explicit ImportError(QString message, std::optional<QString> hint = std::nullopt)
      : KelvoraError(std::move(message)), hint_(std::move(hint)) {}
  const std::optional<QString>& hint() const { return hint_; }

 private:
  std::optional<QString> hint_;
};

// A transform step that cannot run on a value; lower case, no final full stop, since it is
// always embedded in a sentence naming the field and the step.
class StepError : public KelvoraError {
 public:
  using KelvoraError::KelvoraError;
};

// A failure of the script sandbox; kind is "timeout" (time exceeded or cancelled), "memory"
// (memory or stack exhausted), "syntax", "contract" (the code broke the rules of the game),
// "limit" (code or data too large) or "internal" (the sandbox itself failed).
class SandboxError : public KelvoraError {
 public:
  SandboxError(QString kind, QString message) : KelvoraError(std::move(message)), kind_(std::move(kind)) {}
  const QString& kind() const { return kind_; }

 private:
  QString kind_;
};

// A project or model document that cannot be read.
class DocumentFormatError : public KelvoraError {
 public:
  using KelvoraError::KelvoraError;
};

// The shown text of a failure: an import error's message and hint separated by one space,
// any other error's message, a standard exception's what().
QString errorText(const std::exception& error);
QString errorText(std::exception_ptr error);

}  // namespace kelvora
