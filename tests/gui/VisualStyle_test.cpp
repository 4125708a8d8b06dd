/*
 * Checks that applyVisualStyle accepts only a known style name and leaves the application's style
 * sheet alone otherwise, and that every picture the window uses loads from the resources with an
 * alpha channel.
 */
#include "VisualStyle.h"

#include <QApplication>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(VisualStyle, TurquoiseGrayIsAppliedFromTheResourcesAndAnUnknownStyleChangesNothing)
{
    auto* application = qApp;
    const QString before = application->styleSheet();

    // Both an unknown name and an empty name return false. The sheet read beforehand must match
    // the sheet afterwards.
    EXPECT_FALSE(applyVisualStyle(*application, QStringLiteral("Carbon")));
    EXPECT_FALSE(applyVisualStyle(*application, QString()));
    EXPECT_EQ(application->styleSheet(), before);

    ASSERT_TRUE(applyVisualStyle(*application, kTurquoiseGray));
    EXPECT_TRUE(application->styleSheet().contains(QStringLiteral("QProgressBar::chunk")));
    // Puts back the saved sheet so later tests in this process see the sheet they started with.
    application->setStyleSheet(before);
}

TEST(VisualStyle, EveryPictureOfTheWindowIsAResource)
{
    initWindowResources();
    for (const char* name : {"logo", "comp", "pasta-folha", "abrir", "abrir-desabilitado", "corrigir",
             "corrigir-desabilitado", "sair", "sair-desabilitado", "icone"}) {
        const QImage picture(QStringLiteral(":/pictures/%1.png").arg(QLatin1String(name)));
        EXPECT_FALSE(picture.isNull()) << name;
        EXPECT_TRUE(picture.hasAlphaChannel()) << name;
    }
}

}  // namespace
