#pragma once
// Small pieces the benchmarks that start real programs share: the machine's load for the report,
// and the median of a run's rounds.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace benchrun {

// The load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
inline std::string loadAverage()
{
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace benchrun
