#pragma once

// What every benchmark shares: timing a piece of work, the median of several runs, and the
// one result line per target that bench/run.sh reports, and the information lines beside them.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvik::bench {

// Wall-clock seconds that work takes.
inline double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Prints "bench: NAME VALUE goal OP GOAL ok|short", OP being "<=", "<" or ">=".
inline bool reportTarget(std::string_view name, double value, std::string_view op, double goal) {
    const bool ok = op == "<=" ? value <= goal : op == "<" ? value < goal : value >= goal;
    std::printf("bench: %.*s %.2f goal %.*s %g %s\n", int(name.size()), name.data(), value,
                int(op.size()), op.data(), goal, ok ? "ok" : "short");
    std::fflush(stdout);
    return ok;
}

// Prints "bench-info: NAME VALUE UNIT": a figure for orientation, without a goal.
inline void reportInfo(std::string_view name, double value, std::string_view unit) {
    std::printf("bench-info: %.*s %.2f %.*s\n", int(name.size()), name.data(), value,
                int(unit.size()), unit.data());
    std::fflush(stdout);
}

}  // namespace zarvik::bench
