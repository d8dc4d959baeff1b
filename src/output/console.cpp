#include <cmath>
#include <cstdio>

#include "output/console.h"

#include "engine/mox.h"
#include "output/messages.h"

namespace {

constexpr const char* scanLabel = "Calculate recurrence points";

// The console of every analysis object: the scan's progress bar on standard error, the
// newline that closes its line on standard output, and warnings.
class Console : public engine::Sink {
public:
    bool progress(long column, long total) override {
        mox::progressmeter(column, total, scanLabel);
        return true;
    }
    void finished() override { std::fputc('\n', stdout); }
    void warning(const std::string& text) override { messages::warning(text); }
};

// The progress bar of analyses counted as a whole: windows, surrogates.
class CountConsole : public engine::Sink {
public:
    explicit CountConsole(const char* label) : label_(label) {}
    bool progress(long done, long total) override {
        mox::progressmeter(done, total, label_);
        return true;
    }
    void finished() override { std::fputc('\n', stdout); }

private:
    const char* label_;
};

}  // namespace

engine::Sink& windowsConsole() {
    static CountConsole console("Analyse windows");
    return console;
}

engine::Sink& surrogatesConsole() {
    static CountConsole console("Analyse surrogates");
    return console;
}

engine::Sink& mox::consoleSink() {
    static Console console;
    return console;
}

int mox::progressmeter(long cur, long total, const char* label) {
    const long p = cur + 1 < total ? cur + 1 : total;
    // A total of 0 divides by a tiny substitute instead: an empty bar.
    const long double divisor = total == 0 ? 1e-9L : static_cast<long double>(total);
    long stars = static_cast<long>(std::floor(30.0L * static_cast<long double>(p) / divisor + 0.5L));
    if (stars < 0) stars = 0;
    if (stars > 30) stars = 30;
    // The percentage is formed in single precision; for a total of 0 it shows 100.
    const float percent = total == 0
        ? 100.0f
        : std::floor(static_cast<float>(p) * 100.0f / static_cast<float>(total) + 0.5f);

    char line[512];
    int len = std::snprintf(line, sizeof line, "\r%s |", label);
    for (long k = 0; k < 30 && len < static_cast<int>(sizeof line) - 1; ++k)
        line[len++] = k < stars ? '*' : '.';
    line[len] = '\0';
    len += std::snprintf(line + len, sizeof line - static_cast<size_t>(len), "| %3u%% ",
                         static_cast<unsigned>(percent));
    if (len > static_cast<int>(sizeof line) - 1) len = static_cast<int>(sizeof line) - 1;
    std::fflush(stderr);
    std::fwrite(line, 1, static_cast<size_t>(len), stderr);
    std::fflush(stderr);
    return 0;
}
