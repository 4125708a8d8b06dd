// Things that are not regular files, given as a source table or as the destination, are refused
// before they are opened: a FIFO would block the open forever.

#include "platform/Error.h"
#include "platform/db/IBDatabase.h"
#include "platform/dbf/DbfTable.h"
#include "platform/dbf/TQuery.h"
#include "support/DestinationDatabase.h"
#include "testing/DbfWriter.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

template <typename Open> QString failureOf(Open open)
{
    try {
        open();
    } catch (const Exception& error) {
        return error.message();
    }
    return QStringLiteral("<opened>");
}

}  // namespace

TEST(NonRegularFiles, SourceTablesAreRefusedBeforeTheyAreOpened)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("FTCLI01.DBF")).constData(), 0600), 0);
    ASSERT_TRUE(folder.mkdir(QStringLiteral("ftmod01.dbf")));
    {
        DbfWriter writer(folder.filePath("OUTRA.DBF"), {{"NOME", 'C', 4}});
        writer.addRow({"a"});
        writer.finish();
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("OUTRA.CPG")).constData(), 0600), 0);

    const struct {
        const char* file;
        const char* kind;
    } cases[] = {
        {"FTCLI01.DBF", "um pipe (FIFO)"}, {"ftmod01.dbf", "um diretório"}, {"OUTRA.CPG", "um pipe (FIFO)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString table = QString::fromLatin1(c.file).endsWith(QLatin1String(".CPG"))
            ? folder.filePath("OUTRA.DBF")
            : folder.filePath(QString::fromLatin1(c.file));
        const QString message = failureOf([&] { DbfTable t(table); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.kind))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.file))) << message.toStdString();
    }
    EXPECT_TRUE(failureOf([&] {
        DbfTable t(QStringLiteral("/dev/zero"));
    }).contains(QStringLiteral("um dispositivo")));

    // Through the query, as the run meets it: the FIFO in place of the clients' table.
    TQuery query;
    query.DatabaseName = dir.path();
    query.SQL = {QStringLiteral("select * from FTCLI01")};
    try {
        query.Open();
        ADD_FAILURE() << "opened";
    } catch (const SourceError& error) {
        EXPECT_EQ(error.kind(), SourceErrorKind::UnsupportedFormat) << error.what();
    }
}

TEST(NonRegularFiles, DestinationsAreRefusedBeforeTheEngineSeesThem)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("LOJA.FB"));
    const QString escaping = dir.filePath(QStringLiteral("LO\x1b[2JJA.FB"));  // a terminal escape in the name
    for (const QString& name : {fifo, escaping})
        ASSERT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    for (const QString& target : {fifo, escaping, dir.path(), QStringLiteral("/dev/null")}) {
        SCOPED_TRACE(target.toStdString());
        TIBDatabase db;
        db.DatabaseName = target;
        const QString message = failureOf([&] { db.Open(); });
        EXPECT_TRUE(message.contains(QStringLiteral("não é um arquivo de banco de dados")))
            << message.toStdString();
        EXPECT_FALSE(message.contains(QChar(0x1b)));
        EXPECT_FALSE(db.Connected());
    }
}

TEST(LocalDestination, AnExistingFileIsAFileEvenWithAColonInItsName)
{
    QTemporaryDir dir;
    {
        TIBDatabase creator;
        creator.DatabaseName = dir.filePath(QStringLiteral("ab.fb"));
        creator.CreateDatabase(QStringLiteral("NONE"), 4096);
        creator.Close();
    }
    ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("ab.fb")), dir.filePath(QStringLiteral("a:b.fb"))));
    // A second name left by a run killed while it attached (no such process any more).
    ASSERT_EQ(::link(QFile::encodeName(dir.filePath(QStringLiteral("a:b.fb"))).constData(),
                  QFile::encodeName(dir.filePath(QStringLiteral(".receitas-999999999-1.fdb"))).constData()),
        0);
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const QString& name :
        {QStringLiteral("a:b.fb"), QStringLiteral("./a:b.fb"), dir.filePath("a:b.fb")}) {
        SCOPED_TRACE(name.toStdString());
        TIBDatabase db;
        db.DatabaseName = name;
        EXPECT_EQ(failureOf([&] { db.Open(); }), QStringLiteral("<opened>"));
        // The engine reached it through a second name, gone once the attach is over; stale
        // ones gone too.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"a:b.fb"});
        db.Close();
    }
    // Missing as a file, the same name still means host "a".
    TIBDatabase remote;
    remote.DatabaseName = QStringLiteral("a:c.fb");
    EXPECT_FALSE(failureOf([&] { remote.Open(); }).contains(QStringLiteral("No such file")));
    QDir::setCurrent(previous);
}

// A run killed while it attached a path with a colon leaves its second name; the next attach of
// any database in that folder removes it, but never one that has become the database's last name.
TEST(LocalDestination, TheNextRunRemovesASecondNameLeftByAKilledRun)
{
    QTemporaryDir dir;
    for (const char* name : {"LOJA.FB", "OUTRA.FB"}) {
        TIBDatabase creator;
        creator.DatabaseName = dir.filePath(QString::fromLatin1(name));
        creator.CreateDatabase(QStringLiteral("NONE"), 4096);
        creator.Close();
    }
    const auto link = [&](const char* target, const char* name) {
        return ::link(QFile::encodeName(dir.filePath(QString::fromLatin1(target))).constData(),
            QFile::encodeName(dir.filePath(QString::fromLatin1(name))).constData());
    };
    // No such process any more; the second one's database was since removed under its own name.
    ASSERT_EQ(link("LOJA.FB", ".receitas-999999999-1.fdb"), 0);
    ASSERT_EQ(link("OUTRA.FB", ".receitas-999999999-2.fdb"), 0);
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("OUTRA.FB"))));

    TIBDatabase db;
    db.DatabaseName = dir.filePath(QStringLiteral("LOJA.FB"));
    db.Open();
    db.Close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        (QStringList {".receitas-999999999-2.fdb", "LOJA.FB"}));
}
