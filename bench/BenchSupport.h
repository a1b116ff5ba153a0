#pragma once

// Small helpers the benchmarks share: peak memory of a process, and a reporter that keeps
// each benchmark's time so that a run can close with a ratio against an outside tool.

#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <string>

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

// Prints as usual and keeps each benchmark's mean real time, for the closing ratio.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_realTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The mean real time of a benchmark by name, or 0 when it did not run.
    double realTime(const std::string& name) const
    {
        const auto it = m_realTimes.find(name);
        return it == m_realTimes.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_realTimes;
};

} // namespace sculptory::bench
