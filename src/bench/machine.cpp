/*
 * Takes a snapshot of the machine, the compiler and the codec libraries, and judges from it how
 * steady timings will be. DescribeMachine fills one MachineInfo; MachineBusy and MachineWarnings
 * read only that struct, so they reflect the load when it was filled. PinToCpu stands apart and
 * changes the calling thread's affinity.
 */
#include "bench/machine.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <sched.h>
#include <sys/utsname.h>

#include "bench/catalogue/catalogue.h"
#include "core/error.h"
#include "core/files.h"

namespace bb {
namespace {

std::string FirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string CpuModel() {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("model name", 0) == 0) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
        }
    }
    return "unknown";
}

std::string Compiler() {
#if defined(__clang__)
    return "clang " __clang_version__;
#elif defined(__GNUC__)
    return "g++ " __VERSION__;
#else
    return "unknown";
#endif
}

}  // namespace

MachineInfo DescribeMachine() {
    MachineInfo m;
    m.cpu = CpuModel();
    // hardware_concurrency may return 0 when the count is not known; taking at least 1 keeps the
    // threshold in MachineBusy from going below zero.
    m.cores = std::max(1u, std::thread::hardware_concurrency());
    m.governor = FirstLine("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor");
    if (m.governor.empty()) m.governor = "unknown";
    utsname u{};
    if (::uname(&u) == 0) m.kernel = std::string(u.sysname) + " " + u.release;
    m.compiler = Compiler();
    double load[1] = {0};
    if (::getloadavg(load, 1) == 1) m.loadAverage = load[0];
    for (const CatalogueCodec& codec : Catalogue()) {
        std::string version;
        // A library whose version call throws still gets an entry, with the reason in place of its
        // version.
        try {
            version = codec.version();
        } catch (const std::exception& e) {
            version = std::string("unavailable: ") + e.what();
        }
        m.libraries.emplace_back(std::string(codec.name), version);
    }
    return m;
}

// With 8 processors a load of 7.2 is busy and 7.0 is not; with one processor the threshold is 0,
// so any load above zero counts.
bool MachineBusy(const MachineInfo& machine) { return machine.loadAverage > static_cast<double>(machine.cores) - 1; }

std::vector<std::string> MachineWarnings(const MachineInfo& machine) {
    std::vector<std::string> warnings;
    if (MachineBusy(machine)) {
        char text[160];
        std::snprintf(text, sizeof text, "the machine is busy (load average %.2f on %u processors): figures will vary",
                      machine.loadAverage, machine.cores);
        warnings.emplace_back(text);
    }
    if (machine.governor != "unknown" && machine.governor != "performance")
        warnings.push_back("the frequency governor is \"" + machine.governor +
                           "\", not \"performance\": the processor's speed may change during the run");
    return warnings;
}

void PinToCpu(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    // Pid 0 means the calling thread. Threads already running keep their own affinity, so pin
    // before starting workers.
    if (::sched_setaffinity(0, sizeof set, &set) != 0)
        throw Error("Cannot run on processor " + std::to_string(cpu) + ". " + SystemErrorText(errno));
}

}  // namespace bb
