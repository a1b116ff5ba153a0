#pragma once

// Comparisons with an outside tool that time both sides the same way: both as fresh
// processes (the usual case: the peer is a program), or both inside this process. The two
// sides run in pairs, the order inside a pair alternating, so that a machine whose load
// changes during the run weighs on both alike; each side's median and the median of the
// pairs' ratios are printed, with each side's peak resident memory.
//
// SCULPTORY_BENCH_PAIRS sets the number of pairs (at least 5; 7 when unset).
// SCULPTORY_BENCH_INSTRUCTIONS=1 also runs each fresh-process side once under callgrind and
// prints the instructions both executed: a measure that load on a busy machine does not move.

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sculptory::bench {

struct Measurement {
    double seconds = 0;
    double cpuSeconds = 0; // processor time of every thread (user and system), 0 when unknown
    double peakMiB = 0;    // 0 when unknown
    bool ok = false;
};

struct ProcessOutput {
    std::string out;
    std::string err;
};

namespace detail {

inline std::string readMemoryFile(int descriptor)
{
    std::string text;
    const off_t size = lseek(descriptor, 0, SEEK_END);
    if (size <= 0)
        return text;
    text.resize(std::size_t(size));
    if (pread(descriptor, text.data(), text.size(), 0) != ssize_t(text.size()))
        text.clear();
    return text;
}

inline double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

inline double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

} // namespace detail

// GNU time, which reports the peak resident memory of the program it starts (see runProcess).
inline constexpr char kTimeProgram[] = "/usr/bin/time";

// Runs `argv` (argv[0] a path or a name on the search path) to its end as a fresh process,
// with `environment` (NAME=value entries) added to this one's. Its wall time runs from the
// spawn to the moment it is reaped. Standard output and error are kept in `output` when given.
//
// Its peak resident memory cannot come from our own wait: a spawned child shares this
// process's memory until it executes its program, and the kernel then counts this process's
// peak (the benchmark's meshes and all) as the child's. So the program is started through GNU
// time, whose own small memory is all its child starts from, and time's figure is taken
// (the few milliseconds time adds fall on both sides alike). Without GNU time the peak is
// unknown (0).
inline Measurement runProcess(const std::vector<std::string>& argv, ProcessOutput* output = nullptr,
                              const std::vector<std::string>& environment = {})
{
    const bool timed = access(kTimeProgram, X_OK) == 0;
    std::vector<std::string> command;
    if (timed)
        command = {kTimeProgram, "-f", "%M", "-o", "/dev/fd/3"};
    command.insert(command.end(), argv.begin(), argv.end());
    std::vector<char*> arguments;
    for (const std::string& a : command)
        arguments.push_back(const_cast<char*>(a.c_str()));
    arguments.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const char* equals = std::strchr(*e, '=');
        const std::string name(*e, equals ? std::size_t(equals - *e) : std::strlen(*e));
        const bool replaced = std::any_of(environment.begin(), environment.end(),
                                          [&](const std::string& v) { return v.rfind(name + "=", 0) == 0; });
        if (!replaced)
            variables.emplace_back(*e);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    const int out = memfd_create("bench-out", MFD_CLOEXEC);
    const int err = memfd_create("bench-err", MFD_CLOEXEC);
    const int peak = memfd_create("bench-peak", MFD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    posix_spawn_file_actions_adddup2(&actions, peak, 3);

    Measurement measured;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        int status = 0;
        rusage usage{};
        while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // time writes a line of its own before the figure when the program fails.
        const std::string report = detail::readMemoryFile(peak);
        const std::size_t line = report.find_last_of('\n', report.size() >= 2 ? report.size() - 2 : 0);
        const std::string figure = line == std::string::npos ? report : report.substr(line + 1);
        measured.peakMiB = timed ? std::strtod(figure.c_str(), nullptr) / 1024.0 : 0.0;
        measured.cpuSeconds = detail::seconds(usage.ru_utime) + detail::seconds(usage.ru_stime);
        measured.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (output) {
        output->out = detail::readMemoryFile(out);
        output->err = detail::readMemoryFile(err);
    }
    close(out);
    close(err);
    close(peak);
    return measured;
}

// The instructions a program executes from start to end, counted by callgrind; nothing when
// valgrind is missing or the run fails. Very slow: one run per side.
inline std::optional<double> countInstructions(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& environment = {})
{
    std::vector<std::string> wrapped{"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    ProcessOutput output;
    if (!runProcess(wrapped, &output, environment).ok)
        return std::nullopt;
    const std::size_t at = output.err.find("Collected :");
    if (at == std::string::npos)
        return std::nullopt;
    return std::strtod(output.err.c_str() + at + std::strlen("Collected :"), nullptr);
}

// This program's own path, to start it again as our side of a comparison.
inline std::string selfPath()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, std::size_t(length)) : std::string();
}

inline bool countsInstructions()
{
    const char* value = std::getenv("SCULPTORY_BENCH_INSTRUCTIONS");
    return value && std::strcmp(value, "1") == 0;
}

inline int pairCount()
{
    const char* value = std::getenv("SCULPTORY_BENCH_PAIRS");
    const int pairs = value ? std::atoi(value) : 7;
    return std::max(pairs, 5);
}

// Times work done inside this process, with the peak resident memory it reached (the high-
// water mark is reset first, so it counts from what the process held before).
inline Measurement timeInProcess(const std::function<bool()>& work)
{
    resetPeakResident();
    const double cpuStart = detail::processorSeconds();
    const auto start = std::chrono::steady_clock::now();
    Measurement measured;
    measured.ok = work();
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measured.cpuSeconds = detail::processorSeconds() - cpuStart;
    measured.peakMiB = peakResidentMiB();
    return measured;
}

struct PairedResult {
    std::vector<double> ours, peer, ratios; // seconds, and ours ÷ peer per pair
    double oursPeakMiB = 0;
    double peerPeakMiB = 0;
    double oursCpuSeconds = 0; // medians
    double peerCpuSeconds = 0;
    bool ok = false;

    double oursMedian() const { return detail::median(ours); }
    double peerMedian() const { return detail::median(peer); }
    double ratioMedian() const { return detail::median(ratios); }
};

// One untimed run of each side (files into the page cache, caches of the libraries filled),
// then `pairs` pairs: ours first in even pairs, the peer first in odd ones. Stops at the
// first failed run.
inline PairedResult runPairs(const std::function<Measurement()>& ours, const std::function<Measurement()>& peer,
                             int pairs = pairCount())
{
    PairedResult result;
    if (!ours().ok || !peer().ok)
        return result;
    std::vector<double> oursPeaks, peerPeaks, oursCpu, peerCpu;
    for (int pair = 0; pair < pairs; ++pair) {
        Measurement a, b;
        if (pair % 2 == 0) {
            a = ours();
            b = peer();
        } else {
            b = peer();
            a = ours();
        }
        if (!a.ok || !b.ok)
            return result;
        result.ours.push_back(a.seconds);
        result.peer.push_back(b.seconds);
        result.ratios.push_back(a.seconds / b.seconds);
        oursPeaks.push_back(a.peakMiB);
        peerPeaks.push_back(b.peakMiB);
        oursCpu.push_back(a.cpuSeconds);
        peerCpu.push_back(b.cpuSeconds);
    }
    result.oursPeakMiB = detail::median(oursPeaks);
    result.peerPeakMiB = detail::median(peerPeaks);
    result.oursCpuSeconds = detail::median(oursCpu);
    result.peerCpuSeconds = detail::median(peerCpu);
    result.ok = true;
    return result;
}

// "<what>, <how>: ours 812 ms (peak 420 MiB, processor 790 ms), <peer> 900 ms (…); median
// ratio of 7 pairs 0.90" — the line the README quotes. The processor time (every thread's,
// user and system) tells a busy machine's waiting apart from work. Says so when a side failed.
inline void printRatio(const std::string& what, const std::string& how, const std::string& peerName,
                       const PairedResult& result)
{
    if (!result.ok) {
        std::printf("%s, %s: not compared (a side failed or %s is missing)\n", what.c_str(), how.c_str(), peerName.c_str());
        return;
    }
    const auto figures = [](double mib, double cpu) {
        std::string text = " (";
        if (mib > 0)
            text += "peak " + std::to_string(int(mib + 0.5)) + " MiB, ";
        return text + "processor " + std::to_string(int(cpu * 1e3 + 0.5)) + " ms)";
    };
    std::printf("%s, %s: ours %.0f ms%s, %s %.0f ms%s; median ratio of %zu pairs %.2f\n", what.c_str(), how.c_str(),
                result.oursMedian() * 1e3, figures(result.oursPeakMiB, result.oursCpuSeconds).c_str(), peerName.c_str(),
                result.peerMedian() * 1e3, figures(result.peerPeakMiB, result.peerCpuSeconds).c_str(), result.ratios.size(),
                result.ratioMedian());
    std::fflush(stdout);
}

// When SCULPTORY_BENCH_INSTRUCTIONS=1: both command lines once under callgrind, and their
// instruction counts and ratio printed.
inline void printInstructionRatio(const std::string& what, const std::vector<std::string>& ours,
                                  const std::vector<std::string>& peer, const std::vector<std::string>& environment = {})
{
    if (!countsInstructions())
        return;
    const auto a = countInstructions(ours, environment);
    const auto b = countInstructions(peer, environment);
    if (!a || !b) {
        std::printf("%s, instructions: not counted (valgrind missing or a side failed)\n", what.c_str());
        return;
    }
    std::printf("%s, instructions (callgrind): ours %.3g, peer %.3g; ratio %.2f\n", what.c_str(), *a, *b, *a / *b);
    std::fflush(stdout);
}

// A Google Benchmark body comparing two command lines as fresh processes: the pairs run in
// the benchmark's one iteration (its time is our side's median), the ratio line is printed
// and the ratio and peaks become counters. `environment` is added to both sides'.
inline PairedResult compareCommands(benchmark::State& state, const std::string& what, const std::string& peerName,
                                    const std::vector<std::string>& ours, const std::vector<std::string>& peer,
                                    const std::vector<std::string>& environment = {})
{
    PairedResult result;
    for (auto _ : state) {
        result = runPairs([&] { return runProcess(ours, nullptr, environment); },
                          [&] { return runProcess(peer, nullptr, environment); });
        state.SetIterationTime(std::max(result.oursMedian(), 1e-9));
    }
    printRatio(what, "fresh processes", peerName, result);
    printInstructionRatio(what, ours, peer, environment);
    if (!result.ok)
        state.SkipWithError("a side failed");
    state.counters["ratio"] = result.ratioMedian();
    state.counters["ours_peak_MiB"] = result.oursPeakMiB;
    state.counters["peer_peak_MiB"] = result.peerPeakMiB;
    state.counters["peer_ms"] = result.peerMedian() * 1e3;
    return result;
}

} // namespace sculptory::bench
