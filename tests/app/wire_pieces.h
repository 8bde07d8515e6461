// Pieces of an expected timeline of the run, as the timeline writes them:
// each command's request and reply, and the protocol's pauses.
#pragma once

#include <string>
#include <vector>

namespace app_tests {

using Lines = std::vector<std::string>;

inline Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Lines Repeat(const Lines& piece, int times) {
    Lines out;
    for (int i = 0; i < times; ++i) out = out + piece;
    return out;
}

inline const Lines kReboot = {"write BREBOOT-PRINTER 16/16"};
inline const Lines kEwu = {"write EWU 4/4"};
inline const Lines kGd0 = {"write GD0 10/10", "sleep 50", "read GD0 72/72"};
inline const Lines kVm = {"write vM 4/4", "read vM 6/6"};
inline const Lines kA69C = {"write a69C 6/6", "read a69C 6/6"};
inline const Lines kA67C = {"write a67C 6/6", "read a67C 12/12"};
inline const Lines kA60E = {"write a60E 22/22", "read a60E 6/6"};
inline const Lines kA66E = {"write a66E 14/14", "read a66E 22/22"};
inline const Lines kPoll = {"sleep 500"};
inline const Lines kReadBackPause = {"sleep 1000"};
// Through vM on, a69C and the first a67C.
inline const Lines kUpToSensor = kEwu + kGd0 + kVm + kA69C + kA67C;

}  // namespace app_tests
