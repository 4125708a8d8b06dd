// The progress bar of corrigir-receitas on a terminal: every redraw fits the terminal's width.

#include "batch/TerminalProgress.h"
#include "correction/ReceitasController.h"

#include <QThread>

#include <gtest/gtest.h>

namespace {

// The lines a terminal would show: what follows each "\r\033[K".
QStringList redrawnLines(const QString& written)
{
    QStringList lines = written.split(QStringLiteral("\r\033[K"), Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.section(u'\n', 0, 0);
    return lines;
}

TEST(TerminalProgress, EveryRedrawFitsTheTerminalAndNeverWraps)
{
    const int total = 200000;
    for (const int columns : {80, 40, 20}) {
        SCOPED_TRACE(columns);
        QString written;
        QTextStream stream(&written);
        {
            TerminalProgress progress(stream, true, [columns] { return columns; });
            progress.SetMaxValue(total);
            for (const int record : {1, 99999, total}) {
                progress.SetCaption(counterLine(record, total));
                QThread::msleep(60);  // past the throttle: each step is drawn
                progress.SetProgress(record);
            }
            progress.finish();
        }
        const QStringList lines = redrawnLines(written);
        ASSERT_EQ(lines.size(), 3) << written.toStdString();
        for (const QString& line : lines)
            EXPECT_LT(line.size(), columns) << line.toStdString();
        // What a narrower terminal loses first is the bar's length, then the caption's head; the
        // record and the percentage stay.
        EXPECT_TRUE(lines.last().contains(QStringLiteral("100%"))) << lines.last().toStdString();
        EXPECT_TRUE(lines.last().contains(QStringLiteral("Registro 200000 de 200000")) || columns < 30)
            << lines.last().toStdString();
    }
}

TEST(TerminalProgress, TheBarShortensBeforeTheCaptionGoes)
{
    const QString caption = counterLine(3, 120);
    const struct {
        int columns;
        const char* line;
    } cases[] = {
        {120,
            "[###########                   ]  37%  Corrigindo Receitas Oftalmológicas - Registro 3 de 120"},
        {80, "[#####           ]  37%  Corrigindo Receitas Oftalmológicas - Registro 3 de 120"},
        {40, "[####         ]  37%  Registro 3 de 120"},
        {25, " 37%  Registro 3 de 120"},
        {10, " 37%  Reg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progressLine(37, caption, c.columns), QString::fromUtf8(c.line)) << c.columns;
}

// A run that fails at its first record shows no counter line before its reason.
TEST(TerminalProgress, NothingIsDrawnBeforeTheFirstRecordIsDone)
{
    for (const bool terminal : {true, false}) {
        QString written;
        QTextStream stream(&written);
        TerminalProgress progress(stream, terminal, [] { return 80; });
        progress.SetMaxValue(472);
        progress.SetCaption(counterLine(1, 472));
        progress.showNow();
        progress.finish();
        EXPECT_EQ(written, QString()) << terminal;
    }
}

}  // namespace
