/*
 * Gives the rest of the program the operating system's file operations with Qt types. Each wrapper
 * turns its QString paths into native paths with nativePath, calls the matching os:: function, and
 * turns a failure into a Portuguese reason through systemErrorText. Success comes back as an empty
 * text, except createPrivateFile, which returns the file and fills error, and the two yes/no
 * queries. The folder check and the file read turn their own outcome codes into specific messages.
 * No state is kept between calls.
 */
#include "platform/PrivateFiles.h"

#include "platform/NativePath.h"
#include "platform/SystemSession.h"

#include <QFileInfo>

QString systemErrorText(const std::error_code& error)
{
    if (error == std::errc::no_space_on_device)
        return QStringLiteral("disco cheio");
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        return QStringLiteral("sem permissão");
    if (error == std::errc::read_only_file_system)
        return QStringLiteral("sistema de arquivos somente leitura");
    if (error == std::errc::no_such_file_or_directory)
        return QStringLiteral("não existe");
    if (error == std::errc::file_exists)
        return QStringLiteral("já existe um arquivo com esse nome");
    if (error == std::errc::too_many_symbolic_link_levels)
        return QStringLiteral("é um link simbólico");
    if (error == std::errc::io_error)
        return QStringLiteral("erro de entrada e saída do disco");
    if (error == std::errc::not_a_directory)
        return QStringLiteral("parte do caminho não é uma pasta");
    // Any reason not listed above falls back to the system's own message, decoded from the local
    // 8-bit encoding.
    return QString::fromLocal8Bit(error.message());
}

QString preparePrivateFolder(const QString& folder)
{
    // A relative folder is made absolute against the current directory before it is converted to a
    // native path.
    const os::FolderCheck check = os::preparePrivateFolder(nativePath(QFileInfo(folder).absoluteFilePath()));
    switch (check.problem) {
    case os::FolderProblem::None:
        return {};
    case os::FolderProblem::SystemError:
        return systemErrorText(check.error);
    case os::FolderProblem::NotAFolder:
        return QStringLiteral("não é uma pasta");
    case os::FolderProblem::OtherOwner:
        return QStringLiteral("a pasta pertence a outro usuário");
    case os::FolderProblem::OthersCanWrite:
        // posixMode stays -1 where the system has no permission bits. Otherwise it is written in
        // octal, padded to four digits: mode 0757 (decimal 495) shows as "0757".
        if (check.posixMode >= 0)
            return QStringLiteral("outros usuários podem gravar na pasta (permissões %1; use chmod 700)")
                .arg(check.posixMode, 4, 8, QLatin1Char('0'));
        return QStringLiteral("outros usuários podem gravar na pasta (tire deles a permissão de gravar)");
    }
    // Reached only for a problem value outside the enumerators the switch names.
    return {};
}

os::File createPrivateFile(const QString& path, QString& error)
{
    std::error_code reason;
    os::File file = os::createPrivateFile(nativePath(path), reason);
    // On success error is left as it was, so callers test isOpen() rather than the text.
    if (!file.isOpen())
        error = systemErrorText(reason);
    return file;
}

bool fileLockedByOther(const QString& path) { return os::fileLockedByOther(nativePath(path)); }

QString renameWithoutReplacing(const QString& from, const QString& to)
{
    std::error_code error;
    return os::renameWithoutReplacing(nativePath(from), nativePath(to), error) ? QString()
                                                                               : systemErrorText(error);
}

QString syncFolder(const QString& folder)
{
    std::error_code error;
    return os::syncFolder(nativePath(folder), error) ? QString() : systemErrorText(error);
}

QString readRegularFile(const QString& path, qint64 maxSize, QByteArray& contents)
{
    std::string bytes;
    const os::ReadResult result = os::readRegularFile(nativePath(path), std::uint64_t(maxSize), bytes);
    switch (result.outcome) {
    case os::ReadOutcome::Read:
        contents = QByteArray::fromStdString(bytes);
        return {};
    case os::ReadOutcome::Failed:
        return systemErrorText(result.error);
    case os::ReadOutcome::NotRegular:
        // A directory, a socket, or a symlink that was not followed all get the generic text.
        switch (result.type) {
        case os::FileType::Fifo:
            return QStringLiteral("não é um arquivo comum: é um pipe (FIFO)");
        case os::FileType::Device:
            return QStringLiteral("não é um arquivo comum: é um dispositivo");
        default:
            return QStringLiteral("não é um arquivo comum");
        }
    case os::ReadOutcome::TooLarge:
        // Both numbers are in bytes. A 5000-byte file against a limit of 4096 reads "tem 5000
        // bytes, ... (4096)".
        return QStringLiteral("tem %1 bytes, mais do que um arquivo de restauração pode ter (%2)")
            .arg(result.size)
            .arg(maxSize);
    }
    return {};
}

bool processExists(qint64 pid) { return os::processExists(pid); }
