#pragma once

#include "core/flow.h"
#include "core/l10n.h"
#include "ui/model_view.h"

#include <functional>
#include <optional>
#include <vector>

namespace tessaron {

// The tray panel: the overall status in words, the main action (open the plugin in Figma), the health
// of each part with its fix, the AI connection, a newer release when there is one, and a footer with
// set-up-again, diagnostics, start-at-login and quit. While the model asks for the access guide, the
// guide takes the place of the actions.
class PopoverView : public ModelView {
    Q_OBJECT
  public:
    static constexpr int width = 340;

    // `quit` defaults to quitting the application through its normal termination path.
    explicit PopoverView(AppModel &model, std::function<void()> quit = {}, QWidget *parent = nullptr);

    // The header's second line for a snapshot.
    static QString subtitle(const Snapshot &snapshot);

    // The height the popover needs at its fixed width.
    int preferredHeight() const;

  signals:
    // The content was rebuilt; a window holding the popover may need a new height.
    void contentChanged();

  protected:
    void sync() override;

  private:
    struct Look {
        Lang lang;
        MenuStatus status;
        QString subtitle;
        bool accessGuide = false;
        bool busy = false;
        std::optional<QString> notice;
        std::vector<HealthItem> health;
        std::vector<ConnState> connection;
        std::optional<QString> update;
        bool launchAtLogin = false;
        // What the advice to restart Figma says, while there is one.
        std::optional<QString> restartAdvice;
        bool operator==(const Look &) const = default;
    };

    Look currentLook() const;
    QWidget *build(const Look &look);
    QWidget *buildHeader(const Look &look);
    QWidget *buildActions(const Look &look);
    QWidget *buildAccessGuide();
    QWidget *buildFooter(const Look &look);

    std::function<void()> quit_;
    std::optional<Look> look_;
};

} // namespace tessaron
