// The peer programs in C++ as the benchmark and its fresh-process host call
// them: the copy built at -O2 (and the vector loop's at -O3).
#pragma once

#include <cstdint>
#include <vector>

int32_t PeerFib_O2(int32_t n);
int32_t PeerSieve_O2(int32_t n);
double PeerFloats_O2(int32_t n);
int32_t PeerStrings_O2(int32_t n);
int32_t PeerMap_O2(int32_t n);
int32_t PeerObjects_O2(int32_t n);
int32_t PeerSort_O2(int32_t n);
int32_t PeerVectorSum_O2(const std::vector<int32_t>& v);
int32_t PeerVectorSum_O3(const std::vector<int32_t>& v);
