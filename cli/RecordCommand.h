#pragma once
// vessik-cli record: records every line of the chosen controllers and remote
// servers into rotating captures, with call records and their index.

#include <QString>
#include <QStringList>

QString RecordUsage();
int RunRecord(const QStringList& args);
