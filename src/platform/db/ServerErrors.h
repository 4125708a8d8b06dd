#pragma once

#include <QtGlobal>

class DatabaseError;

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
// Failures of the attach and of the way to the file or the server.
inline constexpr qint64 badDatabaseFormat = 335544323;  // isc_bad_db_format
inline constexpr qint64 ioError = 335544344;  // isc_io_error: "I/O error during ... operation"
inline constexpr qint64 noPrivilege = 335544352;  // isc_no_priv
inline constexpr qint64 systemCallFailed = 335544373;  // isc_sys_request
inline constexpr qint64 wrongOds = 335544379;  // isc_wrong_ods
inline constexpr qint64 plainText = 335544382;  // isc_random: a bare text ("File size is less ...")
inline constexpr qint64 login = 335544472;  // isc_login
inline constexpr qint64 hostLookupFailed = 335544704;  // isc_net_lookup_err
inline constexpr qint64 hostUnknown = 335544706;  // isc_host_unknown
inline constexpr qint64 networkError = 335544721;  // isc_network_error
inline constexpr qint64 ioOpenError = 335544734;  // isc_io_open_err
inline constexpr qint64 alreadyOpened = 335545107;  // isc_already_opened
// The connection is gone:
inline constexpr qint64 badDatabaseHandle = 335544324;  // isc_bad_db_handle
inline constexpr qint64 shutdownInProgress = 335544506;  // isc_shutinprog
inline constexpr qint64 databaseShutdown = 335544528;  // isc_shutdown
inline constexpr qint64 connectionLost = 335544648;  // isc_conn_lost
inline constexpr qint64 networkConnectError = 335544722;  // isc_net_connect_err
inline constexpr qint64 networkReadError = 335544726;  // isc_net_read_err
inline constexpr qint64 networkWriteError = 335544727;  // isc_net_write_err
inline constexpr qint64 lostDatabaseConnection = 335544741;  // isc_lost_db_connection
inline constexpr qint64 attachmentShutdown = 335544856;  // isc_att_shutdown
}  // namespace ServerError

// Whether an error means the connection to the database is gone (network failure, server or
// database shut down, attachment ended): nothing more can be sent on it, unlike a refusal
// (constraint, trigger, conflict) after which the transaction goes on.
bool connectionGone(const DatabaseError& error);

// SQLCODE values of the same kinds.
namespace ServerSqlCode {
inline constexpr int objectUnknown = -204;
inline constexpr int duplicateKey = -803;
inline constexpr int lockConflict = -913;  // deadlock, update conflict, lock time-out
}  // namespace ServerSqlCode
