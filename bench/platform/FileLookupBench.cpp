// A name whose letter case differs from its file's, matched against a
// directory listed once (inside a LookupScope), as the directory grows from
// 64 to 32768 entries: the time per lookup should grow with the logarithm of
// the entries, as FileLookup.h says, not with the entries themselves.
//
//   build/bench/platform/file_lookup_bench
// prints the time per lookup for each size and the fitted complexity.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kv248/platform/FileLookup.h"
#include "kv248/platform/PathNames.h"

namespace {

// A scratch directory of `count` empty files named map00000.tga and on,
// removed with them at the end.
class ManyFiles {
public:
    explicit ManyFiles(int count)
    {
        char name[] = "/tmp/kv248-lookup-bench-XXXXXX";
        path_ = ::mkdtemp(name) ? name : "";
        for (int i = 0; i < count; ++i)
            std::fclose(std::fopen(kv248::joinPath(path_, fileName(i)).c_str(), "wb"));
    }
    ~ManyFiles() { std::filesystem::remove_all(path_); }
    ManyFiles(const ManyFiles&) = delete;
    ManyFiles& operator=(const ManyFiles&) = delete;

    static std::string fileName(int i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "map%05d.tga", i);
        return name;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void BM_lookupIgnoringCaseInAListedDirectory(benchmark::State& state)
{
    const int count = int(state.range(0));
    const ManyFiles files(count);
    const kv248::LookupScope scope;
    // Listed once here; every lookup below reuses the listing.
    benchmark::DoNotOptimize(kv248::findPathIgnoringCase(kv248::joinPath(files.path(), "MAP00000.TGA")));
    int i = 0;
    for (auto _ : state) {
        std::string name = ManyFiles::fileName(i);
        for (char& c : name)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        benchmark::DoNotOptimize(kv248::findPathIgnoringCase(kv248::joinPath(files.path(), name)));
        i = (i + 7919) % count;
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_lookupIgnoringCaseInAListedDirectory)->RangeMultiplier(8)->Range(64, 32768)->Complexity();

} // namespace

BENCHMARK_MAIN();
