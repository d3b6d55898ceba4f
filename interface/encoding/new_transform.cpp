/*
 * Creates transforms and tests with their starting content. Both take their ids from timeId, which
 * needs the ids already in use to avoid a clash.
 */
#include "interface/encoding/new_transform.h"

#include <QDateTime>

namespace kelvora {

QString defaultTransformCode() {
  // "deux mots" gives [9, 2]. The filter removes the empty pieces that split leaves around outer
  // spaces or for an empty text, so a missing value gives [0, 0].
  return QStringLiteral(
      "// value : la valeur de la cellule ; row : toute la ligne { colonne: valeur }.\n"
      "// Rendre un nombre, ou une liste de nombres toujours de la même longueur.\n"
      "function transform(value, row) {\n"
      "  const text = value === null || value === undefined ? \"\" : String(value);\n"
      "  const words = text.split(/\\s+/).filter((word) => word.length > 0);\n"
      "  return [text.length, words.length];\n"
      "}\n");
}

QString timeId(const QString& prefix, const QStringList& taken) {
  // Kept outside the loop so that each clash moves on by one millisecond without reading the clock
  // again.
  qint64 ms = QDateTime::currentMSecsSinceEpoch();
  QString id = prefix + QString::number(ms, 36);
  while (taken.contains(id)) id = prefix + QString::number(++ms, 36);
  return id;
}

// The count serves only the displayed name; uniqueness rests on takenIds alone.
CustomTransform newCustomTransform(int existingCount, const QStringList& takenIds) {
  CustomTransform transform;
  transform.id = timeId(QStringLiteral("js-"), takenIds);
  transform.name = QStringLiteral("Transformation %1").arg(existingCount + 1);
  transform.version = 1;
  transform.code = defaultTransformCode();
  return transform;
}

TransformTest newTransformTest(const CustomTransform& transform, QString value, QString row,
                               QString expected) {
  // Only this transform's tests are compared, so an id is unique within its transform.
  QStringList taken;
  for (const TransformTest& test : transform.tests) taken << test.id;
  return TransformTest{timeId(QStringLiteral("t"), taken), std::move(value), std::move(row),
                       std::move(expected)};
}

}  // namespace kelvora
