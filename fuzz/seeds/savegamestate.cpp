// Handler texts as a save writes them, and variable trees: plain values,
// nested tables, a game object, a self-linked table.

#include <string>

#include "seeds.h"

namespace {

std::string record(unsigned char parent, unsigned char key, unsigned char value, unsigned char flags,
                   const std::string& name, const std::string& text) {
    std::string out{static_cast<char>(parent), static_cast<char>(key), static_cast<char>(value),
                    static_cast<char>(flags)};
    return out + name + '\0' + text + '\0';
}

}  // namespace

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    seeds.Add("handlers", "\1mainLoop:tick,other;mouseEvent:m|1|4,n|x;keyEvent:k;engineEvent:e;actionArea:a;"
                          "animationStarted:s;animationStopped:;textStarted:t;textStopped:u;"
                          "objtweens:(6,0)#339#0#100#1000#17#250#10#20|(-1,0)#1#1e300#nan#0#99#-5#1#2|");
    seeds.Add("broken", "\1mainLoop;:;;objtweens:(#|###|(1,1)#2#3#4#5#6#7#8#9#10|");
    std::string tree = "\0";
    tree = std::string(1, '\0') + record(0xff, 4, 5, 1, "t", "") + record(0, 4, 4, 0, "a", "x") +
           record(0, 3, 3, 0, "2.7", "5") + record(0xff, 4, 7, 1, "obj", "(6,0)") +
           record(0xff, 4, 6, 1, "f", "cmV0dXJuIDQy") + record(0xff, 3, 1, 1, "1e400", "true");
    seeds.Add("tree", tree);
    seeds.Add("cycle", std::string(1, '\0') + record(0xff, 4, 5, 1, "loop", "") + record(0, 4, 5, 2, "inner", ""));
    // What a stranger would like to write: the libraries' tables, under
    // their own names and deep below, and values over their functions.
    seeds.Add("libraries", std::string(1, '\0') + record(0xff, 4, 5, 1, "package", "") +
                               record(0, 4, 4, 0, "path", "/elsewhere/?.lua") + record(0, 4, 5, 0, "loaded", "") +
                               record(2, 4, 5, 0, "string", "") + record(3, 4, 4, 0, "format", "x") +
                               record(0xff, 4, 5, 1, "_G", "") + record(5, 4, 4, 0, "print", "x") +
                               record(0xff, 4, 4, 1, "print", "x") + record(0xff, 4, 3, 1, "require", "1") +
                               record(0xff, 4, 1, 1, "string", "true"));
}
