/*
 * Tests removeByteCdx, which clears byte 28 of a file when it holds 1. It leaves the other bytes
 * and the length as they were, and leaves the file unwritten when the byte holds any of the other
 * tested values. The fixture writes throwaway files into a temporary folder and sets their times
 * to one fixed instant, so untouchedSinceWritten can tell whether a call wrote anything. Further
 * tests cover files too short to have byte 28, a second open handle, and the Exception carrying
 * the path and the system's reason for a missing file or a folder.
 */
#include "toolkit/DbfHeaderFix.h"

#include "platform/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

using namespace conversao;

namespace {

// The expected reason is built from the same errno text the library gives, so the ENOENT and
// EISDIR checks do not hard-code a message.
QString reason(int error) { return QString::fromStdString(std::generic_category().message(error)); }

class DbfHeaderFix : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // A header-like file whose bytes all differ, with the flags byte at 28 when it is long enough.
    QString writeTable(int size, unsigned char flags)
    {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char(0x30 + i);
        // A file of 28 bytes or fewer has no byte 28, so the flags argument has no effect there.
        if (size > 28)
            bytes[28] = char(flags);
        const QString path = dir_.filePath(QStringLiteral("FTCLI01.DBF"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        // An old fixed time shows whether anything was written afterwards.
        const timespec times[2] = {{978307200, 0}, {978307200, 0}};
        // Access and modification times are both set, following the path as given, and the call
        // must succeed for the later checks to mean anything.
        EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        return path;
    }

    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    static bool untouchedSinceWritten(const QString& path)
    {
        struct stat info { };
        // Only the whole seconds of the modification time are compared with the value the helpers
        // set.
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 && info.st_mtim.tv_sec == 978307200;
    }

    QTemporaryDir dir_;
};

TEST_F(DbfHeaderFix, ClearsTheMarkAndNothingElse)
{
    // 29 is the shortest file that has byte 28.
    for (int size : {29, 4096}) {
        const QString path = writeTable(size, 1);
        QByteArray expected = contents(path);
        expected[28] = '\0';
        removeByteCdx(path);
        EXPECT_EQ(contents(path), expected) << size;
        // A second call finds 0 and writes nothing.
        const timespec times[2] = {{978307200, 0}, {978307200, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
        removeByteCdx(path);
        EXPECT_TRUE(untouchedSinceWritten(path));
    }
}

TEST_F(DbfHeaderFix, OtherFlagValuesAreNotWritten)
{
    // 0x81 and 0xFF have the low bit set yet are left alone, so the function tests for the value
    // 1, not for that bit.
    for (unsigned char flags : {0, 2, 3, 0x81, 0xFF}) {
        const QString path = writeTable(64, flags);
        const QByteArray before = contents(path);
        removeByteCdx(path);
        EXPECT_EQ(contents(path), before) << int(flags);
        EXPECT_TRUE(untouchedSinceWritten(path)) << int(flags);
    }
}

TEST_F(DbfHeaderFix, ShortFileIsLeftAlone)
{
    for (int size : {0, 28}) {
        const QString path = writeTable(size, 0);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // In the 28-byte file byte 27 is set to 1. This shows the function neither reads a
        // neighbouring byte nor extends the file to reach byte 28.
        if (size > 0) {
            file.seek(size - 1);
            file.write("\x01", 1);  // a 1 just before where the mark would stand
        }
        file.close();
        const QByteArray before = contents(path);
        removeByteCdx(path);
        EXPECT_EQ(contents(path), before) << size;
        // The size check shows no byte was appended.
        EXPECT_EQ(QFileInfo(path).size(), size);
    }
}

TEST_F(DbfHeaderFix, WorksWhileAnotherHandleHasTheFileOpen)
{
    const QString path = writeTable(64, 1);
    QFile other(path);
    // Unbuffered so that the read of byte 28 below goes to the file and not to a buffer filled
    // before the call.
    ASSERT_TRUE(other.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    removeByteCdx(path);
    ASSERT_TRUE(other.seek(28));
    EXPECT_EQ(other.read(1), QByteArray(1, '\0'));
    // The other holder can still write.
    ASSERT_TRUE(other.seek(0));
    EXPECT_EQ(other.write("\x03", 1), 1);
}

TEST_F(DbfHeaderFix, MissingFileRaisesOpenErrorAndCreatesNothing)
{
    const QString path = dir_.filePath(QStringLiteral("missing/FTMOD01.DBF"));
    const QString sibling = dir_.filePath(QStringLiteral("FTMOD01.DBF"));
    for (const QString& p : {path, sibling}) {
        try {
            removeByteCdx(p);
            ADD_FAILURE() << "no error for " << p.toStdString();
        } catch (const Exception& error) {
            EXPECT_TRUE(error.message().contains(p)) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(reason(ENOENT))) << error.message().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(p));
    }
}

TEST_F(DbfHeaderFix, FolderCannotBeOpenedForWriting)
{
    try {
        removeByteCdx(dir_.path());
        ADD_FAILURE() << "no error for a folder";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.message().contains(dir_.path())) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(reason(EISDIR))) << error.message().toStdString();
    }
}

}  // namespace
