#pragma once
// Reads calls back from the store with the filters a recording folder takes,
// plus the site; every value goes as a parameter.

#include "PgSession.h"
#include "RecordIndex.h"

#include <QString>

#include <vector>

struct TStoredCall {
    QString Site;
    TRecordedCall Call;
};

namespace store {

// Oldest first; false with `error`.
bool Calls(TPgSession& session, const TCallQuery& query, const QString& site, std::vector<TStoredCall>& calls,
           QString& error);

} // namespace store
