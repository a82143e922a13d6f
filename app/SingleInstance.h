#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <memory>

namespace app
{

// Keeps a second copy of the program from running beside the first.
//
// The lock is system-wide and named after the program file's name, extension
// included, so a copy started under the same file name from another folder
// counts as a second copy while one under another name does not. The first
// copy also listens on a local socket of the same name; a second copy asks it
// there to bring its window forward, then ends without touching anything.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString& programFileName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this is the only copy (also when no lock could be made at
    // all); false when another copy holds the name.
    bool acquire();

    // Second copy: asks the running copy to restore or raise its window.
    // Returns whether the running copy was reached.
    bool activateRunningCopy();

    // The lock's and the socket's name for a program file name.
    static QString keyFor(const QString& programFileName);

signals:
    // Another copy asked this one to show itself.
    void activationRequested();

private:
    void listen();

    QString m_key;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

// Restores the program's foremost window if it is minimised, otherwise
// brings it to the top.
void bringForward();

} // namespace app
