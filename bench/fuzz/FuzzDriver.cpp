// The main program of a fuzz target where libFuzzer is not at hand (the build's compiler is not
// clang): it replays every file of the corpus folders given, then runs a bounded number of mutations
// of them, chosen by a fixed seed so that every run is the same and a failing one can be run again.
// The target is the same LLVMFuzzerTestOneInput (and LLVMFuzzerInitialize, when it has one) that
// libFuzzer calls; the sanitizers of the build catch what it does wrong.
//
// Usage, with the flags libFuzzer takes for the same: <program> [-runs=N] [-seed=S] [folder...]
// Other flags of libFuzzer's are ignored. When the target fails, the input it failed on is written
// to standard error in hexadecimal with the run's number.

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

// The header ships with the compiler whether or not the build runs a sanitizer; the callback links
// only where one does (the release build has none).
#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_DRIVER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_DRIVER_SANITIZED 1
#endif
#endif
#if defined(FUZZ_DRIVER_SANITIZED) && defined(__has_include)
#if __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define FUZZ_DRIVER_HAS_SANITIZER_CALLBACK 1
#endif
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using Input = std::vector<std::uint8_t>;

// Larger inputs only take longer: every parser bounds its input well below this.
constexpr std::size_t kMaxInputSize = 4096;
constexpr std::uint64_t kDefaultSeed = 20240611;
constexpr long kDefaultRuns = 1000;

// What the target is running on, for the report of a failure; written before each run.
const Input* g_current = nullptr;
long g_run = 0;

void writeAll(const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, size);
        if (n <= 0)
            return;
        text += n;
        size -= std::size_t(n);
    }
}

// Async-signal-safe: only write(2) and arithmetic.
void reportCurrentInput() {
    char line[64];
    std::size_t used = 0;
    for (const char c : std::string_view("fuzz driver: failed in run "))
        line[used++] = c;
    char digits[24];
    std::size_t count = 0;
    unsigned long run = static_cast<unsigned long>(g_run);
    do {
        digits[count++] = char('0' + run % 10);
        run /= 10;
    } while (run > 0);
    while (count > 0)
        line[used++] = digits[--count];
    for (const char c : std::string_view(", input in hex:\n"))
        line[used++] = c;
    writeAll(line, used);
    if (!g_current)
        return;
    static constexpr char kHex[] = "0123456789abcdef";
    char chunk[128];
    std::size_t filled = 0;
    for (const std::uint8_t byte : *g_current) {
        chunk[filled++] = kHex[byte >> 4];
        chunk[filled++] = kHex[byte & 15];
        if (filled == sizeof chunk) {
            writeAll(chunk, filled);
            filled = 0;
        }
    }
    chunk[filled++] = '\n';
    writeAll(chunk, filled);
}

extern "C" void onFatalSignal(int signal) {
    reportCurrentInput();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::vector<Input> readCorpus(const std::vector<std::string>& folders) {
    std::vector<std::filesystem::path> files;
    for (const std::string& folder : folders) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        if (error)
            std::fprintf(stderr, "fuzz driver: cannot read %s: %s\n", folder.c_str(),
                         error.message().c_str());
    }
    // The same order on every machine, so a run's number names the same input everywhere.
    std::sort(files.begin(), files.end());
    std::vector<Input> corpus;
    for (const auto& file : files) {
        std::ifstream stream(file, std::ios::binary);
        Input bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
        if (bytes.size() > kMaxInputSize)
            bytes.resize(kMaxInputSize);
        corpus.push_back(std::move(bytes));
    }
    return corpus;
}

// Bytes that parsers of line protocols treat specially.
constexpr std::uint8_t kInteresting[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF, '\r', '\n', ',', '/', '-',
                                         '+',  '.',  '0',  '9',  'A',  'F',  'f',  ' ', 0x03, 0x02};

