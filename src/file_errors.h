// The text of a failed file operation, as every backend command shows it:
// operation word, « path », a colon and a short French reason.
#pragma once

#include <QString>
#include <system_error>

namespace kelvora {

// The short reason for a file-system error: not found, access refused, invalid name, disk
// full, or else the system's own description.
QString fileErrorReason(std::error_code error);

// "{operation} « {path} » : {reason}", the path in the system's display form.
QString fileErrorMessage(const QString& operation, const QString& path, std::error_code error);

}  // namespace kelvora
