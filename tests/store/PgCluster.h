#pragma once
// A private PostgreSQL server for one test program: initdb into a temporary
// folder, the server on a free port of the loopback and a socket in that
// folder, started once and stopped at the end. PostgreSQL refuses to run as
// root, so under root the server runs as the postgres user (or nobody).

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace pgtest {

class TCluster : public ::testing::Environment {
public:
    static TCluster*& Instance()
    {
        static TCluster* cluster = nullptr;
        return cluster;
    }

    void SetUp() override
    {
        m_bin = BinFolder();
        ASSERT_FALSE(m_bin.isEmpty()) << "PostgreSQL's server is not installed (scripts/setup.sh installs it)";
        // Under root the server's user must reach the folder: /tmp, not a
        // private TMPDIR; a short path also keeps the socket's name in bounds.
        const QString base = ::geteuid() == 0 ? QStringLiteral("/tmp") : QDir::tempPath();
        QByteArray pattern = QDir(base).filePath("vessik-pg-XXXXXX").toLocal8Bit();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = QString::fromLocal8Bit(pattern);
        if (::geteuid() == 0) {
            const passwd* user = ::getpwnam("postgres");
            if (user == nullptr)
                user = ::getpwnam("nobody");
            ASSERT_NE(user, nullptr);
            m_user = QString::fromLocal8Bit(user->pw_name);
            ASSERT_EQ(::chown(pattern.constData(), user->pw_uid, user->pw_gid), 0);
        }
        ASSERT_EQ(::chmod(pattern.constData(), 0755), 0);
        ASSERT_EQ(RunServerTool("initdb", {"-D", Data(), "-U", "vessik", "--auth=trust", "--no-sync", "-E", "UTF8",
                                           "--locale=C"}),
                  0);
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        m_port = probe.serverPort();
        probe.close();
        ASSERT_TRUE(Start());
        Instance() = this;
    }

    void TearDown() override
    {
        Stop();
        if (!m_dir.isEmpty())
            QDir(m_dir).removeRecursively();
    }

    // The server's options: tests need no durability across a crash of the machine.
    bool Start()
    {
        const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                                               "-c synchronous_commit=off -c full_page_writes=off")
                                    .arg(m_port)
                                    .arg(m_dir);
        return RunServerTool("pg_ctl", {"-D", Data(), "-l", m_dir + "/server.log", "-w", "-t", "120", "-o", options,
                                        "start"}) == 0;
    }
    bool Stop() { return RunServerTool("pg_ctl", {"-D", Data(), "-m", "fast", "-w", "-t", "120", "stop"}) == 0; }

    // A fresh database for one test; its URL over the socket.
    QString Database(const QString& name)
    {
        const QString admin = Url("postgres");
        QProcess psql;
        psql.start(m_bin + "/psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", admin, "-c",
                                     "DROP DATABASE IF EXISTS " + name, "-c", "CREATE DATABASE " + name});
        EXPECT_TRUE(psql.waitForFinished(120000));
        EXPECT_EQ(psql.exitCode(), 0) << psql.readAllStandardError().toStdString();
        return Url(name);
    }
    QString Url(const QString& database, const QString& user = QStringLiteral("vessik")) const
    {
        return QStringLiteral("postgresql://%1@/%2?host=%3&port=%4").arg(user, database, m_dir).arg(m_port);
    }
    QString TcpUrl(const QString& database) const
    {
        return QStringLiteral("postgresql://vessik@127.0.0.1:%1/%2").arg(m_port).arg(database);
    }
    // Runs SQL as the superuser; the output rows, '|'-separated.
    QStringList Sql(const QString& database, const QString& sql)
    {
        QProcess psql;
        psql.start(m_bin + "/psql", {"-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", Url(database), "-c", sql});
        EXPECT_TRUE(psql.waitForFinished(120000));
        EXPECT_EQ(psql.exitCode(), 0) << sql.toStdString() << ": " << psql.readAllStandardError().toStdString();
        QString out = QString::fromUtf8(psql.readAllStandardOutput());
        if (out.endsWith(u'\n'))
            out.chop(1);
        return out.isEmpty() ? QStringList() : out.split(u'\n');
    }

private:
    QString Data() const { return m_dir + "/data"; }

    static QString BinFolder()
    {
        QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
        for (const QString& version : versions) {
            const QString bin = "/usr/lib/postgresql/" + version + "/bin";
            if (QFileInfo(bin + "/initdb").isExecutable() && QFileInfo(bin + "/pg_ctl").isExecutable())
                return bin;
        }
        return QString();
    }

    int RunServerTool(const QString& tool, const QStringList& args)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (m_user.isEmpty())
            process.start(m_bin + '/' + tool, args);
        else
            process.start(QStringLiteral("runuser"), QStringList{"-u", m_user, "--", m_bin + '/' + tool} + args);
        if (!process.waitForFinished(180000)) {
            process.kill();
            process.waitForFinished();
        }
        const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        if (status != 0)
            ADD_FAILURE() << tool.toStdString() << ": " << process.readAll().toStdString();
        return status;
    }

    QString m_bin;
    QString m_dir;
    QString m_user;
    quint16 m_port = 0;
};

inline TCluster& Cluster()
{
    return *TCluster::Instance();
}

} // namespace pgtest
