#include "toolkit/DbfHeaderFix.h"

#include "platform/Error.h"
#include "platform/NativePath.h"
#include "platform/SystemFiles.h"

namespace conversao {

namespace {

    constexpr std::uint64_t kFlagsOffset = 28;
    constexpr unsigned char kProductionIndex = 1;

    [[noreturn]] void fail(const char* what, const QString& path, const std::error_code& error)
    {
        throw Exception(QStringLiteral("Cannot %1 the file \"%2\": %3")
                            .arg(QLatin1String(what), path, QString::fromStdString(error.message())));
    }

}  // namespace

void removeByteCdx(const QString& nomeArquivo)
{
    // Opened for update: a missing file stays missing, and no lock, so other holders keep their
    // access. Closed on every path with the handle.
    std::error_code error;
    os::File file = os::openForUpdate(nativePath(nomeArquivo), error);
    if (!file.isOpen())
        fail("open", nomeArquivo, error);

    unsigned char ByteRead = 0;
    // A failed or short read is no mark to clear, as for a file too short to hold one.
    if (file.readAt(kFlagsOffset, &ByteRead, 1, error) != 1 || ByteRead != kProductionIndex)
        return;

    const unsigned char cleared = 0;
    if (!file.writeAt(kFlagsOffset, &cleared, 1, error))
        fail("write", nomeArquivo, error);
}

}  // namespace conversao
