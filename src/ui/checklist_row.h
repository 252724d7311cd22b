#pragma once

#include "core/flow_checklist.h"
#include "core/l10n.h"
#include "ui/model_view.h"

#include <optional>

namespace tessaron {

// One row of the setup checklist: its mark, title and a one-line state. While its item is the current
// one it lies on a card and unfolds the item's StageDetail; a skipped AI row offers help to find the
// agent by hand.
class ChecklistRow : public ModelView {
    Q_OBJECT
  public:
    ChecklistRow(ItemKind kind, Flow::Tick tick, AppModel &model, QWidget *parent = nullptr);

    ItemKind kind() const { return kind_; }
    Flow::Tick tick() const { return tick_; }

    static QString title(ItemKind kind);
    // The line under the title, if the item has one in this state.
    static std::optional<QString> subtitle(ItemKind kind, Flow::Tick tick, const Snapshot &snapshot);
    static QString symbolFor(Flow::Tick tick);
    // What the mark says, in words: the row's accessible description, so a screen reader can tell the
    // current step from the done ones.
    static QString tickText(Flow::Tick tick);

  protected:
    void sync() override;
    void paintEvent(QPaintEvent *event) override;

  private:
    struct Look {
        Lang lang;
        std::optional<QString> subtitle;
        bool operator==(const Look &) const = default;
    };

    QWidget *buildHeader(const Look &look) const;
    QWidget *buildAIHelp();

    ItemKind kind_;
    Flow::Tick tick_;
    std::optional<Look> look_;
};

} // namespace tessaron
