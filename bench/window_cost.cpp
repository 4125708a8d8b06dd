// The cost of the window during a run: the same correction through the (offscreen) window,
// through the run with plain gauge and label in the same process, and through corrigir-receitas,
// side by side. Run by hand: window_cost [prescriptions=200000]

#include "BenchRuns.h"
#include "TelaPrincipal.h"
#include "correction/ClassesConversaoController.h"
#include "testing/RecordingMessageBoxes.h"
#include "tests/gui/ScopedMessagePump.h"
#include "tools/demo/DemoStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Only btnConverterClick is timed; opening the database, choosing the folder and the events they
// queue are handled first.
double throughWindow(const QString& origem, const QString& destino)
{
    TFPrincipal window;
    window.show();
    ScopedMessagePump pump;
    window.openDatabase(destino);
    window.selectSourceFolder(origem);
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    window.btnConverterClick(nullptr);
    const double seconds = timer.nsecsElapsed() / 1e9;
    // The window's own database is closed, so its connection to the copy does not outlive the
    // measurement.
    window.database()->Close();
    return seconds;
}

// The run with plain widgets and default options; the default transaction is started here, and
// FEfetuaConversao commits or rolls it back.
double headless(const QString& origem, const QString& destino)
{
    TIBDatabase db;
    db.DatabaseName = destino;
    db.Open();
    db.DefaultTransaction()->StartTransaction();
    TGauge gauge;
    TLabel label;
    QElapsedTimer timer;
    timer.start();
    TClassesConversaoController().FEfetuaConversao(origem, &db, db.DefaultTransaction(), &gauge, &label);
    const double seconds = timer.nsecsElapsed() / 1e9;
    db.Close();
    return seconds;
}

// The child's time includes its start-up and connecting; its output is discarded and the wait has
// no timeout.
double throughBatch(const QString& origem, const QString& destino)
{
    QProcess batch;
    batch.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    batch.start(QStringLiteral(CORRIGIR_RECEITAS_PATH), {"--origem", origem, "--destino", destino});
    batch.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    // Keeps any platform the environment already sets, else offscreen, so the window needs no
    // display.
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Gives the Firebird client a password for the connections that name none, as these three runs
    // do.
    qputenv("ISC_PASSWORD", "masterkey");
    QApplication app(argc, argv);
    const int prescriptions = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    QTemporaryDir dir;
    const QString origem = dir.filePath(QStringLiteral("origem"));
    const QString base = dir.filePath(QStringLiteral("BASE.FB"));
    DemoStoreOptions options;
    options.prescriptions = prescriptions;
    options.extraDestinationRows = prescriptions / 2;
    const DemoStoreSummary store = writeDemoStore(origem, base, options);
    RecordingMessageBoxes boxes;  // the final boxes must not wait for a click

    double window = 1e9, plain = 1e9, batch = 1e9;
    // Each round gives every method its own fresh copy of the base, and the best of the two rounds
    // is kept.
    for (int round = 0; round < 2; ++round) {
        window = std::min(window, throughWindow(origem, freshCopy(base, QStringLiteral("W.FB"))));
        plain = std::min(plain, headless(origem, freshCopy(base, QStringLiteral("H.FB"))));
        batch = std::min(batch, throughBatch(origem, freshCopy(base, QStringLiteral("B.FB"))));
    }
    std::printf("%d orphans of %d prescriptions, best of two each:\n", store.orphans, store.prescriptions);
    std::printf("  through the window (offscreen):        %7.3f s\n", window);
    std::printf("  the run alone, same process:           %7.3f s\n", plain);
    std::printf("  corrigir-receitas (a process of its own): %4.3f s\n", batch);
    std::printf("  window / run alone:        %.3f  (the window may add at most 10 %%)\n", window / plain);
    std::printf("  window / corrigir-receitas: %.3f\n", window / batch);
    // Counts the boxes recorded over all six runs.
    std::printf("  boxes shown: %lld\n", static_cast<long long>(boxes.shown.size()));
    return 0;
}
