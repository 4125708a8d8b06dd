// The dBase reader under arbitrary bytes: opening a table and reading every record the way the
// source query does must end in a table or a SourceError, never in a crash, a hang or a read
// outside its buffers.

#include "fuzz/DbfReaderFuzz.h"

#include "platform/Error.h"
#include "platform/dbf/DbfTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The reader opens files by name, so each input goes to the same scratch file.
QString scratchFile()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("FTMOD01.DBF"));
    return path;
}

void readWhole(DbfTable& table)
{
    for (qint64 i = 0; i < table.recordCount(); ++i) {
        const char* record = table.record(i);
        table.checkRecord(record, i);
        if (DbfTable::isDeleted(record))
            continue;
        for (int f = 0; f < table.fields().size(); ++f) {
            if (table.isNull(record, f))
                continue;
            const QByteArrayView bytes = table.fieldBytes(record, f);
            table.text(f, bytes);
            const char type = table.fields()[f].type;
            if (type == 'D' || type == 'T')
                table.date(f, bytes);
        }
    }
    table.finishReading();
}

}  // namespace

int readDbfBytes(const uint8_t* data, size_t size)
{
    const QString path = scratchFile();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        DbfTable table(path);
        readWhole(table);
    } catch (const SourceError&) {
        // Damage reported as such is the expected outcome for most inputs.
    }
    return 0;
}
