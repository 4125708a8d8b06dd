/*
 * Gives tests a home of their own: ScratchHome creates the XDG folders under a temporary folder
 * and builds environments that point there. useScratchHomeForThisProcess applies one such home to
 * the test process itself, and startBatch and runBatch launch the batch program with a home given
 * by the caller. The settings file and restore folder are built from the same organization and
 * application names that Credentials.h provides.
 */
#include "support/ScratchHome.h"

#include "platform/Credentials.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <stdexcept>

namespace {

// Relative to the home, as the XDG defaults are.
constexpr struct {
    const char* variable;
    const char* folder;
} kFolders[] = {
    {"XDG_CONFIG_HOME", ".config"},
    {"XDG_DATA_HOME", ".local/share"},
    {"XDG_STATE_HOME", ".local/state"},
    {"XDG_CACHE_HOME", ".cache"},
    {"XDG_RUNTIME_DIR", "runtime"},
};

}  // namespace

// The mkpath results are not checked; only the temporary folder itself is. The runtime folder is
// set to owner-only access (0700).
ScratchHome::ScratchHome()
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot make a scratch home");
    for (const auto& f : kFolders)
        QDir().mkpath(dir_.filePath(QLatin1String(f.folder)));
    // Qt refuses a runtime folder that others may enter.
    QFile::setPermissions(
        dir_.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString ScratchHome::settingsFile() const
{
    return dir_.filePath(QStringLiteral(".config/%1/%2.conf")
                             .arg(QLatin1String(kSettingsOrganization), QLatin1String(kSettingsApplication)));
}

QString ScratchHome::restoreFolder() const
{
    return dir_.filePath(QStringLiteral(".local/share/%1/%2/restauracao")
                             .arg(QLatin1String(kSettingsOrganization), QLatin1String(kSettingsApplication)));
}

// base is taken by value, so the caller's environment is left alone and the changed copy is
// returned.
QProcessEnvironment ScratchHome::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("HOME"), path());
    for (const auto& f : kFolders)
        base.insert(QLatin1String(f.variable), dir_.filePath(QLatin1String(f.folder)));
    base.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return base;
}

void useScratchHomeForThisProcess()
{
    // A static home is made once and lives for the whole process, so its folders last across tests
    // and later calls reuse it.
    static const ScratchHome home;
    const QProcessEnvironment environment = home.environment();
    for (const QString& name : {QStringLiteral("HOME"), QStringLiteral("XDG_CONFIG_HOME"),
             QStringLiteral("XDG_DATA_HOME"), QStringLiteral("XDG_STATE_HOME"),
             QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("XDG_RUNTIME_DIR")})
        qputenv(name.toLocal8Bit().constData(), environment.value(name).toLocal8Bit());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Taken once, at the first settings object; the variables above already point there, this
    // keeps it so should a test change them.
    QSettings::setPath(
        QSettings::NativeFormat, QSettings::UserScope, home.filePath(QStringLiteral(".config")));
}

// The home's variables come first, then extra overrides them, then unset removes names, so a name
// in both extra and unset ends up unset. A launcher {"strace", "-f"} starts "strace -f <program>
// arguments...".
void startBatch(
    QProcess& process, const ScratchHome& home, const QStringList& arguments, const BatchOptions& options)
{
    QProcessEnvironment environment = home.environment(
        options.plainEnvironment ? QProcessEnvironment() : QProcessEnvironment::systemEnvironment());
    for (const QString& name : options.extra.keys())
        environment.insert(name, options.extra.value(name));
    for (const QString& name : options.unset)
        environment.remove(name);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(options.workingDirectory);
    const QString program = QStringLiteral(CORRIGIR_RECEITAS_PATH);
    if (options.launcher.isEmpty())
        process.start(program, arguments);
    else
        process.start(options.launcher.first(), options.launcher.mid(1) + QStringList {program} + arguments);
}

// Output and errors are read only after the wait of up to 120 s and decoded as UTF-8.
BatchResult runBatch(const ScratchHome& home, const QStringList& arguments, const BatchOptions& options)
{
    QProcess process;
    startBatch(process, home, arguments, options);
    process.waitForFinished(120000);
    return {process.exitCode(), process.exitStatus(), QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError())};
}
