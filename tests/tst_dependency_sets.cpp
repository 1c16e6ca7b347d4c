// SPDX-License-Identifier: GPL-3.0-or-later
// The Debian packages the project installs come in four sets (scripts/packages/*.list): to run,
// to build, to test, and for the board firmware. Every package a script installs is in exactly
// one of them, no script installs anything past scripts/install-deps.sh, the start script leaves
// the test set out (and the firmware's but for --avr), and the run set holds no server, test tool
// or development package.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

const QString kSource = QStringLiteral(KIVOTEC_SOURCE_DIR);
const QStringList kSets = { QStringLiteral("run"), QStringLiteral("build"), QStringLiteral("test"),
    QStringLiteral("firmware") };

QString Text(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A set file read here on its own terms: a package a line, "#" to the end of a line a comment.
QStringList SetPackages(const QString& set)
{
    QStringList packages;
    const QString text
        = Text(kSource + QStringLiteral("/scripts/packages/") + set + QStringLiteral(".list"));
    for (QString line : text.split(u'\n')) {
        line = line.section(u'#', 0, 0).trimmed();
        if (!line.isEmpty())
            packages << line;
    }
    return packages;
}

// The project's scripts: shell and Python files and CI's script, outside build trees.
QStringList Scripts()
{
    QStringList scripts;
    QDirIterator it(kSource, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(kSource).relativeFilePath(path);
        if (relative.startsWith(QStringLiteral("build"))
            || (relative.startsWith(u'.') && !relative.startsWith(QStringLiteral(".ci/"))))
            continue;
        if (relative.endsWith(QStringLiteral(".sh")) || relative.endsWith(QStringLiteral(".py"))
            || relative == QStringLiteral(".ci/run"))
            scripts << relative;
    }
    scripts.sort();
    return scripts;
}

// The set names each call of install-deps.sh in a script passes (none: all of them).
QList<QStringList> InstallDepsCalls(const QString& text)
{
    QList<QStringList> calls;
    const QRegularExpression call(
        QStringLiteral("install-deps\\.sh\"?((?:[ \\t]+[a-z]+)*)[ \\t]*$"),
        QRegularExpression::MultilineOption);
    for (auto it = call.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A mention in a comment or a message is no call.
        const qsizetype lineStart = text.lastIndexOf(u'\n', m.capturedStart()) + 1;
        const QString before = text.mid(lineStart, m.capturedStart() - lineStart);
        if (before.contains(u'#') || before.contains(QStringLiteral("echo")))
            continue;
        calls << m.captured(1).split(
            QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    }
    return calls;
}

QStringList ListedBy(const QStringList& sets, int& exitCode)
{
    QProcess p;
    p.start(kSource + QStringLiteral("/scripts/install-deps.sh"),
        QStringList { QStringLiteral("--list") } + sets);
    if (!p.waitForFinished(30000))
        return {};
    exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QString DpkgQuery(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("dpkg-query"), args);
    p.waitForFinished(30000);
    return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

}

class TestDependencySets : public QObject
{
    Q_OBJECT
private slots:
    void eachPackageInOneSet();
    void scriptsInstallOnlyThroughTheSets();
    void startLeavesTheTestSetOut();
    void runSetHoldsNoServerOrTool_data();
    void runSetHoldsNoServerOrTool();
};

void TestDependencySets::eachPackageInOneSet()
{
    QMap<QString, QStringList> setsOf;
    for (const QString& set : kSets) {
        const QStringList packages = SetPackages(set);
        QVERIFY2(!packages.isEmpty(), qPrintable(set));
        for (const QString& p : packages) {
            QVERIFY2(
                QRegularExpression(QStringLiteral("^[a-z0-9][a-z0-9+.-]+$")).match(p).hasMatch(),
                qPrintable(set + QStringLiteral(": ") + p));
            setsOf[p] << set;
        }
    }
    for (auto it = setsOf.begin(); it != setsOf.end(); ++it)
        QVERIFY2(it.value().size() == 1,
            qPrintable(it.key() + QStringLiteral(" is in ") + it.value().join(u',')));
}

void TestDependencySets::scriptsInstallOnlyThroughTheSets()
{
    QSet<QString> known;
    for (const QString& set : kSets) {
        const QStringList packages = SetPackages(set);
        known.unite(QSet<QString>(packages.begin(), packages.end()));
    }
    const QRegularExpression installs(
        QStringLiteral("\\b(apt-get|apt|aptitude)\\s+(-\\S+\\s+)*install\\b|\\bdpkg\\s+(-\\S+\\s+)*"
                       "(-i|--install)\\b"
                       "|\\bpip3?\\s+install\\b|\\bnpm\\s+(i|install|ci)\\b"));
    int calls = 0;
    for (const QString& script : Scripts()) {
        const QString text = Text(kSource + u'/' + script);
        if (script != QStringLiteral("scripts/install-deps.sh"))
            QVERIFY2(!installs.match(text).hasMatch(),
                qPrintable(script + QStringLiteral(" installs packages of its own: ")
                    + installs.match(text).captured(0)));
        for (const QStringList& sets : InstallDepsCalls(text)) {
            ++calls;
            int exitCode = -1;
            const QStringList packages = ListedBy(sets, exitCode);
            QVERIFY2(exitCode == 0, qPrintable(script + u' ' + sets.join(u' ')));
            QVERIFY(!packages.isEmpty());
            for (const QString& p : packages)
                QVERIFY2(known.contains(p), qPrintable(script + QStringLiteral(": ") + p));
        }
    }
    // start.sh and test.sh at least.
    QVERIFY2(calls >= 2, qPrintable(QString::number(calls)));
}

void TestDependencySets::startLeavesTheTestSetOut()
{
    const QList<QStringList> calls
        = InstallDepsCalls(Text(kSource + QStringLiteral("/scripts/start.sh")));
    // A plain start, and one with --avr for the firmware on the simulated AVR.
    QCOMPARE(calls.size(), 2);
    QList<QStringList> sorted;
    for (QStringList sets : calls) {
        sets.sort();
        sorted << sets;
        int exitCode = -1;
        const QStringList installed = ListedBy(sets, exitCode);
        for (const QString& p : SetPackages(QStringLiteral("test")))
            QVERIFY2(!installed.contains(p), qPrintable(p));
    }
    QCOMPARE(sorted,
        (QList<QStringList> {
            { QStringLiteral("build"), QStringLiteral("firmware"), QStringLiteral("run") },
            { QStringLiteral("build"), QStringLiteral("run") } }));
}

void TestDependencySets::runSetHoldsNoServerOrTool_data()
{
    QTest::addColumn<QString>("package");
    for (const QString& p : SetPackages(QStringLiteral("run")))
        QTest::newRow(qPrintable(p)) << p;
}

void TestDependencySets::runSetHoldsNoServerOrTool()
{
    QFETCH(QString, package);
    // What the tests and CI run beside the program, and what builds it.
    static const QStringList kNotToRun = { QStringLiteral("prosody"), QStringLiteral("ejabberd"),
        QStringLiteral("lua-unbound"), QStringLiteral("xvfb"), QStringLiteral("xauth"),
        QStringLiteral("xdotool"), QStringLiteral("imagemagick"), QStringLiteral("dbus"),
        QStringLiteral("gnome-keyring"), QStringLiteral("python3-slixmpp"),
        QStringLiteral("python3-cryptography"), QStringLiteral("lintian"),
        QStringLiteral("desktop-file-utils"), QStringLiteral("appstream"),
        QStringLiteral("valgrind"), QStringLiteral("gdb"), QStringLiteral("cmake"),
        QStringLiteral("make"), QStringLiteral("g++"), QStringLiteral("gcc"),
        QStringLiteral("pkg-config"), QStringLiteral("dpkg-dev"), QStringLiteral("librsvg2-bin"),
        QStringLiteral("simavr"), QStringLiteral("gcc-avr") };
    QVERIFY2(!kNotToRun.contains(package), qPrintable(package));
    QVERIFY2(
        !package.endsWith(QStringLiteral("-dev")) && !package.startsWith(QStringLiteral("clang")),
        qPrintable(package));

    // What the package itself is, as the machine's package database has it (scripts/test.sh
    // installed it): no development or debugging section, and no daemon's marks among its files.
    const QString section
        = DpkgQuery({ QStringLiteral("-W"), QStringLiteral("-f=${Section}"), package });
    QVERIFY2(!section.isEmpty(), qPrintable(package + QStringLiteral(" is not installed")));
    QVERIFY2(
        !section.contains(QStringLiteral("devel")) && !section.contains(QStringLiteral("debug")),
        qPrintable(package + QStringLiteral(": ") + section));
    const QStringList files = DpkgQuery({ QStringLiteral("-L"), package }).split(u'\n');
    for (const QString& f : files) {
        for (const char* mark : { "/usr/sbin/", "/sbin/", "/etc/init.d/", "/lib/systemd/system/" })
            QVERIFY2(
                !f.contains(QLatin1String(mark)), qPrintable(package + QStringLiteral(": ") + f));
    }
}

QTEST_GUILESS_MAIN(TestDependencySets)
#include "tst_dependency_sets.moc"
