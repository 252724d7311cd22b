#pragma once

// Finding things in a widget tree the way a user sees it: texts of labels and buttons that are shown.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace tessaron::testing {

// Lets replaced widgets (deleted later by the views) really go away.
inline void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline bool shown(const QWidget *w, const QWidget *root) {
    return w->isVisibleTo(root) || w == root;
}

// Every shown label text under `root`, in tree order.
inline QStringList labelTexts(const QWidget &root) {
    QStringList out;
    for (const QLabel *label : root.findChildren<QLabel *>())
        if (shown(label, &root) && !label->text().isEmpty())
            out << label->text();
    return out;
}

inline bool showsText(const QWidget &root, const QString &text) {
    for (const QString &t : labelTexts(root))
        if (t == text)
            return true;
    return false;
}

// The shown button with exactly this text, or nullptr.
inline QAbstractButton *buttonNamed(const QWidget &root, const QString &text) {
    for (QAbstractButton *b : root.findChildren<QAbstractButton *>())
        if (shown(b, &root) && b->text() == text)
            return b;
    return nullptr;
}

inline QStringList buttonTexts(const QWidget &root) {
    QStringList out;
    for (const QAbstractButton *b : root.findChildren<QAbstractButton *>())
        if (shown(b, &root))
            out << b->text();
    return out;
}

// The shown widget of type T with this object name, or nullptr.
template <typename T = QWidget> T *shownChild(const QWidget &root, const QString &name) {
    for (T *w : root.findChildren<T *>(name))
        if (shown(w, &root))
            return w;
    return nullptr;
}

} // namespace tessaron::testing
