/*
 * Checks a settings store backed by a file: how the program's path forms its group, that values
 * come back with their type and bytes, and that a failed open is reported. The tests that touch a
 * file use a q.conf path in a temp folder of their own and call open() before anything else. The
 * program path given to the constructor selects the set of values, so two stores can share one
 * file.
 */
#include <QtTest>

#include <sys/stat.h>

#include "app/settings_store.h"
#include "testsupport/testsupport.h"

using qm::app::QtSettingsStore;

class SettingsStoreTest : public QObject {
    Q_OBJECT
private slots:
    void groupFollowsTheProgramPath()
    {
        QCOMPARE(QtSettingsStore::groupFor(QStringLiteral("/opt/q/bin/quillmere")),
                 QStringLiteral("Software/Quillmere/opt/q/bin/quillmere/ProgOptions"));
    }

    void roundTripKeepsTypesAndBytes()
    {
        qm::test::TempDir dir;
        const QString file = QString::fromStdString(dir.file("q.conf"));
        {
            // The inner braces destroy this store before the second one opens, so the values read
            // below cannot come from this object's memory.
            QtSettingsStore store(QStringLiteral("/a/quillmere"), file);
            QVERIFY(store.open());
            QVERIFY(store.writeInt("wait", 42));
            // The byte 0xE9 followed by a letter is not valid UTF-8, so a detour through UTF-8
            // text would change it.
            QVERIFY(store.writeText("proxy", "pr\xe9ox y"));
            QVERIFY(store.writeText("pingURL", "a\r\nb\r\n"));
            QVERIFY(store.writeText("wait2", "100"));
        }
        QtSettingsStore store(QStringLiteral("/a/quillmere"), file);
        QVERIFY(store.open());
        QCOMPARE(store.readInt("wait"), std::optional<std::int32_t>(42));
        QCOMPARE(store.readText("proxy"), std::optional<std::string>("pr\xe9ox y"));
        QCOMPARE(store.readText("pingURL"), std::optional<std::string>("a\r\nb\r\n"));
        QVERIFY(!store.readInt("wait2"));  // a text is not an integer
        QVERIFY(!store.readText("wait"));  // nor an integer a text
        QVERIFY(!store.readInt("missing"));
    }

    void eachProgramLocationHasItsOwnSet()
    {
        qm::test::TempDir dir;
        const QString file = QString::fromStdString(dir.file("q.conf"));
        QtSettingsStore first(QStringLiteral("/a/quillmere"), file);
        QVERIFY(first.open());
        QVERIFY(first.writeInt("wait", 100));
        QtSettingsStore copy(QStringLiteral("/b/quillmere"), file);
        QVERIFY(copy.open());
        QVERIFY(!copy.readInt("wait"));
        // Nothing is stored for this path, so the default 15 comes back, not the other set's 100.
        QCOMPARE(qm::loadSettings(copy).settings.wait, 15);
        QCOMPARE(qm::loadSettings(first).settings.wait2, 100);  // 100 and the default 30, in order
    }

    void unwritablePlaceFailsToOpen()
    {
        if (geteuid() == 0)
            QSKIP("root writes everywhere; the unwritable case cannot be shown");
        qm::test::TempDir dir;
        // Mode 0500 removes write permission, so the folder sub cannot be created inside.
        chmod(dir.path().c_str(), 0500);
        QtSettingsStore store(QStringLiteral("/a/quillmere"), QString::fromStdString(dir.file("sub/q.conf")));
        QVERIFY(!store.open());
        QVERIFY(!qm::saveSettings(store, qm::ProgramSettings{}).ok());
    }
};

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "settings_store_test.moc"
