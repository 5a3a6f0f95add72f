// Dialling requests: the local server, its name and each connection's one
// request. A connection that does not bring exactly one well-formed request
// of bounded size in time is dropped without effect.

#include "DialRecipient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRequestTimeoutMs = 3000;
// Connections served at once; more are dropped, so a flood costs little.
constexpr int kMaxConnections = 8;

std::atomic<uint32_t> g_serial{0};

// Only the user who runs the component may ask it to dial. The directory
// already keeps others out; the peer's credentials say so for certain.
bool PeerIsThisUser(const QLocalSocket& socket)
{
    ucred credentials = {};
    socklen_t size = sizeof credentials;
    const int descriptor = int(socket.socketDescriptor());
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == geteuid();
}

QString LinkTarget(const QString& path)
{
    char target[4096];
    const QByteArray name = QFile::encodeName(path);
    const ssize_t length = readlink(name.constData(), target, sizeof target);
    if (length <= 0 || size_t(length) >= sizeof target)
        return QString();
    return QFile::decodeName(QByteArray(target, int(length)));
}

// Recipients of every process change the well-known name one at a time:
// one closing must not point it back at an older recipient just after a
// newer one took it. The directory itself is the lock, so nothing is left
// behind in it.
class TNameLock {
public:
    explicit TNameLock(const QString& path)
        : m_descriptor(::open(QFile::encodeName(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_descriptor >= 0)
            while (::flock(m_descriptor, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~TNameLock()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor); // releases the lock
    }
    TNameLock(const TNameLock&) = delete;
    TNameLock& operator=(const TNameLock&) = delete;

private:
    int m_descriptor;
};

// Points the well-known name at a recipient's own name in one step: a sender
// finds either the old recipient or the new one, never nothing.
bool PointNameAt(const QString& path, const QString& own)
{
    const QString link = own + QStringLiteral(".link");
    QFile::remove(link);
    const QByteArray target = QFile::encodeName(QFileInfo(own).fileName());
    if (symlink(target.constData(), QFile::encodeName(link).constData()) != 0
        || rename(QFile::encodeName(link).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(link);
        return false;
    }
    return true;
}

// The newest recipient still listening besides the one named own: a socket
// "<name>-<pid>-<serial>" beside the well-known name whose process lives (a
// recipient that closes removes its socket; one whose process died leaves
// it behind). Empty when there is none.
QString NewestOtherRecipient(const QString& path, const QString& own)
{
    const QFileInfo name(path);
    const QString prefix = name.fileName() + u'-';
    QString newest;
    timespec newestTime = {};
    const QStringList entries = QDir(name.path()).entryList({prefix + u'*'}, QDir::System | QDir::Files);
    for (const QString& entry : entries) {
        const QString candidate = name.path() + u'/' + entry;
        if (candidate == own)
            continue;
        bool numeric = false;
        const pid_t pid = pid_t(entry.mid(prefix.size()).section(u'-', 0, 0).toInt(&numeric));
        struct stat status = {};
        if (!numeric || pid <= 0 || ::lstat(QFile::encodeName(candidate).constData(), &status) != 0
            || !S_ISSOCK(status.st_mode) || (::kill(pid, 0) != 0 && errno != EPERM))
            continue;
        const timespec time = status.st_mtim;
        if (newest.isEmpty() || time.tv_sec > newestTime.tv_sec
            || (time.tv_sec == newestTime.tv_sec && time.tv_nsec > newestTime.tv_nsec)) {
            newest = candidate;
            newestTime = time;
        }
    }
    return newest;
}

} // namespace

TDialRecipient::TDialRecipient(THandler handler) : m_handler(std::move(handler))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] { Accept(); });
}

TDialRecipient::~TDialRecipient()
{
    Close();
}

bool TDialRecipient::Listen(const QString& path)
{
    Close();
    if (path.isEmpty())
        return false;
    const QString own = QStringLiteral("%1-%2-%3").arg(path).arg(QCoreApplication::applicationPid()).arg(++g_serial);
    QLocalServer::removeServer(own); // left behind by an earlier process of the same id
    if (!m_server.listen(own))
        return false;
    const TNameLock lock(path);
    if (!PointNameAt(path, own)) {
        m_server.close();
        return false;
    }
    m_path = path;
    m_ownPath = own;
    return true;
}

void TDialRecipient::Close()
{
    if (m_ownPath.isEmpty())
        return;
    {
        // The name is changed only while it still leads here: a recipient
        // opened later keeps it. Else it goes back to the newest one opened
        // before that still listens, as if this one had never been.
        const TNameLock lock(m_path);
        if (LinkTarget(m_path) == QFileInfo(m_ownPath).fileName()) {
            const QString previous = NewestOtherRecipient(m_path, m_ownPath);
            if (previous.isEmpty() || !PointNameAt(m_path, previous))
                QFile::remove(m_path);
        }
        m_server.close(); // removes the own name
    }
    for (QLocalSocket* socket : m_server.findChildren<QLocalSocket*>())
        socket->abort();
    m_path.clear();
    m_ownPath.clear();
}

void TDialRecipient::Accept()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        if (m_connections >= kMaxConnections || !PeerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        // Qt stops reading at this bound, so an overlong request is seen as
        // such after a bounded read.
        socket->setReadBufferSize(kMaxDialRequestSize + 1);
        QObject::connect(socket, &QObject::destroyed, &m_server, [this] { --m_connections; });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { Read(socket); });
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
    }
}

void TDialRecipient::Read(QLocalSocket* socket)
{
    // What came so far waits in the socket; peek until the request is whole.
    const QByteArray bytes = socket->peek(kMaxDialRequestSize + 1);
    TDialRequest request;
    switch (ParseDialRequest(bytes, &request)) {
    case TDialParse::Incomplete:
        return;
    case TDialParse::Invalid:
        socket->abort();
        socket->deleteLater();
        return;
    case TDialParse::Complete:
        break;
    }
    socket->readAll();
    const bool taken = m_handler && m_handler(request);
    if (taken) {
        socket->write(&kDialTaken, 1);
        socket->flush(); // now: a release that follows aborts what is still buffered
    }
    socket->disconnectFromServer();
}
