/*
 * Exercises the os file layer against real files, each test in its own Scratch folder that is
 * removed when the test ends. The tests cover private files that never replace an existing name,
 * File handles that move and close, locks seen from outside, and renames that refuse a taken name.
 * They also cover in-place updates, status queries with identity and link counts, size-limited
 * reads and private folders. Failures come back as std::error_code values, which are compared
 * against std::errc conditions.
 */
#include "platform/SystemFiles.h"

#include "Scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using os::FileType;

// Writes the whole string and keeps only the success flag; the error code is dropped.
bool writeAll(os::File& file, const std::string& text)
{
    std::error_code error;
    return file.write(text.data(), text.size(), error);
}

TEST(SystemFiles, APrivateFileIsNewAndNeverReplacesAnother)
{
    const Scratch scratch;
    std::error_code error;
    // A failure shows as a File that is not open, with the reason in error.
    os::File file = os::createPrivateFile(scratch / "a.sql", error);
    ASSERT_TRUE(file.isOpen()) << error.message();
    ASSERT_TRUE(writeAll(file, "primeiro"));
    EXPECT_TRUE(file.sync(error)) << error.message();
    file.close();
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(Scratch::read(scratch / "a.sql"), "primeiro");

    // A second create on the same name fails with file_exists and leaves "primeiro" untouched.
    const os::File again = os::createPrivateFile(scratch / "a.sql", error);
    EXPECT_FALSE(again.isOpen());
    EXPECT_EQ(error, std::errc::file_exists);
    EXPECT_EQ(Scratch::read(scratch / "a.sql"), "primeiro");

    error.clear();
    // No parent folder is made, so a missing folder gives no_such_file_or_directory.
    EXPECT_FALSE(os::createPrivateFile(scratch / "sem-pasta" / "a.sql", error).isOpen());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(SystemFiles, AFileHandleMovesAndClosesOnce)
{
    const Scratch scratch;
    std::error_code error;
    os::File first = os::createPrivateFile(scratch / "a", error);
    // A moved-from File reads as closed, so only the new owner will close the file.
    os::File second = std::move(first);
    EXPECT_FALSE(first.isOpen());
    ASSERT_TRUE(second.isOpen());
    EXPECT_TRUE(writeAll(second, "x"));
    os::File third = os::createPrivateFile(scratch / "b", error);
    third = std::move(second);  // b's handle closed here, a's taken over
    EXPECT_TRUE(writeAll(third, "y"));
    third.close();
    // Both writes reach a: "x" through second, then "y" through third after the move assignment,
    // giving "xy".
    EXPECT_EQ(Scratch::read(scratch / "a"), "xy");
}

// Permission bits exist only on POSIX; Windows gives the file an owner-only DACL, which wine
// keeps but does not enforce.
#ifndef _WIN32
TEST(SystemFiles, APrivateFileIsTheOwnersAloneAndNotMadeThroughALink)
{
    const Scratch scratch;
    std::error_code error;
    ASSERT_TRUE(os::createPrivateFile(scratch / "a", error).isOpen());
    // The file gets exactly owner read and write, 0600, with no group or other bits.
    EXPECT_EQ(std::filesystem::status(scratch / "a").permissions(),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The link points at a name that does not exist. Creating through the link must fail and must
    // not create that target.
    std::filesystem::create_symlink(scratch / "alvo", scratch / "link");
    EXPECT_FALSE(os::createPrivateFile(scratch / "link", error).isOpen());
    EXPECT_FALSE(std::filesystem::exists(scratch / "alvo"));
}
#endif

TEST(SystemFiles, ALockIsSeenByOthersUntilItsFileCloses)
{
    const Scratch scratch;
    std::error_code error;
    os::File file = os::createPrivateFile(scratch / "a", error);
    // The file is open but not yet locked here, and an open handle alone is not reported as a
    // lock.
    EXPECT_FALSE(os::fileLockedByOther(scratch / "a"));
    ASSERT_TRUE(file.tryLock());
    EXPECT_TRUE(os::fileLockedByOther(scratch / "a"));
    // The lock keeps no reader out of the data.
    ASSERT_TRUE(writeAll(file, "linha"));
    std::string contents;
    EXPECT_EQ(os::readRegularFile(scratch / "a", 100, contents).outcome, os::ReadOutcome::Read);
    EXPECT_EQ(contents, "linha");
    file.close();
    EXPECT_FALSE(os::fileLockedByOther(scratch / "a"));
    // A missing file reports no lock rather than failing.
    EXPECT_FALSE(os::fileLockedByOther(scratch / "nenhum"));
}

TEST(SystemFiles, ARenameTakesOnlyAFreeNameEvenWhileTheFileIsOpen)
{
    const Scratch scratch;
    std::error_code error;
    os::File file = os::createPrivateFile(scratch / "a.partial", error);
    ASSERT_TRUE(file.tryLock());
    ASSERT_TRUE(writeAll(file, "novo"));
    scratch.write("tomado.sql", "antigo");

    // The taken name is refused even though the source exists, and the old contents "antigo" stay.
    EXPECT_FALSE(os::renameWithoutReplacing(scratch / "a.partial", scratch / "tomado.sql", error));
    EXPECT_EQ(error, std::errc::file_exists);
    EXPECT_EQ(Scratch::read(scratch / "tomado.sql"), "antigo");

    error.clear();
    EXPECT_TRUE(os::renameWithoutReplacing(scratch / "a.partial", scratch / "a.sql", error))
        << error.message();
    // Flushes the folder that now holds the new name. This succeeds for an existing folder and
    // fails for a missing one.
    EXPECT_TRUE(os::syncFolder(scratch.path(), error)) << error.message();
    // The handle opened under the old name keeps writing into the renamed file, so a.sql ends as
    // "novo e mais".
    EXPECT_TRUE(writeAll(file, " e mais"));
    file.close();
    EXPECT_FALSE(std::filesystem::exists(scratch / "a.partial"));
    EXPECT_EQ(Scratch::read(scratch / "a.sql"), "novo e mais");

    EXPECT_FALSE(os::renameWithoutReplacing(scratch / "nenhum", scratch / "b", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(os::syncFolder(scratch / "nenhuma", error));
}

#ifndef _WIN32
TEST(SystemFiles, ARenameDoesNotReplaceADanglingLink)
{
    const Scratch scratch;
    scratch.write("a", "x");
    std::filesystem::create_symlink(scratch / "nenhum", scratch / "link");
    std::error_code error;
    // Even a link to a missing target counts as a taken name. The rename fails, the link stays and
    // a is not moved.
    EXPECT_FALSE(os::renameWithoutReplacing(scratch / "a", scratch / "link", error));
    EXPECT_TRUE(std::filesystem::is_symlink(scratch / "link"));
    EXPECT_TRUE(std::filesystem::exists(scratch / "a"));
}
#endif

TEST(SystemFiles, AFileOpenedForUpdateIsPatchedInPlaceAndNeverCreated)
{
    const Scratch scratch;
    // The file holds 28 filler bytes, then 0x01 at offset 28, then "resto". The byte at offset 28
    // is the one read and then patched.
    const auto path = scratch.write("t.dbf", std::string(28, 'h') + '\x01' + "resto");
    std::error_code error;
    os::File file = os::openForUpdate(path, error);
    ASSERT_TRUE(file.isOpen()) << error.message();
    char byte = 0;
    EXPECT_EQ(file.readAt(28, &byte, 1, error), 1);
    EXPECT_EQ(byte, '\x01');
    // Writes a single zero byte at offset 28 without truncating, so the trailing "resto" survives.
    EXPECT_TRUE(file.writeAt(28, "\0", 1, error));
    // A read past the end returns 0 bytes rather than failing.
    EXPECT_EQ(file.readAt(100, &byte, 1, error), 0) << "past the end";
    file.close();
    EXPECT_EQ(Scratch::read(path), std::string(28, 'h') + '\0' + "resto");

    // openForUpdate never creates a file. A missing path fails with no_such_file_or_directory and
    // leaves nothing behind.
    EXPECT_FALSE(os::openForUpdate(scratch / "nenhum.dbf", error).isOpen());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(std::filesystem::exists(scratch / "nenhum.dbf"));
    error.clear();
    EXPECT_FALSE(os::openForUpdate(scratch.path(), error).isOpen()) << "a folder";
    EXPECT_TRUE(error);
}

TEST(SystemFiles, AStatusTellsTheKindSizeOwnerAndLinks)
{
    const Scratch scratch;
    const auto file = scratch.write("a", "12345");
    struct Case {
        std::filesystem::path path;
        FileType type;
    };
    // A missing file and a file under a missing folder both give Missing without setting error, so
    // Missing is a result, not a failure.
    for (const Case& c : {Case {file, FileType::Regular}, Case {scratch.path(), FileType::Directory},
             Case {scratch / "nenhum", FileType::Missing},
             Case {scratch / "nenhuma" / "a", FileType::Missing}, Case {kDevice, FileType::Device}}) {
        std::error_code error;
        EXPECT_EQ(os::fileStatus(c.path, error).type, c.type) << c.path;
        EXPECT_FALSE(error) << c.path << ": " << error.message();
    }
    std::error_code error;
    const os::FileStatus status = os::fileStatus(file, error);
    EXPECT_EQ(status.size, 5u);
    EXPECT_EQ(status.linkCount, 1u);
    // The file was just written by this process, so it belongs to the current user and has one
    // link.
    EXPECT_TRUE(status.ownedByCurrentUser);
}

TEST(SystemFiles, AChangeIdentityFollowsTheFileNotItsName)
{
    const Scratch scratch;
    const auto a = scratch.write("a", "12345");
    scratch.write("b", "12345");
    std::error_code error;
    // A hard link makes a and a2 one file: the count becomes 2 and both names give equal
    // identities. b, with the same contents, is a different file.
    ASSERT_TRUE(os::createHardLink(a, scratch / "a2", error)) << error.message();
    const os::FileStatus first = os::fileStatus(a, error);
    EXPECT_EQ(first.linkCount, 2u);
    EXPECT_EQ(os::fileStatus(scratch / "a2", error).identity, first.identity);
    EXPECT_FALSE(os::fileStatus(scratch / "b", error).identity.sameFile(first.identity));

    // The change time has the clock's grain, coarser than a write's duration.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ofstream(a, std::ios::binary | std::ios::app) << "6";
    const os::FileStatus second = os::fileStatus(a, error);
    // Appending one byte keeps a's identity but changes its change time, and the size goes from 5
    // to 6.
    EXPECT_TRUE(second.identity.sameFile(first.identity));
    EXPECT_NE(second.identity.changeTime, first.identity.changeTime);
    EXPECT_EQ(second.size, 6u);

    // Removing the second name drops the count back to 1. Removing it again fails with
    // no_such_file_or_directory.
    EXPECT_TRUE(os::removeFile(scratch / "a2", error));
    EXPECT_EQ(os::fileStatus(a, error).linkCount, 1u);
    EXPECT_FALSE(os::removeFile(scratch / "a2", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

#ifndef _WIN32
TEST(SystemFiles, AStatusOfALinkItselfOnlyWhenAsked)
{
    const Scratch scratch;
    const auto file = scratch.write("a", "x");
    std::filesystem::create_symlink(file, scratch / "link");
    std::error_code error;
    // By default the status follows the link to its regular target. Links::DoNotFollow reports the
    // link itself.
    EXPECT_EQ(os::fileStatus(scratch / "link", error).type, FileType::Regular);
    EXPECT_EQ(os::fileStatus(scratch / "link", error, os::Links::DoNotFollow).type, FileType::SymLink);
}
#endif

TEST(SystemFiles, AReaderTakesOnlyARegularFileWithinItsLimit)
{
    const Scratch scratch;
    const auto file = scratch.write("a.sql", "0123456789");
    struct Case {
        std::filesystem::path path;
        std::uint64_t limit;
        os::ReadOutcome outcome;
        FileType type;
    };
    // The limit is inclusive: limit 10 reads the ten-byte file and limit 9 refuses it. type is
    // compared only for NotRegular outcomes.
    for (const Case& c : {Case {file, 10, os::ReadOutcome::Read, FileType::Missing},
             Case {file, 9, os::ReadOutcome::TooLarge, FileType::Missing},
             Case {scratch.path(), 100, os::ReadOutcome::NotRegular, FileType::Directory},
             Case {kDevice, 100, os::ReadOutcome::NotRegular, FileType::Device},
             Case {scratch / "nenhum", 100, os::ReadOutcome::Failed, FileType::Missing}}) {
        std::string contents;
        const os::ReadResult result = os::readRegularFile(c.path, c.limit, contents);
        EXPECT_EQ(result.outcome, c.outcome) << c.path << " limit " << c.limit;
        if (c.outcome == os::ReadOutcome::NotRegular) {
            EXPECT_EQ(result.type, c.type) << c.path;
        }
        // contents stays empty for every outcome but Read.
        EXPECT_EQ(contents, c.outcome == os::ReadOutcome::Read ? "0123456789" : "") << c.path;
    }
    std::string contents;
    // TooLarge still reports the file's real size, 10 against a limit of 9, and Failed carries the
    // system error.
    EXPECT_EQ(os::readRegularFile(file, 9, contents).size, 10u);
    EXPECT_EQ(
        os::readRegularFile(scratch / "nenhum", 9, contents).error, std::errc::no_such_file_or_directory);
}

TEST(SystemFiles, APrivateFolderIsMadeWithItsParentsAndRefusedWhenNotAFolder)
{
    const Scratch scratch;
    const auto folder = scratch / "x" / "y" / "restauracao";
    // Creates the missing parents x and y along with the folder. A second call on the existing
    // folder also succeeds.
    EXPECT_EQ(os::preparePrivateFolder(folder).problem, os::FolderProblem::None);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(os::preparePrivateFolder(folder).problem, os::FolderProblem::None) << "already there";
    std::error_code error;
    EXPECT_TRUE(os::createPrivateFile(folder / "a.sql", error).isOpen()) << "a private file goes in";

    scratch.write("arquivo", "x");
    // A regular file at the path gives NotAFolder. A path beneath a file fails in the system,
    // giving SystemError with error set.
    EXPECT_EQ(os::preparePrivateFolder(scratch / "arquivo").problem, os::FolderProblem::NotAFolder);
    const os::FolderCheck below = os::preparePrivateFolder(scratch / "arquivo" / "sub");
    EXPECT_EQ(below.problem, os::FolderProblem::SystemError);
    EXPECT_TRUE(below.error);
}

#ifndef _WIN32
TEST(SystemFiles, APrivateFolderIsClosedToOthersWhatever)
{
    const Scratch scratch;
    const auto folder = scratch / "restauracao";
    ASSERT_EQ(os::preparePrivateFolder(folder).problem, os::FolderProblem::None);
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
    // Opening the folder to everyone is then reported as OthersCanWrite, with posixMode carrying
    // the actual 0777.
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    const os::FolderCheck open = os::preparePrivateFolder(folder);
    EXPECT_EQ(open.problem, os::FolderProblem::OthersCanWrite);
    EXPECT_EQ(open.posixMode, 0777);
}
#endif

}  // namespace
