#pragma once

#include "core/flow_checklist.h"
#include "core/l10n.h"
#include "ui/model_view.h"

#include <optional>

class QVBoxLayout;

namespace tessaron {

// The panel of the current checklist item: why the step matters, what the user can do and what
// Tessaron is waiting for.
class StageDetail : public ModelView {
    Q_OBJECT
  public:
    StageDetail(ItemKind kind, AppModel &model, QWidget *parent = nullptr);

    ItemKind kind() const { return kind_; }

  protected:
    void sync() override;

  private:
    // Everything the panel's content depends on.
    struct Look {
        Lang lang;
        bool busy = false;
        bool figmaRunning = false;
        bool accessGranted = false;
        bool firstOpen = false;
        bool restart = false;
        std::optional<QString> failure;
        std::optional<QString> notice;
        // What the advice to restart Figma says, while there is one.
        std::optional<QString> restartAdvice;
        std::optional<QString> outdated;
        bool operator==(const Look &) const = default;
    };

    Look currentLook() const;
    QWidget *build(const Look &look);
    void buildFigma(QVBoxLayout *column);
    void buildAI(QVBoxLayout *column);
    void buildAddon(QVBoxLayout *column, const Look &look);
    void buildAccess(QVBoxLayout *column);
    void buildOpen(QVBoxLayout *column, const Look &look);

    ItemKind kind_;
    std::optional<Look> look_;
};

} // namespace tessaron
