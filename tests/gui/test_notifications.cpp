// Desktop notifications at the end of a batch: sent over a real session bus
// of the test's own to a notification service the test provides.

#include "window/platform/desktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QtTest>

// What a freedesktop notification service is told, remembered.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Note {
        QString application;
        QString summary;
        QString body;
    };
    QList<Note> notes;

public slots:
    uint Notify(const QString& application, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int)
    {
        notes << Note{application, summary, body};
        return uint(notes.size());
    }
};

class TestNotifications : public QObject {
    Q_OBJECT

private slots:
    void sentToTheService()
    {
        QProcess daemon;
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        QVERIFY2(daemon.waitForStarted(), "dbus-daemon (package dbus-daemon) is needed for this test");
        QVERIFY(daemon.waitForReadyRead(10000));
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        QVERIFY2(!address.isEmpty(), "dbus-daemon printed no address");

        // The service on a connection of its own; kvbatch's side takes the
        // session bus from the environment, as it would on a desktop.
        QDBusConnection serviceBus = QDBusConnection::connectToBus(address, "service");
        QVERIFY(serviceBus.isConnected());
        NotificationService service;
        QVERIFY(serviceBus.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots));
        QVERIFY(serviceBus.registerService("org.freedesktop.Notifications"));

        // Before anything in the process has asked for the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        QGuiApplication::setApplicationDisplayName("kvbatch");
        QtDesktop().notify("Batch failed", "Failed: the render tool exited with status 3 (1 of 3 images written)");
        QTRY_COMPARE_WITH_TIMEOUT(service.notes.size(), 1, 10000);
        QCOMPARE(service.notes[0].application, QString("kvbatch"));
        QCOMPARE(service.notes[0].summary, QString("Batch failed"));
        QCOMPARE(service.notes[0].body,
                 QString("Failed: the render tool exited with status 3 (1 of 3 images written)"));

        // No service: nothing is shown, and nothing waits for the error;
        // a service that comes later gets the next one.
        QVERIFY(serviceBus.unregisterService("org.freedesktop.Notifications"));
        QtDesktop().notify("Batch done", "lost: no service");
        // A call after it on the same connection: the bus has dealt with the
        // notification once this returns.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.Notifications"));
        QVERIFY(serviceBus.registerService("org.freedesktop.Notifications"));
        QtDesktop().notify("Batch done", "3 of 3 images written in /tmp/out");
        QTRY_COMPARE_WITH_TIMEOUT(service.notes.size(), 2, 10000);
        QCOMPARE(service.notes[1].body, QString("3 of 3 images written in /tmp/out"));

        QDBusConnection::disconnectFromBus("service");
        daemon.kill();
        daemon.waitForFinished();
    }
};

QTEST_MAIN(TestNotifications)
#include "test_notifications.moc"
