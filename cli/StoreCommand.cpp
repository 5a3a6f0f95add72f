/*
 * Implements the store subcommand. It parses options against kSyntax, checks that exactly one of
 * init or prune is asked for, resolves the store URL and connects a Postgres session. It then
 * either migrates the schema or drops data older than a cutoff. Argument errors return status 2
 * through BadArgument; connection or store failures print to standard error and return 1.
 */
#include "StoreCommand.h"

#include "CommandOptions.h"
#include "PgSession.h"
#include "StoreSchema.h"

#include <QDateTime>
#include <QTextStream>

namespace {

constexpr int kFailed = 1;
// One day in microseconds, the unit of the cutoff passed to store::Prune.
constexpr uint64_t kDayUs = 86400ull * 1000000;

constexpr TOption kOptions[] = {
    {"init", nullptr, "create the schema, or migrate it to this program's version"},
    {"prune", nullptr, "drop the months of calls and frames older than DAYS, and older gaps"},
    {"URL", nullptr, "postgresql://USER@HOST:PORT/DB (default: $VESSIK_STORE); the\npassword comes from the password file (~/.pgpass)"},
    {"--older-than", "DAYS", "what prune drops: whole months that ended DAYS days ago", TOptionValue::Number,
     "needs a number of days of at least 1", 1, 36500},
    {"--help", nullptr, "show this text"},
};

constexpr TCommandSyntax kSyntax = {
    "store",
    "Usage: vessik-cli store init [URL]\n"
    "       vessik-cli store prune [URL] --older-than DAYS\n"
    "Keeps the central store that recorders forward their calls to (vessik-cli\n"
    "record DIR --store URL).\n"
    "\n",
    20,
    kOptions,
    "\n"
    "Exit status: 0; 1 when the store cannot be reached or changed; 2 for a bad\n"
    "argument.\n",
    2,
};

} // namespace

QString StoreUrl(const QString& given, bool isGiven, QString& error)
{
    // A password in a given URL is refused before any fallback to the environment; the URL taken
    // from VESSIK_STORE is not checked for one.
    if (isGiven && UrlHasPassword(given)) {
        error = QStringLiteral("the store URL must not carry a password: put it in the password file (~/.pgpass)");
        return QString();
    }
    const QString url = isGiven ? given : qEnvironmentVariable("VESSIK_STORE");
    if (url.isEmpty()) {
        error = QStringLiteral("needs the store URL (or VESSIK_STORE)");
        return QString();
    }
    QString parseError;
    if (!UrlValid(url, &parseError)) {
        error = QStringLiteral("not a store URL: ") + parseError;
        return QString();
    }
    return url;
}

QString StoreUsage()
{
    return Usage(kSyntax);
}

int RunStore(const QStringList& args)
{
    int status = 0;
    const std::optional<TParsedOptions> parsed = ParseOptions(kSyntax, args, status);
    if (!parsed)
        return status;
    const QString action = parsed->positionals.value(0);
    if (action != QLatin1String("init") && action != QLatin1String("prune"))
        return BadArgument(kSyntax, QStringLiteral("needs init or prune"));
    const bool pruning = action == QLatin1String("prune");
    // This works as an exclusive-or: prune without --older-than and init with it are both
    // rejected.
    if (pruning != parsed->Has("--older-than"))
        return BadArgument(kSyntax, pruning ? QStringLiteral("prune needs --older-than DAYS")
                                            : QStringLiteral("--older-than is for prune"));
    QString error;
    // The URL is the second positional only when one is present; otherwise StoreUrl falls back to
    // VESSIK_STORE.
    const QString url = StoreUrl(parsed->positionals.value(1), parsed->positionals.size() > 1, error);
    if (url.isEmpty())
        return BadArgument(kSyntax, error);

    QTextStream err(stderr);
    TPgSession session;
    if (!session.Connect(url)) {
        err << "vessik-cli store: cannot reach the store: " << session.ErrorString() << '\n';
        return kFailed;
    }
    if (!pruning) {
        // The version read before migrating tells whether Migrate changed anything, which is shown
        // as "(unchanged)".
        const int before = store::SchemaVersion(session);
        if (!store::Migrate(session, error)) {
            err << "vessik-cli store: " << error << '\n';
            return kFailed;
        }
        err << "vessik-cli store: schema version " << store::kSchemaVersion
            << (before == store::kSchemaVersion ? " (unchanged)" : "") << '\n';
        return 0;
    }
    const uint64_t nowUs = uint64_t(QDateTime::currentMSecsSinceEpoch()) * 1000;
    QStringList dropped;
    // Example: --older-than 30 gives a cutoff of now minus 30 × 86400000000 µs, thirty days back;
    // Prune fills dropped with the names it removed.
    if (!store::Prune(session, nowUs - parsed->Number("--older-than", 0) * kDayUs, dropped, error)) {
        err << "vessik-cli store: " << error << '\n';
        return kFailed;
    }
    for (const QString& name : dropped)
        err << "vessik-cli store: dropped " << name << '\n';
    return 0;
}
