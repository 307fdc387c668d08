#pragma once
// A set of row indexes, ascending.
#include <set>

using IndexSet = std::set<long>;
