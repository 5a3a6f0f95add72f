#pragma once
// vessik-cli store: creates or migrates the central store's schema, and
// drops the months of calls and frames older than the retention.

#include <QString>
#include <QStringList>

QString StoreUsage();
int RunStore(const QStringList& args);

// The store's URL: the one given (never with a password: that belongs in the
// password file), else VESSIK_STORE; empty with `error` set when it is bad.
QString StoreUrl(const QString& given, bool isGiven, QString& error);
