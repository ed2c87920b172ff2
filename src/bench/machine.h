// What a measurement ran on: the machine, the compiler and the libraries, and whether the machine
// was fit to measure on.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bb {

struct MachineInfo {
    std::string cpu;         // the processor's model name
    unsigned cores = 1;      // processors online
    std::string governor;    // the frequency governor of processor 0, "unknown" where there is none
    std::string kernel;      // system name and release
    std::string compiler;    // what built this program
    double loadAverage = 0;  // over the last minute
    std::vector<std::pair<std::string, std::string>> libraries;  // name, version as it reports it
    // The timing's floor, where the measurement took it: one clock reading and one hand-off to the
    // threads, in nanoseconds.
    std::optional<double> clockNs, handoffNs;
    std::string label;  // what the run calls the machine (compare --label); empty: its processor
};

// Reads the machine as it is now; libraries from the codec catalogue.
MachineInfo DescribeMachine();

// Whether other work competes for the processors: a load average above cores - 1.
bool MachineBusy(const MachineInfo& machine);

// Warnings for figures taken on this machine: busy (load above cores - 1), or a frequency governor
// other than "performance". Empty when it looks fit.
std::vector<std::string> MachineWarnings(const MachineInfo& machine);

// Runs the calling thread, and the threads it starts from now on, on processor cpu only.
// Throws Error when the system refuses.
void PinToCpu(int cpu);

}  // namespace bb
