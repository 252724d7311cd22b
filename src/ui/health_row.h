#pragma once

#include "core/flow_health.h"

#include <QWidget>

#include <functional>

namespace tessaron {

// One health item: its mark, title and detail, and a small fix button when the item offers a fix with
// a label. The button calls `fix` with the item's fix.
class HealthRow : public QWidget {
    Q_OBJECT
  public:
    HealthRow(HealthItem item, std::function<void(Fix)> fix, QWidget *parent = nullptr);

    const HealthItem &item() const { return item_; }

  private:
    HealthItem item_;
};

} // namespace tessaron
