#include "app/qt_desktop.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>

namespace tessaron {

void QtDesktop::openUrl(const QUrl &url) {
    QDesktopServices::openUrl(url);
}

void QtDesktop::copyText(const QString &text) {
    // setText replaces whatever was there with one plain-text item.
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

std::optional<QString> QtDesktop::chooseFile(const FileChooserOptions &options) {
    QFileDialog dialog(nullptr, options.title, QDir::homePath());
    if (options.canChooseDirectories && !options.canChooseFiles)
        dialog.setFileMode(QFileDialog::Directory);
    else
        dialog.setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                           : QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (options.showsHiddenFiles)
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    // A link is handed over as chosen, not as the file it points to. (Folders of any kind can be
    // browsed on Linux, so there is nothing to do for packages.)
    dialog.setOption(QFileDialog::DontResolveSymlinks, !options.resolvesAliases);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}

} // namespace tessaron
