/*
 * Lets tests hold a correction run at a chosen prescription. SharedEngineRoot builds a private
 * engine root in SuperClassic mode so that isql-fb and the program can open one file embedded at
 * once. countArrivalsAt installs a trigger that bumps a sequence whenever a delete reaches the
 * chosen row. RowHold starts isql-fb, updates that row without committing and reads the sequence
 * to learn that a delete is waiting. countArrivalsAt must run first, since the RowHold constructor
 * reads the sequence and holding() stays false if it cannot. release rolls the update back so the
 * run goes on.
 */
#include "support/RunHold.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "platform/db/IBTransaction.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <stdexcept>

namespace {

// The sequence name that both the trigger and RowHold's reads use.
constexpr char kSequence[] = "TESTE_CHEGADAS";

}  // namespace

// The engine folder is the parent of the canonical plugins path. Because every step is chained
// with &&, the first failure skips the rest and throws. firebird.conf is the installed one with
// the ServerMode line appended.
SharedEngineRoot::SharedEngineRoot()
{
    // The installed engine's files, linked; the character sets module copied, since loaded
    // through a linked folder its character sets stay undefined.
    const QString engine = QFileInfo(
        QFileInfo(QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0/plugins")).canonicalFilePath())
                               .path();
    const QDir root(dir_.filePath(QStringLiteral("root")));
    bool made = root.mkpath(QStringLiteral("intl")) && QDir().mkpath(dir_.filePath(QStringLiteral("lock")));
    for (const char* name : {"UDF", "firebird.msg", "lib", "plugins", "plugins.conf"})
        made = made && QFile::link(engine + u'/' + QLatin1String(name), root.filePath(QLatin1String(name)));
    for (const char* name : {"libfbintl.so", "fbintl.conf"})
        made = made
            && QFile::copy(
                QFileInfo(engine + QStringLiteral("/intl/") + QLatin1String(name)).canonicalFilePath(),
                root.filePath(QStringLiteral("intl/") + QLatin1String(name)));
    QFile system(engine + QStringLiteral("/firebird.conf")),
        conf(root.filePath(QStringLiteral("firebird.conf")));
    made = made && system.open(QIODevice::ReadOnly) && conf.open(QIODevice::WriteOnly)
        && conf.write(system.readAll() + "\nServerMode = SuperClassic\n") > 0;
    if (!made)
        throw std::runtime_error("cannot make the shared engine's root");
}

QProcessEnvironment SharedEngineRoot::variables() const
{
    QProcessEnvironment variables;
    variables.insert(QStringLiteral("FIREBIRD"), dir_.filePath(QStringLiteral("root")));
    variables.insert(QStringLiteral("FIREBIRD_LOCK"), dir_.filePath(QStringLiteral("lock")));
    return variables;
}

// An existing sequence is restarted at 0, so each set-up counts from zero. "create or alter"
// replaces a trigger made earlier for another number. Each statement is committed on its own.
void countArrivalsAt(TIBDatabase& db, qint32 numReceita)
{
    TIBQuery sql(&db);
    sql.SQL = {QStringLiteral("select count(*) from RDB$GENERATORS where RDB$GENERATOR_NAME = '%1'")
                   .arg(QLatin1String(kSequence))};
    sql.Open();
    const bool exists = sql.fieldValue(0).toLongLong() > 0;
    sql.Close();
    for (const QString& statement :
        {QString::fromLatin1(exists ? "alter sequence %1 restart with 0" : "create sequence %1")
                .arg(QLatin1String(kSequence)),
            QStringLiteral(
                "create or alter trigger TESTE_CHEGADA for CAB_RECEITAOFTALMOLOGICA before delete as "
                "declare chegadas bigint; begin if (old.NUMRECEITA = %1) then "
                "chegadas = gen_id(%2, 1); end")
                .arg(numReceita)
                .arg(QLatin1String(kSequence))}) {
        sql.SQL = {statement};
        sql.ExecSQL();
        db.DefaultTransaction()->Commit();
    }
}

RowHold::RowHold(const QString& connection, qint32 numReceita, const QProcessEnvironment& environment,
    const QString& password)
{
    // The given variables are laid over the system environment; with none, isql-fb gets the
    // system's.
    QProcessEnvironment isqlEnvironment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys())
        isqlEnvironment.insert(name, environment.value(name));
    isql_.setProcessEnvironment(isqlEnvironment);
    isql_.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments {QStringLiteral("-o0"), QStringLiteral("isql-fb"), QStringLiteral("-q"),
        QStringLiteral("-user"), QStringLiteral("SYSDBA")};
    if (!password.isEmpty())
        arguments << QStringLiteral("-password") << password;
    // isql-fb buffers what it writes to a pipe: unbuffered, its answers come as it gives them.
    isql_.start(QStringLiteral("stdbuf"), arguments << connection);
    if (!isql_.waitForStarted(10000)) {
        said_ = QStringLiteral("isql-fb did not start");
        return;
    }
    // Setting NUMRECEITA to itself locks the row without changing it, and the update stays
    // uncommitted. A count of 0 ("SEGURA=0") means the row does not exist, so nothing is held.
    holding_
        = ask(QStringLiteral("update CAB_RECEITAOFTALMOLOGICA set NUMRECEITA = NUMRECEITA where NUMRECEITA "
                             "= %1;\nselect 'SEGURA=' || count(*) from CAB_RECEITAOFTALMOLOGICA where "
                             "NUMRECEITA = %1;\n")
                  .arg(numReceita)
                  .toLatin1(),
              "SEGURA=", 60000)
        && !said_.contains(QStringLiteral("SEGURA=0"));
    // Earlier runs may have come by already.
    if (holding_)
        holding_ = (arrivalsBefore_ = arrivals()) >= 0;
}

RowHold::~RowHold()
{
    // A process that never started or has already ended has no hold to release.
    if (isql_.state() != QProcess::Running)
        return;
    release();
    isql_.closeWriteChannel();
    if (!isql_.waitForFinished(10000))
        isql_.kill();
    isql_.waitForFinished(10000);
}

// Reads until the done word has a line end after it, the text shows "Statement failed", the
// deadline passes, or no output arrives. "SEGURA=1" with no newline yet keeps it reading.
// Everything read stays in said_ for reason().
bool RowHold::ask(const QByteArray& statements, const QByteArray& done, int timeoutMs)
{
    said_.clear();
    if (isql_.state() != QProcess::Running)
        return false;
    isql_.write(statements);
    QByteArray answer;
    const QDeadlineTimer deadline(timeoutMs);
    // The word comes with its value on the line after the column's title: up to the line's end.
    while (!deadline.hasExpired()) {
        const qsizetype at = answer.indexOf(done);
        if ((at >= 0 && answer.indexOf('\n', at) > 0) || answer.contains("Statement failed"))
            break;
        // Clamped to at least 1 ms so that a remaining time of 0 never becomes a zero timeout.
        if (!isql_.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
            break;
        answer += isql_.readAll();
    }
    said_ = QString::fromUtf8(answer);
    const qsizetype at = answer.indexOf(done);
    return at >= 0 && answer.indexOf('\n', at) > 0;
}

qint64 RowHold::arrivals()
{
    // gen_id with an increment of 0 reads the sequence without changing it.
    static const QRegularExpression count(QStringLiteral("CHEGADAS=(\\d+)"));
    if (!ask(QStringLiteral("select 'CHEGADAS=' || gen_id(%1, 0) from rdb$database;\n")
                 .arg(QLatin1String(kSequence))
                 .toLatin1(),
            "CHEGADAS=", 10000))
        return -1;
    return count.match(said_).captured(1).toLongLong();
}

// Compares against the count taken when the hold began: with a baseline of 2, a read of 3 means a
// delete has reached the row since then.
bool RowHold::waitUntilReached(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const qint64 now = arrivals();
        if (now < 0)
            return false;
        if (now > arrivalsBefore_)
            return true;
        // A pause between looks, so as not to take the processor from the run; what the test
        // waits for is the count, not the time.
        QThread::msleep(20);
    }
    return false;
}

// The trailing select confirms that isql-fb has carried out the rollback. holding_ is cleared even
// if no answer comes, so a second call, such as the destructor's, sends nothing.
void RowHold::release()
{
    if (holding_)
        ask("rollback;\nselect 'SOLTA=' || 1 from rdb$database;\n", "SOLTA=", 10000);
    holding_ = false;
}
