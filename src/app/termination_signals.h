#pragma once

#include <QObject>

class QSocketNotifier;

namespace tessaron {

// Turns SIGTERM, SIGINT and SIGHUP into an orderly quit of the event loop, so the application's
// termination path runs (and the command socket's file is removed) as it does for "Quit".
class TerminationSignals : public QObject {
    Q_OBJECT
  public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

  private:
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace tessaron
