#pragma once
// vessik-cli check [--log FILE | --pcap FILE | HEX...] [--json] [--min-severity LEVEL] [--calls]:
// the expert analysis of a trace: its findings, or each call's verdict, and a summary.

#include <QStringList>

// args are the arguments after "check". Returns the exit status: 0 when no
// finding reaches warning, 3 when one does, 1 when the input cannot be read,
// 2 for a bad argument.
int RunCheck(const QStringList& args);

QString CheckUsage();
