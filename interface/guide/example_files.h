// The example folder as the program ships it: embedded in the executable and read by its
// relative path "exemples/{file}", like every other content the interface serves itself.
#pragma once

#include <QByteArray>
#include <QString>

namespace kelvora {

// The outcome of one read: the text decoded as any data file is (UTF-8, malformed bytes as
// U+FFFD), or, when the read failed, the status of the failed request (404: no such file).
struct ExampleFileRead {
  int status = 200;
  QString text;

  bool ok() const { return status == 200; }
};

// "exemples/{file}" among the embedded content; `file` is a path inside the folder such as
// "reels/manchots.csv". A path that climbs out of the folder is not found.
ExampleFileRead readExampleFile(const QString& file);

// The raw bytes, empty when the file is not shipped (the generator's test compares them).
QByteArray exampleFileBytes(const QString& file);

// Whether the folder ships that file: a public dataset that could not be obtained is left out,
// and with it the entries that read it.
bool exampleFileShipped(const QString& file);

// The folder of the example files that the program cannot ship and that the user prepared
// (the data folder's "exemples"), set once at start; empty: none. A file of the example folder
// that is not embedded is read from there.
void setPreparedExampleFolder(const QString& folder);
const QString& preparedExampleFolder();

// The path of a prepared file in that folder (empty without a folder), whether it exists or not.
QString preparedExamplePath(const QString& file);

// Whether the file can be read: shipped, or prepared.
bool exampleFileAvailable(const QString& file);

}  // namespace kelvora
