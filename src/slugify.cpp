/*
 * Turns a name into a lower-case ASCII stem. slugCharacter maps each UTF-16 unit to a kept
 * character or a dash, and slugify joins the results, with a fixed text for names that leave
 * nothing.
 */
#include "src/slugify.h"

namespace kelvora {

namespace {

char16_t slugCharacter(char16_t c) {
  if (c >= u'a' && c <= u'z') return c;
  if (c >= u'A' && c <= u'Z') return c - u'A' + u'a';
  if (c >= u'0' && c <= u'9') return c;
  switch (c) {
    case u'à':
    case u'á':
    case u'â':
    case u'ä':
      return u'a';
    case u'ç':
      return u'c';
    case u'è':
    case u'é':
    case u'ê':
    case u'ë':
      return u'e';
    case u'î':
    case u'ï':
      return u'i';
    case u'ô':
    case u'ö':
      return u'o';
    case u'ù':
    case u'û':
    case u'ü':
      return u'u';
    default:
      return u'-';
  }
}

}  // namespace

QString slugify(const QString& text) {
  // Mapping and collapsing in one pass: a dash is written only between two kept pieces.
  QString slug;
  slug.reserve(text.size());
  bool pendingDash = false;
  for (const QChar qc : text) {
    const char16_t c = slugCharacter(qc.unicode());
    if (c == u'-') {
      // Dashes before the first kept character are dropped, and those ending the text are never
      // written: "Été 2024 !" gives "te-2024".
      pendingDash = !slug.isEmpty();
      continue;
    }
    if (pendingDash) slug += u'-';
    pendingDash = false;
    slug += QChar(c);
  }
  slug.truncate(60);
  return slug.isEmpty() ? QStringLiteral("sans-nom") : slug;
}

}  // namespace kelvora
