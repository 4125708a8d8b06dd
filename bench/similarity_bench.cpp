// Edit distance of texts that differ throughout, against the textbook full-matrix distance.
// Run by hand on a Release build; the counters show bytes taken per call and our speed-up.

#include "toolkit/Similarity.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

namespace {

// Totals for every global operator new in the process; run reads them before and after its loop,
// and the difference is what the measured calls allocated. Relaxed order is enough because only
// the totals are read.
std::atomic<std::size_t> gAllocations {0};
std::atomic<std::size_t> gBytes {0};

}  // namespace

// Replaces global new for the whole program, so vector and QString allocations are counted too; a
// request for zero bytes is passed to malloc as one byte.
void* operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    gBytes.fetch_add(size, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Both delete forms pair with the malloc above; the sized form ignores the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Different letters at the same positions: no common start or end, the whole text is the middle.
std::pair<QString, QString> differingPair(int length)
{
    // Seeded with the length, so each size gets the same pair on every run and both distances see
    // identical texts.
    std::mt19937 rng(length);
    std::uniform_int_distribution<int> letter(0, 25);
    QString a;
    QString b;
    for (int i = 0; i < length; ++i) {
        const int x = letter(rng);
        a += QChar(u'a' + x);
        // Adds 1 to 25 to x modulo 26, so b's letter always differs from a's: x = 25 with a draw
        // of 0 gives (25 + 1) % 26 = 0, 'z' against 'a'.
        b += QChar(u'a' + (x + 1 + letter(rng) % 25) % 26);
    }
    return {a, b};
}

// Textbook: the whole (n+1) x (m+1) table, insert, delete and replace.
qint32 fullMatrixDistance(const QString& s, const QString& t)
{
    const qsizetype n = s.size();
    const qsizetype m = t.size();
    // Memory grows as (n+1)(m+1): at 10000 characters about 10^8 entries of 4 bytes, some 400 MB
    // per call.
    std::vector<qint32> d(std::size_t((n + 1) * (m + 1)));
    auto at = [&](qsizetype i, qsizetype j) -> qint32& { return d[std::size_t(i * (m + 1) + j)]; };
    for (qsizetype i = 0; i <= n; ++i)
        at(i, 0) = qint32(i);
    for (qsizetype j = 0; j <= m; ++j)
        at(0, j) = qint32(j);
    // Each cell is the cheapest of a deletion, an insertion, or a match costing 0 or a replacement
    // costing 1; for "ab" against "b" the last cell is 1.
    for (qsizetype i = 1; i <= n; ++i)
        for (qsizetype j = 1; j <= m; ++j)
            at(i, j)
                = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + (s[i - 1] != t[j - 1])});
    return at(n, m);
}

template <qint32 (*Distance)(const QString&, const QString&)> void run(benchmark::State& state)
{
    const auto [a, b] = differingPair(int(state.range(0)));
    // Taken after differingPair built the texts, so their allocations are not counted.
    const std::size_t allocationsBefore = gAllocations.load();
    const std::size_t bytesBefore = gBytes.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(Distance(a, b));
    const double calls = double(state.iterations());
    state.counters["allocs/call"] = double(gAllocations.load() - allocationsBefore) / calls;
    state.counters["bytes/call"] = double(gBytes.load() - bytesBefore) / calls;
}

void BM_CalculaDiferencaStrings(benchmark::State& state) { run<conversao::calculaDiferencaStrings>(state); }
void BM_FullMatrix(benchmark::State& state) { run<fullMatrixDistance>(state); }

// Equal texts and texts differing at one place take no row at all.
void BM_CalculaDiferencaStrings_OneEdit(benchmark::State& state)
{
    const QString a = differingPair(int(state.range(0))).first;
    QString b = a;
    b.insert(b.size() / 2, u'#');
    const std::size_t allocationsBefore = gAllocations.load();
    for (auto _ : state) {
        // Both calls fall in one iteration, so allocs/call here counts the pair of calls.
        benchmark::DoNotOptimize(conversao::calculaDiferencaStrings(a, a));
        benchmark::DoNotOptimize(conversao::calculaDiferencaStrings(a, b));
    }
    state.counters["allocs/call"]
        = double(gAllocations.load() - allocationsBefore) / double(state.iterations());
}

// These sizes must match the names Finalize looks up, "BM_CalculaDiferencaStrings/100" and so on.
BENCHMARK(BM_CalculaDiferencaStrings)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullMatrix)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CalculaDiferencaStrings_OneEdit)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Prints ours against the textbook, measured side by side in this run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) { }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Times are in each benchmark's unit, microseconds for both compared families, so their
        // ratio needs no conversion.
        for (const Run& r : runs)
            times_.push_back({r.benchmark_name(), r.GetAdjustedCPUTime()});
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // With --benchmark_repetitions the medians are compared.
        auto find = [&](const std::string& name) {
            double single = 0.0;
            for (const auto& [n, t] : times_) {
                if (n == name + "_median")
                    return t;
                if (n == name)
                    single = t;
            }
            return single;
        };
        std::printf("\nfull matrix / ours (CPU time):\n");
        for (const char* size : {"100", "1000", "10000"}) {
            const double ours = find(std::string("BM_CalculaDiferencaStrings/") + size);
            const double textbook = find(std::string("BM_FullMatrix/") + size);
            // Zero means that benchmark did not run, for example when filtered out, and skipping
            // it avoids dividing by zero.
            if (ours > 0)
                std::printf("  %6s chars: %.2fx\n", size, textbook / ours);
        }
    }

private:
    std::vector<std::pair<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
