#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>

namespace tessaron {

// The per-user key-value store: booleans (a key never written reads false) and strings, kept across
// launches. A value type: copies share the same store. Every operation is safe from any thread, and two
// Preferences opened on the same file see each other's writes.
class Preferences {
  public:
    // The user's store: $XDG_CONFIG_HOME/tessaron/tessaron.conf (~/.config/... by default), an INI file.
    // The location is resolved when this is called.
    static Preferences standard();
    // A separate named store beside the standard one: <config dir>/tessaron/<name>.conf.
    static Preferences suite(const QString &name);
    // The store of preview models ("tessaron.preview"); it never touches the standard store.
    static Preferences preview();
    // A store in an INI file at an explicit path (tests point it into a temporary directory).
    static Preferences atPath(const QString &iniPath);
    // A store that lives only in memory, for tests; copies share it.
    static Preferences inMemory();

    bool boolValue(const QString &key) const;
    void setBool(const QString &key, bool value);

    std::optional<QString> stringValue(const QString &key) const;
    void setString(const QString &key, const QString &value);

    bool contains(const QString &key) const;
    void remove(const QString &key);

    // Runs `update` on the current string under `key` (absent when not stored) while no other thread of
    // this process can read or write the store, and stores what it returns when that differs. Yields the
    // value stored afterwards. Lets read-check-write sequences (like the installation identifier) stay
    // stable when several threads ask at once.
    template <typename Update> QString updateString(const QString &key, Update update);

    // The INI file behind the store; empty for an in-memory store.
    QString filePath() const;

    class Backend;

  private:
    explicit Preferences(std::shared_ptr<Backend> backend);
    QString updateStringImpl(const QString &key,
                             const std::function<QString(std::optional<QString>)> &update);

    std::shared_ptr<Backend> backend_;
};

template <typename Update> QString Preferences::updateString(const QString &key, Update update) {
    return updateStringImpl(key, std::function<QString(std::optional<QString>)>(std::move(update)));
}

} // namespace tessaron
