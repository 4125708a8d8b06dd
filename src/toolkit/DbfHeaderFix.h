#pragma once

#include <QString>

namespace conversao {

// Clears the production-index mark of a dBase table file: byte 28 goes from exactly 1 to 0.
// Any other value, or a file shorter than 29 bytes, is left untouched and not written to.
// The file is opened for reading and writing without any lock, so other programs may keep it
// open meanwhile; it is never created. Throws Exception naming the path and the system's
// reason when the file cannot be opened or written; the file is closed on every path.
void removeByteCdx(const QString& nomeArquivo);

}  // namespace conversao
