// gumbo, the peer the HTML benchmarks measure against: a full parse of the
// page and a walk of its tree for the attributes that hold links.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

// The benchmark body: gumbo on APage each iteration, with the bytes read and
// the links found as counters.
void MeasureGumbo(benchmark::State& state, const std::string& APage);
