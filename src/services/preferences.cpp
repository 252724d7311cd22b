#include "services/preferences.h"

#include "services/log.h"
#include "services/settings.h"

#include <map>
#include <mutex>

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

namespace tessaron {

// One lock for every store of the process: two Preferences on the same file then never interleave a
// read-check-write, and the stores are used too rarely for one lock to matter.
static std::recursive_mutex &storeLock() {
    static std::recursive_mutex lock;
    return lock;
}

class Preferences::Backend {
  public:
    virtual ~Backend() = default;
    virtual QVariant value(const QString &key) = 0;
    virtual bool contains(const QString &key) = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &key) = 0;
    virtual QString path() const = 0;
};

namespace {

// Each operation opens the file afresh: QSettings objects are cheap (Qt shares the parsed file between
// them and re-reads it when it changed on disk) and may be used on any thread.
class IniBackend final : public Preferences::Backend {
  public:
    explicit IniBackend(QString path) : path_(std::move(path)) {}

    QVariant value(const QString &key) override { return open()->value(key); }
    bool contains(const QString &key) override { return open()->contains(key); }
    void setValue(const QString &key, const QVariant &value) override {
        auto settings = open();
        settings->setValue(key, value);
        settings->sync();
        noteWrite(*settings);
    }
    void remove(const QString &key) override {
        auto settings = open();
        settings->remove(key);
        settings->sync();
        noteWrite(*settings);
    }
    QString path() const override { return path_; }

  private:
    std::unique_ptr<QSettings> open() const {
        auto settings = std::make_unique<QSettings>(path_, QSettings::IniFormat);
        settings->sync(); // picks up what another store or process wrote since
        noteRead(*settings);
        return settings;
    }

    // The files with a reading problem that was logged. Every operation opens the file again, but only
    // the QSettings that parsed it sees the problem (Qt shares the parsed file), and one line is enough.
    // Used under storeLock().
    static std::map<QString, QSettings::Status> &problems() {
        static std::map<QString, QSettings::Status> files;
        return files;
    }

    void noteRead(const QSettings &settings) const {
        if (settings.status() == QSettings::NoError || !problems().emplace(path_, settings.status()).second)
            return;
        if (settings.status() == QSettings::AccessError) {
            qCWarning(logPreferences).noquote() << "preferences cannot be read from" << path_;
            return;
        }
        // The next change rewrites the file with what could be read; the rest stays in a copy the user
        // (or a bug report) can still go back to.
        const QString copy = path_ + QLatin1String(".damaged");
        QFile::remove(copy);
        const bool kept = QFile::copy(path_, copy);
        qCWarning(logPreferences).noquote()
            << "preferences file" << path_ << "is damaged: what could be read is used, and the next"
            << "change replaces the file"
            << (kept ? "(the damaged file is kept as " + copy + ")" : QString());
    }

    // QSettings rewrites a damaged file with what it could read: the rest is gone, which a bug report
    // should show.
    void noteWrite(const QSettings &settings) const {
        if (settings.status() == QSettings::AccessError) {
            qCWarning(logPreferences).noquote() << "preferences not saved: cannot write" << path_;
            return;
        }
        const auto problem = problems().find(path_);
        if (problem == problems().end())
            return;
        if (problem->second == QSettings::FormatError)
            qCWarning(logPreferences).noquote()
                << "damaged preferences file" << path_ << "replaced by what could be read from it";
        problems().erase(problem);
    }

    QString path_;
};

class MemoryBackend final : public Preferences::Backend {
  public:
    QVariant value(const QString &key) override {
        auto it = values_.find(key);
        return it == values_.end() ? QVariant() : it->second;
    }
    bool contains(const QString &key) override { return values_.count(key) > 0; }
    void setValue(const QString &key, const QVariant &value) override { values_[key] = value; }
    void remove(const QString &key) override { values_.erase(key); }
    QString path() const override { return {}; }

  private:
    std::map<QString, QVariant> values_;
};

QString configDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           QLatin1String(Settings::preferencesName);
}

} // namespace

Preferences::Preferences(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {}

Preferences Preferences::standard() {
    return suite(QLatin1String(Settings::preferencesName));
}

Preferences Preferences::suite(const QString &name) {
    return atPath(configDir() + QLatin1Char('/') + name + QLatin1String(".conf"));
}

Preferences Preferences::preview() {
    return suite(QLatin1String(Settings::previewSuite));
}

Preferences Preferences::atPath(const QString &iniPath) {
    return Preferences(std::make_shared<IniBackend>(iniPath));
}

Preferences Preferences::inMemory() {
    return Preferences(std::make_shared<MemoryBackend>());
}

bool Preferences::boolValue(const QString &key) const {
    std::lock_guard guard(storeLock());
    return backend_->value(key).toBool();
}

void Preferences::setBool(const QString &key, bool value) {
    std::lock_guard guard(storeLock());
    backend_->setValue(key, value);
}

std::optional<QString> Preferences::stringValue(const QString &key) const {
    std::lock_guard guard(storeLock());
    if (!backend_->contains(key))
        return std::nullopt;
    return backend_->value(key).toString();
}

void Preferences::setString(const QString &key, const QString &value) {
    std::lock_guard guard(storeLock());
    backend_->setValue(key, value);
}

bool Preferences::contains(const QString &key) const {
    std::lock_guard guard(storeLock());
    return backend_->contains(key);
}

void Preferences::remove(const QString &key) {
    std::lock_guard guard(storeLock());
    backend_->remove(key);
}

QString Preferences::updateStringImpl(const QString &key,
                                      const std::function<QString(std::optional<QString>)> &update) {
    std::lock_guard guard(storeLock());
    std::optional<QString> current;
    if (backend_->contains(key))
        current = backend_->value(key).toString();
    QString next = update(current);
    if (next != current)
        backend_->setValue(key, next);
    return next;
}

QString Preferences::filePath() const {
    return backend_->path();
}

} // namespace tessaron
