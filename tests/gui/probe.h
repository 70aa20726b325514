#pragma once
// Components that log what reaches them, for routing tests.

#include <string>
#include <vector>

#include "gui/component.h"

// One shared log of "name:type@x,y" lines, in delivery order.
inline std::vector<std::string>& probeLog() {
    static std::vector<std::string> log;
    return log;
}

inline std::string probeLine(const std::string& name, const Event* e) {
    return name + ":" + std::to_string(e->type) + "@" + std::to_string(e->x) + "," + std::to_string(e->y);
}

class Probe : public Component {
public:
    Probe(const char* n, rect r, bool used = false) : Component("probe"), name(n), result(used) { position = r; }
    using Component::ProcessEvent;
    bool ProcessEvent(Event* e) override {
        probeLog().push_back(probeLine(name, e));
        Component::ProcessEvent(e);
        return result;
    }
    std::string name;
    bool result;
};

class ProbeContainer : public Container {
public:
    ProbeContainer(const char* n, rect r) : Container("probecontainer"), name(n) { position = r; }
    using Container::ProcessEvent;
    bool ProcessEvent(Event* e) override {
        probeLog().push_back(probeLine(name, e));
        return Container::ProcessEvent(e);
    }
    std::string name;
};

// True when `line` appears in the log, in order after index `from`.
inline long findLine(const std::string& line, size_t from = 0) {
    const auto& l = probeLog();
    for (size_t i = from; i < l.size(); ++i)
        if (l[i] == line)
            return long(i);
    return -1;
}
