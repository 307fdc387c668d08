#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

// The q-quantile (0..1) of a sample, by nearest rank; 0 for none.
inline double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    std::size_t rank = std::size_t(q * double(values.size()) + 0.999999);
    rank = rank < 1 ? 1 : rank > values.size() ? values.size() : rank;
    return values[rank - 1];
}
