#pragma once

#include "script/html/document.h"

#include <string>
#include <vector>

namespace quenlo::script::html::test {

// Names matches by their id, or by their local name when they have none: "p1 p2 html".
inline std::string labels(const std::vector<Element>& elements) {
    std::string out;
    for (const Element& e : elements) {
        if (!out.empty()) out += ' ';
        out += e.id().empty() ? std::string(e.localName()) : std::string(e.id());
    }
    return out;
}

}  // namespace quenlo::script::html::test
