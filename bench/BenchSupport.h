#pragma once

// Small helpers the benchmarks share: peak memory of a process, and a reporter that keeps
// each benchmark's time so that a run can close with a ratio against an outside tool.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace sculptory::bench {

// The resident-set high-water mark (VmHWM) of a process in MiB: "self" or a process id.
// 0 when the process is gone.
inline double peakResidentMiB(const std::string& process = "self")
{
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0.0;
}

// Lets the next peak be measured from the current resident set rather than the process's past.
inline void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The first line an outside tool prints for `command` (a fixed command line such as
// "curl --version"), to name the peer a benchmark compares with; "unknown" when it prints
// nothing.
inline std::string toolVersion(const std::string& command)
{
    std::string line;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, pipe))
            line = buffer;
        pclose(pipe);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line.empty() ? "unknown" : line;
}

// Prints as usual and keeps each benchmark's real time, for the closing ratio. Under
// --benchmark_repetitions a benchmark is summarised by the median of its repetitions: the
// aggregate rows the library adds (mean, median, standard deviation, coefficient of
// variation) are skipped, so a deviation never stands in for a time.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_realTimes[run.benchmark_name()].push_back(run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median real time of a benchmark's repetitions by name, in the benchmark's own time
    // unit, or 0 when it did not run.
    double realTime(const std::string& name) const
    {
        const auto it = m_realTimes.find(name);
        if (it == m_realTimes.end() || it->second.empty())
            return 0.0;
        std::vector<double> times = it->second;
        std::sort(times.begin(), times.end());
        const std::size_t middle = times.size() / 2;
        return times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2.0;
    }

private:
    std::map<std::string, std::vector<double>> m_realTimes;
};

} // namespace sculptory::bench
