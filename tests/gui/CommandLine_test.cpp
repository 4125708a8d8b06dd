/*
 * Checks that CorrecaoReceitas prints its --help text in Portuguese under the C, C.UTF-8 and
 * pt_BR.UTF-8 locales, with none of the listed English words and no line longer than 80
 * characters. helpUnder runs the program with the locale forced and all display variables removed.
 * It returns an empty string on a timeout or a non-zero exit, so the assertions then fail on that
 * empty text.
 */
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString helpUnder(const QString& locale)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LANG and LC_ALL are both set, because LC_ALL overrides LANG and would otherwise keep the
    // caller's locale.
    environment.insert(QStringLiteral("LANG"), locale);
    environment.insert(QStringLiteral("LC_ALL"), locale);
    // --help answers before any display is needed.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(CORRECAO_RECEITAS_PATH), {QStringLiteral("--help")});
    // An empty result fails the startsWith check, so a hang or crash shows up as a test failure.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

TEST(CorrecaoReceitasHelp, IsPortugueseAndFitsEightyColumnsUnderAnyLocale)
{
    for (const char* locale : {"C", "C.UTF-8", "pt_BR.UTF-8"}) {
        SCOPED_TRACE(locale);
        const QString help = helpUnder(QLatin1String(locale));
        EXPECT_TRUE(help.startsWith(QStringLiteral("Uso: CorrecaoReceitas [opções]\n")))
            << help.toStdString();
        EXPECT_TRUE(help.contains(QStringLiteral("\nOpções:\n"))) << help.toStdString();
        EXPECT_TRUE(help.contains(QStringLiteral("receitas oftalmológicas"))) << help.toStdString();
        for (const char* english : {"Usage", "options", "Options", "Displays"})
            EXPECT_FALSE(help.contains(QLatin1String(english))) << english;
        for (const QString& line : help.split(u'\n'))
            EXPECT_LE(line.size(), 80) << line.toStdString();
    }
}
