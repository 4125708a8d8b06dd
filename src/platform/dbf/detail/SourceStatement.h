#pragma once

// Internal to the source query: the statement it understands, taken apart (see TQuery.h).

#include <QString>

namespace dbf_detail {

// SELECT * FROM <left>, or the orphans of <left> against <right> joined on the two keys.
struct SourceStatement {
    QString left;
    QString right;  // empty for the plain select
    QString leftKey;
    QString rightKey;
};

// Throws SourceError (unsupported format) for any other statement.
SourceStatement parseSourceStatement(const QString& text);

}  // namespace dbf_detail
