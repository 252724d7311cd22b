#include "services/linux/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tessaron {

namespace {

// Reads the keys of the [Desktop Entry] group; the localised variants (Name[de]=…) are not needed.
QMap<QString, QString> mainGroup(const QString &path) {
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inMain = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (!inMain || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (!keys.contains(key))
            keys.insert(key, line.mid(eq + 1).trimmed());
    }
    return keys;
}

// The general string escapes of the format (\s, \n, \t, \r, \\).
QString unescapeValue(const QString &value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != '\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar n = value[++i];
        if (n == 's')
            out += ' ';
        else if (n == 'n')
            out += '\n';
        else if (n == 't')
            out += '\t';
        else if (n == 'r')
            out += '\r';
        else if (n == '\\')
            out += '\\';
        else
            out += QString('\\') + n; // left for the Exec quoting rules (\", \$, …)
    }
    return out;
}

bool isTrue(const QString &value) {
    return value == QLatin1String("true");
}

} // namespace

QStringList xdgDataDirs() {
    QStringList dirs;
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    dirs << (home.isEmpty() ? QDir::homePath() + "/.local/share" : home);
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : system.split(':', Qt::SkipEmptyParts))
        dirs << dir;
    return dirs;
}

QStringList DesktopEntry::splitExec(const QString &exec) {
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    const QString text = unescapeValue(exec);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < text.size() && QStringLiteral("\"`$\\").contains(text[i + 1])) {
                word += text[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else if (c == '%' && i + 1 < text.size()) {
            // Field codes stand for files, URLs, icons and names the launcher would fill in; we pass none.
            const QChar code = text[++i];
            if (code == '%')
                word += '%';
            inWord = inWord || code == '%';
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString &path) {
    const QMap<QString, QString> keys = mainGroup(path);
    if (keys.value("Type") != QLatin1String("Application") || isTrue(keys.value("Hidden")))
        return std::nullopt;
    const QString tryExec = unescapeValue(keys.value("TryExec"));
    if (!tryExec.isEmpty()) {
        const bool found = tryExec.startsWith('/') ? QFileInfo(tryExec).isExecutable()
                                                   : !QStandardPaths::findExecutable(tryExec).isEmpty();
        if (!found)
            return std::nullopt;
    }
    DesktopEntry entry;
    entry.path = path;
    entry.command = splitExec(keys.value("Exec"));
    entry.workingDirectory = unescapeValue(keys.value("Path"));
    if (entry.program().isEmpty())
        return std::nullopt;
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::find(const QString &id) {
    if (id.isEmpty() || id.contains('/') || id.startsWith('.'))
        return std::nullopt;
    // "vendor-app.desktop" may also live at applications/vendor/app.desktop.
    QStringList relative = {id};
    for (qsizetype dash = id.indexOf('-'); dash > 0; dash = id.indexOf('-', dash + 1)) {
        QString nested = id;
        nested[dash] = '/';
        relative << nested;
    }
    for (const QString &dir : xdgDataDirs()) {
        for (const QString &rel : relative) {
            const QString path = dir + "/applications/" + rel;
            if (!QFileInfo(path).isFile())
                continue;
            // The first entry with this id hides the later ones, usable or not.
            return read(path);
        }
    }
    return std::nullopt;
}

QString DesktopEntry::program() const {
    qsizetype i = 0;
    if (!command.isEmpty() && QFileInfo(command[0]).fileName() == QLatin1String("env")) {
        i = 1;
        while (i < command.size() && (command[i].startsWith('-') || command[i].contains('=')))
            ++i;
    }
    return i < command.size() ? command[i] : QString();
}

} // namespace tessaron
