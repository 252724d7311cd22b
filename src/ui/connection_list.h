#pragma once

#include "core/flow_connection.h"

#include <QWidget>

#include <vector>

namespace tessaron {

// The AI connection checks, one row each: a mark, the title and the detail. Compact only packs the
// rows closer together. An empty list draws nothing.
class ConnectionList : public QWidget {
    Q_OBJECT
  public:
    ConnectionList(std::vector<ConnState> states, bool compact, QWidget *parent = nullptr);

    const std::vector<ConnState> &states() const { return states_; }
    bool compact() const { return compact_; }

    // The symbol and tint a row's mark has for a tick.
    static QString symbolFor(ConnTick tick);

  private:
    std::vector<ConnState> states_;
    bool compact_;
};

} // namespace tessaron
