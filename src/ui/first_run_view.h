#pragma once

#include "core/flow.h"
#include "core/l10n.h"
#include "ui/model_view.h"

#include <QSize>

#include <optional>
#include <vector>

namespace tessaron {

// The content of the setup window: while setup is under way, a header and the five-item checklist with
// the current item's panel; once it is done, a page with a sentence to try on the AI agent, the AI
// connection checks and help where the agent or the plugin still needs the user.
class FirstRunView : public ModelView {
    Q_OBJECT
  public:
    static constexpr QSize size{560, 640};
    static constexpr int padding = 28;

    explicit FirstRunView(AppModel &model, QWidget *parent = nullptr);

    bool copied() const { return copied_; }
    // Puts the sample sentence on the clipboard, as plain text, and remembers that it did.
    void copy();

    // The done page's texts for a snapshot.
    static QString doneTitle(const Snapshot &snapshot);
    static QString doneSubtitle(const Snapshot &snapshot);

  protected:
    void sync() override;

  private:
    struct Look {
        Lang lang;
        bool done = false;
        // The setup page.
        std::vector<Flow::ChecklistEntry> checklist;
        std::optional<QString> warning;
        // The done page.
        QString title;
        QString subtitle;
        std::optional<std::string> currentFile;
        bool copied = false;
        std::optional<QString> notice;
        std::optional<QString> outdated;
        std::vector<ConnState> connection;
        bool agentMissing = false;
        bool manualGuide = false;
        bool guideShown = false;
        bool operator==(const Look &) const = default;
    };

    Look currentLook() const;
    QWidget *buildSetupPage(const Look &look);
    QWidget *buildDonePage(const Look &look);

    bool copied_ = false;
    // The hand-opening guide on the done page is folded behind "Show me how" until asked for, so the
    // page fits the window.
    bool guideShown_ = false;
    std::optional<Look> look_;
};

} // namespace tessaron
