#include "VisualStyle.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>

static void registerResources() { Q_INIT_RESOURCE(resources); }

void initWindowResources()
{
    static const bool done = (registerResources(), true);
    Q_UNUSED(done);
}

bool applyVisualStyle(QApplication& application, const QString& name)
{
    initWindowResources();
    // Resource names carry no blanks: "Turquoise Gray" is TurquoiseGray.qss.
    QString resourceName = name;
    resourceName.remove(QLatin1Char(' '));
    QFile sheet(QStringLiteral(":/%1.qss").arg(resourceName));
    if (resourceName.isEmpty() || !sheet.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QString text = QString::fromUtf8(sheet.readAll());
    // The sheet draws on a base that looks the same on every platform.
    if (QStyle* base = QStyleFactory::create(QStringLiteral("Fusion")))
        application.setStyle(base);
    application.setStyleSheet(text);
    return true;
}
