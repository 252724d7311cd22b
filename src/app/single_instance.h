#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace tessaron {

// One running Tessaron per user. The first process listens on a private local socket; a later one
// connects, asks the running one to behave as on reopen, and is told to exit.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // `name` is the socket path; the default lives in the user's runtime folder.
    explicit SingleInstance(QString name = defaultName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultName();

    // True when this process is the one that runs: it now listens. False when another instance
    // answered and has been asked to reopen; the caller then exits.
    bool claim();

  signals:
    // A later launch asked this instance to show itself.
    void reopenRequested();

  private:
    QString name_;
    QLocalServer *server_ = nullptr;
};

} // namespace tessaron
