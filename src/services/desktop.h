#pragma once

#include <optional>

#include <QString>
#include <QUrl>

namespace tessaron {

// How the file chooser is set up. The defaults are what locating an agent program by hand needs.
struct FileChooserOptions {
    QString title;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    bool showsHiddenFiles = true;
    // Application bundles and similar packages are browsed like ordinary folders.
    bool treatsPackagesAsDirectories = true;
    // Symbolic links are returned as chosen, not followed to their target.
    bool resolvesAliases = false;
};

// The desktop operations the app model calls directly: web pages, the clipboard and the file chooser.
// The real one needs a GUI and lives with the application; the model only sees this interface.
// All operations are called on the main thread.
class Desktop {
  public:
    virtual ~Desktop() = default;

    // Opens the page in the user's browser. A page that cannot be opened is not reported.
    virtual void openUrl(const QUrl &url) = 0;
    // Replaces the clipboard's content with the text, as plain text.
    virtual void copyText(const QString &text) = 0;
    // Runs the chooser modally; the absolute path of the chosen file, or nothing when cancelled.
    virtual std::optional<QString> chooseFile(const FileChooserOptions &options) = 0;
};

// Touches nothing: pages stay closed, the clipboard unchanged, and the chooser is always cancelled.
class NullDesktop final : public Desktop {
  public:
    void openUrl(const QUrl &) override {}
    void copyText(const QString &) override {}
    std::optional<QString> chooseFile(const FileChooserOptions &) override { return std::nullopt; }
};

} // namespace tessaron
