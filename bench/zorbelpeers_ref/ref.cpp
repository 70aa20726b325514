// The peer benchmark's programs in C++, built at -O2 like a release build.
#include <cstdint>
#include <string>
#include <vector>

int32_t PeerFib(int32_t n) { return n < 2 ? n : PeerFib(n - 1) + PeerFib(n - 2); }

int32_t PeerSieve(int32_t n) {
  std::vector<int32_t> flags(static_cast<size_t>(n) + 1, 0);
  int32_t count = 0;
  for (int32_t i = 2; i <= n; i++)
    if (flags[static_cast<size_t>(i)] == 0) {
      count++;
      for (int32_t j = i + i; j <= n; j += i) flags[static_cast<size_t>(j)] = 1;
    }
  return count;
}

double PeerFloats(int32_t n) {
  double s = 0;
  for (int32_t i = 0; i < n; i++) {
    const double x = i;
    for (int32_t j = 0; j < n; j++) {
      const double y = j;
      s += (x * y + 1) / (x + y + 1);
    }
  }
  return s;
}

int32_t PeerStrings(int32_t n) {
  std::vector<std::string> parts;
  for (int32_t i = 0; i < n; i++) parts.push_back(std::to_string(i) + ",");
  std::string all;
  for (const std::string& p : parts) all += p;
  return static_cast<int32_t>(all.size());
}

int32_t PeerVectorSum(const std::vector<int32_t>& v) {
  int32_t s = 0;
  for (int32_t x : v) s += x;
  return s;
}
