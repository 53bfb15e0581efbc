/*
 * Makes a throwaway PostgreSQL server that tests reach through psqlODBC or the psql client. The
 * constructor runs its steps in order and returns at the first failure, leaving ok() false and, in
 * most cases, a reason in why(). The steps are: find the server tools, check the ODBC driver, hand
 * the folder to the server user when root, write the password file, run initdb, pick a port, start
 * with pg_ctl, then launch a detached watcher. connect and connectWithPassword build connect
 * strings for the chosen port, and psql runs SQL as user vt. stop, also called by the destructor,
 * shuts the server down once.
 */
#pragma once
// A real PostgreSQL server for a test or benchmark: a cluster made with initdb
// in a temporary folder, started with pg_ctl on a free loopback port, and
// stopped when the object goes. PostgreSQL refuses to run as root, so when
// the process is root the server runs as the "postgres" (or "nobody") user,
// owner of the folder. The user "vt" has the password "s3cret;pw".
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pgtest {

// A loopback port nothing listens on now.
inline int freePort()
{
    // Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
    // socket is closed so the server can take the port, and 0 is returned when bind or getsockname
    // fails.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// Each pattern is split into a folder and a file name that entryList matches as a wildcard,
// highest name first. Returns the absolute path of the best match of the first pattern that
// matches anything, or an empty string when none does.
inline QString firstExisting(const QStringList& globs)
{
    for (const QString& g : globs) {
        const QFileInfo fi(g);
        QDir d(fi.path());
        const QStringList hits = d.entryList({fi.fileName()}, QDir::Files, QDir::Name | QDir::Reversed);
        if (!hits.isEmpty())
            return d.absoluteFilePath(hits.front());
    }
    return {};
}

// The psqlODBC (Unicode) and SQLite ODBC driver libraries.
inline QString psqlOdbcDriver()
{
    // An empty result makes the Server constructor give up with a reason.
    return firstExisting({"/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so", "/usr/lib/aarch64-linux-gnu/odbc/psqlodbcw.so"});
}
inline QString sqliteOdbcDriver()
{
    return firstExisting(
        {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so"});
}

class Server {
public:
    static constexpr const char* kPassword = "s3cret;pw";

    Server()
    {
        // Version folders are tried in reverse name order; the first one holding both initdb and
        // pg_ctl is used.
        for (const QString& dir : QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                                                        QDir::Name | QDir::Reversed)) {
            const QString b = "/usr/lib/postgresql/" + dir + "/bin";
            if (QFile::exists(b + "/initdb") && QFile::exists(b + "/pg_ctl")) {
                m_bin = b;
                break;
            }
        }
        if (m_bin.isEmpty()) {
            m_why = QStringLiteral("no PostgreSQL server binaries under /usr/lib/postgresql");
            return;
        }
        if (psqlOdbcDriver().isEmpty()) {
            m_why = QStringLiteral("the psqlODBC driver (odbc-postgresql) is not installed");
            return;
        }
        if (!m_tmp.isValid()) {
            m_why = QStringLiteral("no temporary folder");
            return;
        }
        m_data = m_tmp.path() + "/data";
        // The cluster lives inside the temporary folder, so as root the folder is handed to the
        // server user before initdb runs as that user through run.
        if (geteuid() == 0) {
            const passwd* pw = getpwnam("postgres");
            if (!pw)
                pw = getpwnam("nobody");
            if (!pw) {
                m_why = QStringLiteral("running as root without a postgres or nobody user");
                return;
            }
            m_user = QString::fromLocal8Bit(pw->pw_name);
            if (chown(QFile::encodeName(m_tmp.path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
                m_why = QStringLiteral("cannot hand the temporary folder to ") + m_user;
                return;
            }
        }
        QFile pwf(m_tmp.path() + "/pw");
        if (!pwf.open(QIODevice::WriteOnly) || pwf.write(kPassword) < 0)
            return;
        pwf.close();
        // Readable by all because, as root, the file belongs to root while initdb runs as another
        // user.
        pwf.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        QString out;
        // Superuser vt with scram-sha-256 authentication, so every connection needs the password;
        // --no-sync here and fsync=off below skip disk syncing in a cluster that is thrown away.
        if (!run(m_bin + "/initdb",
                 {"-D", m_data, "-U", "vt", "--pwfile=" + pwf.fileName(), "-A", "scram-sha-256", "-E", "UTF8",
                  "--locale=C.UTF-8", "--no-sync"},
                 &out)) {
            m_why = "initdb failed: " + out.right(400);
            return;
        }
        m_port = freePort();
        // Listens on loopback only and puts the Unix socket in the temporary folder rather than
        // the system's socket folder.
        const QString opts = QStringLiteral("-p %1 -c listen_addresses=127.0.0.1 -k %2 -c fsync=off").arg(m_port).arg(m_tmp.path());
        // -w waits, for up to 60 seconds, until the server accepts connections.
        if (!run(m_bin + "/pg_ctl", {"-D", m_data, "-o", opts, "-w", "-t", "60", "-l", m_tmp.path() + "/log", "start"},
                 &out)) {
            QFile log(m_tmp.path() + "/log");
            log.open(QIODevice::ReadOnly);
            // The tails of pg_ctl's output and of the server log together give the reason.
            m_why = "pg_ctl start failed: " + out.right(300) + QString::fromUtf8(log.readAll().right(400));
            return;
        }
        m_started = true;
        // Should this process end without stopping the server (a crash), a
        // watcher stops it and removes its folder.
        const QString stopCmd = (m_user.isEmpty() ? QString() : "runuser -u " + m_user + " -- ") + m_bin
            + "/pg_ctl -D '" + m_data + "' -m immediate -w stop";
        // The shell polls this process every second. Once the process is gone, it stops the server
        // in immediate mode if postmaster.pid still exists, then deletes the folder. %1 takes the
        // pid, then %2, %3 and %4 take the data folder, the stop command and the folder to remove.
        QProcess::startDetached(QStringLiteral("sh"),
                                {"-c", QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 1; done; "
                                                      "[ -f '%2/postmaster.pid' ] && %3 >/dev/null 2>&1; rm -rf '%4'")
                                           .arg(getpid())
                                           .arg(m_data, stopCmd, m_tmp.path())});
    }
    ~Server() { stop(); }

    // Uses fast mode and waits for the stop. Clearing m_started makes a second call, such as the
    // destructor's after an explicit stop, do nothing.
    void stop()
    {
        if (m_started)
            run(m_bin + "/pg_ctl", {"-D", m_data, "-m", "fast", "-w", "stop"}, nullptr);
        m_started = false;
    }

    // True only between a successful pg_ctl start and stop.
    bool ok() const { return m_started; }
    QString why() const { return m_why; }
    int port() const { return m_port; }
    QString binDir() const { return m_bin; }

    // The connect string to database db, without the password.
    QString connect(const QString& db = QStringLiteral("postgres")) const
    {
        return QStringLiteral("ODBC;DRIVER={%1};SERVER=127.0.0.1;PORT=%2;DATABASE=%3;UID=vt")
            .arg(psqlOdbcDriver())
            .arg(m_port)
            .arg(db);
    }
    QString connectWithPassword(const QString& db = QStringLiteral("postgres")) const
    {
        // The password holds a semicolon, which would end the attribute unless it is inside
        // braces.
        return connect(db) + ";PWD={" + kPassword + '}';
    }

    // Runs SQL through psql; the output (unaligned, tuples only), or an
    // empty text with *ok false on a failure.
    QString psql(const QString& sql, bool* ok = nullptr, const QString& db = QStringLiteral("postgres")) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // PGPASSWORD supplies the password so psql never prompts.
        env.insert("PGPASSWORD", QString::fromLatin1(kPassword));
        p.setProcessEnvironment(env);
        // -X skips any psqlrc, and -A with -t prints bare values. ON_ERROR_STOP makes an SQL error
        // end psql with a nonzero exit code, which sets ok false.
        p.start(QStringLiteral("psql"), {"-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p",
                                         QString::number(m_port), "-U", "vt", "-d", db, "-c", sql});
        // Waits up to 600000 ms, ten minutes.
        const bool done = p.waitForFinished(600000);
        const bool good = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (ok)
            *ok = good;
        if (!good)
            qWarning("psql failed: %s", p.readAllStandardError().constData());
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

private:
    bool run(const QString& program, QStringList args, QString* out) const
    {
        QProcess p;
        // Output and errors are merged, so out holds both for the failure reasons.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(m_tmp.path());
        // As root, the program runs as m_user: the arguments become -u user -- program args,
        // passed to runuser.
        if (!m_user.isEmpty()) {
            args.prepend(program);
            args = QStringList{"-u", m_user, "--"} + args;
            p.start(QStringLiteral("runuser"), args);
        } else {
            p.start(program, args);
        }
        // Waits up to two minutes; a run that times out, crashes or exits nonzero counts as
        // failed.
        const bool done = p.waitForFinished(120000);
        if (out)
            *out = QString::fromLocal8Bit(p.readAll());
        return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // Created at construction under the system temp folder; the X's become a unique suffix.
    QTemporaryDir m_tmp{QDir::tempPath() + "/vtpg_XXXXXX"};
    // m_user stays empty unless running as root; m_why is set only by a failing step.
    QString m_bin, m_data, m_user, m_why;
    // Stays 0 until freePort picks a port, and also if freePort fails.
    int m_port = 0;
    bool m_started = false;
};

} // namespace pgtest
