// The one failure of a backend command: a French text meant to be shown to the user as it is.
// Commands throw it; the command bridge turns it into the error of the command's outcome, so
// it never leaves the thread that ran the command.
#pragma once

#include <QString>
#include <exception>
#include <string>

namespace kelvora {

class CommandError : public std::exception {
 public:
  explicit CommandError(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
  const QString& message() const { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  QString message_;
  std::string utf8_;
};

}  // namespace kelvora
