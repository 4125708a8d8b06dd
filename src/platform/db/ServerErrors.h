#pragma once

#include <QtGlobal>

// Error codes of the server that callers branch on (DatabaseError::gdsCode, hasGdsCode), so
// that they need not read its English wording.
namespace ServerError {
inline constexpr qint64 deadlock = 335544336;  // isc_deadlock
inline constexpr qint64 lockConflict = 335544345;  // isc_lock_conflict
inline constexpr qint64 updateConflict = 335544451;  // isc_update_conflict
inline constexpr qint64 lockTimeout = 335544510;  // isc_lock_timeout
inline constexpr qint64 dsqlError = 335544569;  // isc_dsql_error: "Dynamic SQL Error"
inline constexpr qint64 tableUnknown = 335544580;  // isc_dsql_relation_err
inline constexpr qint64 uniqueKeyViolation = 335544665;  // isc_unique_key_violation
}  // namespace ServerError

// SQLCODE values of the same kinds.
namespace ServerSqlCode {
inline constexpr int objectUnknown = -204;
inline constexpr int duplicateKey = -803;
inline constexpr int lockConflict = -913;  // deadlock, update conflict, lock time-out
}  // namespace ServerSqlCode
