#pragma once

// Readable GoogleTest output for the report records.

#include "core/report.h"

#include <ostream>

namespace tessaron {

template <class T> void printOptional(const std::optional<T> &value, std::ostream *os) {
    if (value)
        *os << ::testing::PrintToString(*value);
    else
        *os << "(absent)";
}

inline void PrintTo(const StepState &state, std::ostream *os) {
    *os << state.rawValue();
}

inline void PrintTo(const EngineStep &step, std::ostream *os) {
    *os << "{id " << ::testing::PrintToString(step.id) << ", state " << step.state.rawValue() << ", message "
        << ::testing::PrintToString(step.message) << ", fix ";
    printOptional(step.fix, os);
    *os << ", rawState " << ::testing::PrintToString(step.rawState) << "}";
}

inline void PrintTo(const OpenFile &file, std::ostream *os) {
    *os << "{name ";
    printOptional(file.name, os);
    *os << ", aiSessions " << file.aiSessions << ", outdated " << file.outdated << ", completedCalls ";
    printOptional(file.completedCalls, os);
    *os << "}";
}

} // namespace tessaron
