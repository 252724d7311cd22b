#pragma once

#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>

namespace tessaron::testing {

// Collects the messages logged while it lives, as "<debug|warning|other> <category>: <text>", and turns
// the tessaron.* categories on (they are silent otherwise; `turnOn` false keeps them as they are, to
// show that nothing comes through). One at a time.
class LogCapture {
  public:
    explicit LogCapture(bool turnOn = true) {
        lines().clear();
        previous_ =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &msg) {
                lines() << QStringLiteral("%1 %2: %3")
                               .arg(QLatin1String(type == QtWarningMsg ? "warning"
                                                  : type == QtDebugMsg ? "debug"
                                                                       : "other"),
                                    QLatin1String(context.category), msg);
            });
        QLoggingCategory::setFilterRules(turnOn ? QStringLiteral("tessaron.*=true") : QString());
    }
    ~LogCapture() {
        QLoggingCategory::setFilterRules({});
        qInstallMessageHandler(previous_);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    static QStringList &lines() {
        static QStringList all;
        return all;
    }
    // Whether some line contains `part`.
    static bool contains(const QString &part) {
        return std::any_of(lines().begin(), lines().end(),
                           [&](const QString &l) { return l.contains(part); });
    }

  private:
    QtMessageHandler previous_;
};

} // namespace tessaron::testing
