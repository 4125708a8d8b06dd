#include "MessagePump.h"
#include "TelaPrincipal.h"
#include "VisualStyle.h"
#include "WidgetMessageBoxes.h"

#include "platform/Credentials.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(kSettingsOrganization));
    QApplication::setApplicationName(QString::fromLatin1(kSettingsApplication));
    initWindowResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/icone.png")));

    if (!applyVisualStyle(application, kTurquoiseGray)) {
        QMessageBox missing(QMessageBox::Critical, QStringLiteral("Error"),
                            QStringLiteral("Style '%1' not found").arg(kTurquoiseGray), QMessageBox::Close);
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
