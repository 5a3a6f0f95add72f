#pragma once
// vessik-cli calls: lists the calls of a recording from its index, or writes
// one call's frames as a capture.

#include <QString>
#include <QStringList>

QString CallsUsage();
int RunCalls(const QStringList& args);
