#pragma once
// The store's schema: created and migrated forward by the program, its
// version kept in vessik_schema. Calls and frames are partitioned by month
// (UTC) so that retention drops whole partitions; a month's partition is made
// when the first row for it comes, by a function that runs with its owner's
// rights, so that recorders need no more than INSERT.

#include "PgSession.h"

#include <QStringList>

#include <cstdint>

namespace store {

inline constexpr int kSchemaVersion = 2;

// -1 when it cannot be read; 0 for a database without the schema.
int SchemaVersion(TPgSession& session);

// Takes the schema to `version` (the current one by default), each step in a
// transaction of its own; several programs may try at once. False with
// the session's ErrorString() (or `error`).
bool Migrate(TPgSession& session, QString& error, int version = kSchemaVersion);

// The store's own identity, made when its schema was; empty before version 2.
QString StoreId(TPgSession& session);

// Makes the month partitions of calls (and frames) that hold the time.
bool AddMonth(TPgSession& session, uint64_t timeUs, QString& error);

// Drops the month partitions that end at or before `beforeUs`, and the gaps
// that ended before it; the names of the partitions dropped.
bool Prune(TPgSession& session, uint64_t beforeUs, QStringList& dropped, QString& error);

} // namespace store
