#pragma once

#include <ostream>

#include <QString>
#include <QStringList>

// Readable GoogleTest output for Qt strings (found by argument-dependent lookup, so in the global
// namespace like the types themselves).
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}
