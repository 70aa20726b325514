// The typed-script benchmarks' source text: classes with fields, a property,
// a constructor and a method using loops, branches, switch and the
// operators, about `lineCount` lines long; it compiles without a message.
#pragma once

#include <string>

namespace zbbench {

inline std::string MakeSource(int lineCount) {
    std::string s = "interface IThing { int Update(int dt); }\nclass Base { int id; }\n";
    int lines = 2;
    for (int c = 0; lines < lineCount; ++c) {
        const std::string n = std::to_string(c);
        s += "class Item" + n + " : Base, IThing {\n";
        s += "  int count = " + n + ";\n";
        s += "  int total;\n";
        s += "  int Twice => count * 2;\n";
        s += "  Item" + n + "(int c) { count = c; }\n";
        s += "  int Update(int dt) {\n";
        s += "    int sum = 0;\n";
        s += "    for (int i = 0; i < count; i++) {\n";
        s += "      sum += i * 2 + (count - i) % 3;\n";
        s += "      if sum > 100 && dt < 5 { sum = sum / 2; } else if sum == 0 { break; }\n";
        s += "    }\n";
        s += "    while sum > 10 { sum -= 3; }\n";
        s += "    switch count { case 1, 2: sum += 1; default: sum += 2; }\n";
        s += "    total = sum > 0 ? sum : -sum;\n";
        s += "    return total + Twice;\n";
        s += "  }\n";
        s += "}\n";
        lines += 17;
    }
    return s;
}

}  // namespace zbbench
