#include "toolkit/DbfHeaderFix.h"

#include "platform/Error.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace conversao {

namespace {

    constexpr off_t kFlagsOffset = 28;
    constexpr unsigned char kProductionIndex = 1;

    QString systemReason(int error) { return QString::fromStdString(std::generic_category().message(error)); }

    class FileHandle {
    public:
        explicit FileHandle(int fd) : fd_(fd) { }
        ~FileHandle() { ::close(fd_); }
        FileHandle(const FileHandle&) = delete;
        FileHandle& operator=(const FileHandle&) = delete;
        int fd() const { return fd_; }

    private:
        int fd_;
    };

    [[noreturn]] void fail(const char* what, const QString& path, int error)
    {
        throw Exception(QStringLiteral("Cannot %1 the file \"%2\": %3")
                            .arg(QLatin1String(what), path, systemReason(error)));
    }

}  // namespace

void removeByteCdx(const QString& nomeArquivo)
{
    // Plain open(2): no O_CREAT, so a missing file stays missing, and no lock, so other
    // holders keep their access.
    const QByteArray encoded = QFile::encodeName(nomeArquivo);
    int fd;
    do
        fd = ::open(encoded.constData(), O_RDWR | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        fail("open", nomeArquivo, errno);
    const FileHandle file(fd);

    unsigned char ByteRead = 0;
    ssize_t got;
    do
        got = ::pread(file.fd(), &ByteRead, 1, kFlagsOffset);
    while (got < 0 && errno == EINTR);
    // A failed or short read is no mark to clear, as for a file too short to hold one.
    if (got != 1 || ByteRead != kProductionIndex)
        return;

    const unsigned char cleared = 0;
    ssize_t written;
    do
        written = ::pwrite(file.fd(), &cleared, 1, kFlagsOffset);
    while (written < 0 && errno == EINTR);
    if (written != 1)
        fail("write", nomeArquivo, written < 0 ? errno : EIO);
}

}  // namespace conversao
