/*
 * Starts the window program. It names the application for the settings, lets the command line
 * answer and exit first, and reads the comparison knobs from the environment once. Then it builds
 * the Qt application with Portuguese texts, resources and style, and installs the widget message
 * boxes and the message pump. It shows the main window, with FPrincipal pointing at it during the
 * event loop, and undoes those installations in reverse order before returning the loop's exit
 * code.
 */
#include "CommandLine.h"
#include "MessagePump.h"
#include "QtTranslations.h"
#include "TelaPrincipal.h"
#include "VisualStyle.h"
#include "WidgetMessageBoxes.h"

#include "correction/CorrectionRun.h"
#include "platform/Credentials.h"
#include "platform/ui/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication::setOrganizationName(QString::fromLatin1(kSettingsOrganization));
    QApplication::setApplicationName(QString::fromLatin1(kSettingsApplication));
    QApplication::setApplicationVersion(QStringLiteral(RECEITAS_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(RECEITAS_APP_ID));
    // Runs before any QApplication exists, so a command-line answer returns its exit code without
    // opening a window.
    if (const std::optional<int> exitCode = answerCommandLine(argc, argv))
        return *exitCode;
    // The knobs for comparisons, read here once so that nothing else reads the environment.
    const ComparisonKnobs knobs
        = comparisonKnobsFrom(qgetenv("RECEITAS_DELETE_BATCH"), qgetenv("RECEITAS_STATEMENT_REUSE"));
    TIBDatabase::setStatementReuseEnabled(knobs.statementReuse);

    QApplication application(argc, argv);
    // Portuguese whatever the locale: the window's own texts are, and Qt's must match them.
    const PortugueseQtTexts qtTexts;
    initWindowResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/icone.png")));

    // A missing style is reported, but the window still opens, with the look left unchanged.
    if (!applyVisualStyle(application, kTurquoiseGray)) {
        QMessageBox missing(QMessageBox::Critical, standardTitle(MessageKind::Error),
            QStringLiteral("Estilo visual '%1' não encontrado").arg(kTurquoiseGray), QMessageBox::Close);
        missing.exec();
    }

    WidgetMessageBoxes boxes;
    installMessageBoxes(&boxes);
    MessagePump::instance().install();

    int exitCode = 0;
    {
        // The inner scope destroys the window before the boxes and the pump are uninstalled;
        // FPrincipal is cleared first so it never points at a destroyed window.
        TFPrincipal window;
        window.setRecordsPerExecution(knobs.recordsPerExecution);
        FPrincipal = &window;
        window.show();
        exitCode = QApplication::exec();
        FPrincipal = nullptr;
    }

    MessagePump::instance().uninstall();
    installMessageBoxes(nullptr);
    return exitCode;
}
