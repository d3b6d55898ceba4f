/*
 * Picks the text shown for an exception by testing its class from the most specific to the most
 * general.
 */
#include "interface/shell/core/errors.h"

#include <new>

namespace kelvora {

QString errorText(const std::exception& error) {
  // Tested before KelvoraError, its base class, which would otherwise match first and drop the
  // hint.
  if (const auto* importError = dynamic_cast<const ImportError*>(&error)) {
    if (importError->hint() && !importError->hint()->isEmpty())
      return importError->message() + QChar(' ') + *importError->hint();
    return importError->message();
  }
  if (const auto* own = dynamic_cast<const KelvoraError*>(&error)) return own->message();
  if (dynamic_cast<const std::bad_alloc*>(&error))
    return QStringLiteral("Mémoire insuffisante pour cette opération.");
  return QString::fromUtf8(error.what());
}

QString errorText(std::exception_ptr error) {
  // Rethrowing a null exception_ptr is undefined behaviour.
  if (!error) return QString();
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errorText(e);
  } catch (...) {
    return QStringLiteral("Erreur inconnue");
  }
}

}  // namespace kelvora