class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : m_random(seed) {}

    std::size_t below(std::size_t bound) {
        return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(m_random);
    }

    // One to four changes of the input, another input of the corpus sometimes spliced in.
    void mutate(Input& input, const std::vector<Input>& corpus) {
        const std::size_t changes = 1 + below(4);
        for (std::size_t i = 0; i < changes; ++i)
            change(input, corpus);
        if (input.size() > kMaxInputSize)
            input.resize(kMaxInputSize);
    }

private:
    void change(Input& input, const std::vector<Input>& corpus) {
        switch (below(input.empty() ? 2 : 9)) {
        case 0: // insert a byte
            input.insert(input.begin() + std::ptrdiff_t(below(input.size() + 1)), randomByte());
            break;
        case 1: // splice: the front of this input, the back of another
            if (!corpus.empty()) {
                const Input& other = corpus[below(corpus.size())];
                const std::size_t keep = below(input.size() + 1);
                const std::size_t from = below(other.size() + 1);
                input.resize(keep);
                input.insert(input.end(), other.begin() + std::ptrdiff_t(from), other.end());
            }
            break;
        case 2: // flip a bit
            input[below(input.size())] ^= std::uint8_t(1u << below(8));
            break;
        case 3: // replace a byte
            input[below(input.size())] = randomByte();
            break;
        case 4: { // erase a run
            const std::size_t at = below(input.size());
            const std::size_t length = 1 + below(std::min<std::size_t>(16, input.size() - at));
            input.erase(input.begin() + std::ptrdiff_t(at), input.begin() + std::ptrdiff_t(at + length));
            break;
        }
        case 5: { // repeat a run
            const std::size_t at = below(input.size());
            const std::size_t length = 1 + below(std::min<std::size_t>(16, input.size() - at));
            const Input run(input.begin() + std::ptrdiff_t(at), input.begin() + std::ptrdiff_t(at + length));
            input.insert(input.begin() + std::ptrdiff_t(below(input.size() + 1)), run.begin(), run.end());
            break;
        }
        case 6: // cut the end
            input.resize(below(input.size()));
            break;
        case 7: // a digit or a letter changed by one, as a field's value would be
            input[below(input.size())] += below(2) ? 1 : 0xFF;
            break;
        default: // the first byte chooses what many targets parse
            input[0] = randomByte();
            break;
        }
    }

    std::uint8_t randomByte() {
        if (below(2))
            return kInteresting[below(sizeof kInteresting)];
        return std::uint8_t(below(256));
    }

    std::mt19937_64 m_random;
};

void runOne(const Input& input) {
    g_current = &input;
    // A copy of exactly its size, so that a read past the end is caught.
    const std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[std::max<std::size_t>(input.size(), 1)]);
    std::copy(input.begin(), input.end(), data.get());
    LLVMFuzzerTestOneInput(data.get(), input.size());
    ++g_run;
}

} // namespace

int main(int argc, char** argv) {
    long runs = kDefaultRuns;
    std::uint64_t seed = kDefaultSeed;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.rfind("-runs=", 0) == 0)
            runs = std::strtol(argv[i] + 6, nullptr, 10);
        else if (argument.rfind("-seed=", 0) == 0)
            seed = std::strtoull(argv[i] + 6, nullptr, 10);
        else if (argument.rfind("-", 0) != 0)
            folders.emplace_back(argument);
    }
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, onFatalSignal);
#ifdef FUZZ_DRIVER_HAS_SANITIZER_CALLBACK
    __sanitizer_set_death_callback(reportCurrentInput);
#endif

    const std::vector<Input> corpus = readCorpus(folders);
    for (const Input& input : corpus)
        runOne(input);
    const long replayed = g_run;
    Mutator mutator(seed);
    for (long i = 0; i < runs; ++i) {
        Input input = corpus.empty() ? Input{} : corpus[mutator.below(corpus.size())];
        mutator.mutate(input, corpus);
        runOne(input);
    }
    g_current = nullptr;
    std::printf("fuzz driver: %ld corpus inputs replayed, %ld mutations run (seed %llu)\n", replayed,
                g_run - replayed, static_cast<unsigned long long>(seed));
    return 0;
}
