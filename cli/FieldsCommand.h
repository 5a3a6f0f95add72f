#pragma once
// vessik-cli fields: the field registry, one key per line with its type and
// label, for writing display filters and reading --json output.

#include <QStringList>

// args are the arguments after "fields". Returns the exit status.
int RunFields(const QStringList& args);

// The registry as printed: "key<TAB>type<TAB>label" lines.
QByteArray FieldList();
