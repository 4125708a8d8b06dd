#pragma once

// What the benchmarks share: fresh copies of one generated destination, and corrigir-receitas
// run as a script would run it. CORRIGIR_RECEITAS_PATH comes from the benchmark's target.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// A copy of base named name beside it, replacing an earlier one.
inline QString freshCopy(const QString& base, const QString& name)
{
    const QString path = QFileInfo(base).dir().filePath(name);
    QFile::remove(path);
    QFile::copy(base, path);
    return path;
}

struct ChildRun {
    double seconds = 0;
    double cpu = 0;  // user + system
    long maxRssKb = 0;
    int status = -1;  // exit status; -1 when it did not exit
};

#ifdef CORRIGIR_RECEITAS_PATH
// Runs corrigir-receitas with arguments, its output thrown away, the environment variables
// given set in it alone; ISC_PASSWORD is masterkey unless already set (no credential-store
// lookup). Reads its time, CPU and peak memory.
inline ChildRun runCorrigirReceitas(
    const QStringList& arguments, const std::vector<std::pair<const char*, QByteArray>>& environment = {})
{
    const QByteArray program = CORRIGIR_RECEITAS_PATH;
    std::vector<QByteArray> words {program};
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        setenv("ISC_PASSWORD", "masterkey", 0);
        for (const auto& [name, value] : environment)
            setenv(name, value.constData(), 1);
        execv(program.constData(), argv.data());
        _exit(127);
    }
    ChildRun run;
    rusage usage {};
    int status = 0;
    wait4(pid, &status, 0, &usage);
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.maxRssKb = usage.ru_maxrss;
    run.cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
#endif
