#include "CommandLine.h"
#include "MessagePump.h"
#include "QtTranslations.h"
#include "TelaPrincipal.h"
#include "VisualStyle.h"
#include "WidgetMessageBoxes.h"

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
    if (const std::optional<int> exitCode = answerCommandLine(argc, argv))
        return *exitCode;
    // A knob for comparisons, read here so that the library never reads the environment.
    TIBDatabase::setStatementReuseEnabled(qgetenv("RECEITAS_STATEMENT_REUSE") != "0");

    QApplication application(argc, argv);
    // Portuguese whatever the locale: the window's own texts are, and Qt's must match them.
    const PortugueseQtTexts qtTexts;
    initWindowResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/icone.png")));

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
        TFPrincipal window;
        FPrincipal = &window;
        window.show();
        exitCode = QApplication::exec();
        FPrincipal = nullptr;
    }

    MessagePump::instance().uninstall();
    installMessageBoxes(nullptr);
    return exitCode;
}
