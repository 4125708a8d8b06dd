// The engine's failures as the operator reads them: Portuguese first, the engine's text after.

#include "correction/ClassesConversaoController.h"
#include "platform/db/EngineMessages.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "platform/ui/Progress.h"
#include "support/EngineFailures.h"
#include "support/ScratchHome.h"
#include "testing/DbfWriter.h"
#include "testing/RecordingMessageBoxes.h"
#include "tools/demo/DemoStore.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The explanation, then the engine's text after its label.
void expectExplained(const QString& message, const EngineFailureCase& scene)
{
    const qsizetype explanation = message.indexOf(scene.explanation);
    const qsizetype label = message.indexOf(kEngineTextLabel);
    EXPECT_GE(explanation, 0) << message.toStdString();
    EXPECT_GT(label, explanation) << message.toStdString();
    EXPECT_GT(message.indexOf(scene.engineText), label) << message.toStdString();
}

TEST(EngineMessages, RealAttachFailuresAreExplainedInTheLibraryAndTheBatchProgram)
{
    const EngineFailureScenes scenes;
    // A sound source: the batch program looks at it before it opens the destination.
    QTemporaryDir source;
    for (const char* table : {"FTMOD01.DBF", "FTCLI01.DBF"})
        DbfWriter(QDir(source.path()).filePath(QLatin1String(table)), {{QStringLiteral("COD_CLI"), 'C', 10}})
            .finish();
    const ScratchHome home;
    for (const EngineFailureCase& scene : scenes.cases()) {
        SCOPED_TRACE(scene.name);
        TIBDatabase db;
        db.DatabaseName = scene.target;
        try {
            db.Open();
            ADD_FAILURE() << "opened";
        } catch (const DatabaseError& error) {
            expectExplained(error.message(), scene);
        }

        BatchOptions options;
        options.extra.insert(QStringLiteral("ISC_PASSWORD"), QStringLiteral("x"));
        const BatchResult batch = runBatch(home,
            {QStringLiteral("--origem"), source.path(), QStringLiteral("--destino"), scene.target}, options);
        EXPECT_EQ(batch.exitCode, 1);
        expectExplained(batch.errors, scene);
    }
}

TEST(EngineMessages, FailuresWithNothingToExplainKeepTheEngineTextAlone)
{
    const EngineFailure duplicate {
        {335544665}, {{}}, 0, QStringLiteral("violation of PRIMARY or UNIQUE KEY"), {}};
    EXPECT_EQ(engineFailureMessage(duplicate), duplicate.engineText);
}

// A user without rights on the prescription table: the run fails for that reason, and the
// triggers cannot be switched on for the same one; the cause is told first. Whichever right is
// missing (deleting, or reading the compared columns), it is found before the first record.
TEST(EngineMessages, AUserWithoutRightsSeesTheCauseBeforeTheTriggerWarning)
{
    QTemporaryDir dir;
    const QString origem = QDir(dir.path()).filePath(QStringLiteral("origem"));
    const QString destino = QDir(dir.path()).filePath(QStringLiteral("DESTINO.FB"));
    DemoStoreOptions options;
    options.prescriptions = 40;
    ASSERT_GT(writeDemoStore(origem, destino, options).orphans, 0);
    {
        TIBDatabase owner;
        owner.DatabaseName = destino;
        owner.Open();
        TIBQuery grant(&owner);
        grant.SQL = {QStringLiteral("GRANT DELETE ON CAB_RECEITAOFTALMOLOGICA TO ANN")};
        grant.ExecSQL();
        owner.DefaultTransaction()->Commit();
        owner.Close();
    }

    for (const char* user : {"JOE", "ANN"}) {
        SCOPED_TRACE(user);
        TIBDatabase db;
        db.DatabaseName = destino;
        db.UserName = QString::fromLatin1(user);
        db.Open();
        RecordingMessageBoxes boxes;
        TGauge gauge;
        TLabel line;
        EXPECT_FALSE(TClassesConversaoController().FEfetuaConversao(
            origem, &db, db.DefaultTransaction(), &gauge, &line));
        db.Close();

        ASSERT_EQ(boxes.shown.size(), 2);
        EXPECT_EQ(boxes.shown[0].kind, MessageKind::Error);
        EXPECT_TRUE(boxes.shown[0].text.startsWith(kPrefixoErro
            + QStringLiteral(
                "O usuário do banco não tem direito de acesso à tabela CAB_RECEITAOFTALMOLOGICA")))
            << boxes.shown[0].text.toStdString();
        // No counter line was shown before the cause.
        EXPECT_TRUE(line.Caption().isEmpty()) << line.Caption().toStdString();
        EXPECT_EQ(boxes.shown[1].kind, MessageKind::Warning);
        EXPECT_TRUE(boxes.shown[1].text.startsWith(QStringLiteral("Erro ao ativar as Triggers: ")));
    }
}

}  // namespace
