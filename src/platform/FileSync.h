#pragma once

#include <QString>

class QFile;

// Durability of files the program must not lose once it has said they exist: written data
// forced to the disk, and a rename that survives a power cut. POSIX here; a Windows build
// would use FlushFileBuffers and MoveFileEx(MOVEFILE_WRITE_THROUGH).

// Flushes the file's buffers and forces its data to the disk. False on failure (errno kept).
bool syncToDisk(QFile& file);
// Forces a folder's entries (a file created or renamed in it) to the disk.
bool syncFolder(const QString& folder);
