#pragma once

#include "platform/db/IBField.h"
#include "platform/db/IBParam.h"
#include "platform/db/IBTransaction.h"
#include "platform/db/RawRow.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <memory>
#include <vector>

class TIBDatabase;

namespace Firebird {
class IResultSet;
}

namespace ib_detail {
struct Statement;  // one prepared statement (detail/Connection.h)
class ArrayShapes;  // detail/ArraySlices.h
}  // namespace ib_detail

// A statement object. Bound to a connection it takes the connection's default transaction;
// executing or opening while that transaction is inactive starts it, and it then stays open
// until an explicit commit or roll-back.
class TIBQuery : private ib_detail::TransactionUser {
public:
    TIBQuery();
    explicit TIBQuery(TIBDatabase* database);
    ~TIBQuery();
    TIBQuery(const TIBQuery&) = delete;
    TIBQuery& operator=(const TIBQuery&) = delete;

    void SetDatabase(TIBDatabase* database);
    TIBDatabase* Database() const { return database_; }
    void SetTransaction(TIBTransaction* transaction);
    TIBTransaction* Transaction() const { return transaction_; }

    // The statement text, as lines. Named parameters are written ":NAME" (case-insensitive).
    // "COMMIT" and "ROLLBACK" (with WORK or RETAIN) act on the query's transaction object.
    QStringList SQL;

    // The parameter of that name; created on first use. Values stay set across executions.
    TIBParam& ParamByName(const QString& name);

    // Runs a statement that returns no rows or a single one (EXECUTE PROCEDURE, DML with
    // RETURNING): that row is then the current one. Throws DatabaseError.
    void ExecSQL();
    // Opens a cursor on a select and moves to its first row. Throws DatabaseError.
    void Open();
    void Close();
    bool Active() const;
    bool Eof() const;
    void Next();
    // A field of the current row by output name, ignoring case. Throws DatabaseError when
    // there is no such column or no current row.
    TIBField FieldByName(const QString& name) const;
    QStringList fieldNames() const;
    // The value of the current row's field at index (0 first), without a name look-up. Throws
    // DatabaseError when there is no such field or no current row.
    const QVariant& fieldValue(int index) const;
    // Rows of ExecSQL, Open and Next stay in the engine's message, read through rawRow() and
    // not fieldValue/FieldByName; and ExecSQL of a statement that returns a row does not ask
    // how many rows it changed (RowsAffected stays 0): the row says it, all NULL when a
    // DELETE ... RETURNING matched none.
    void setRawRows(bool raw) { rawRows_ = raw; }
    // The current row in raw mode. Throws DatabaseError when there is none.
    TIBRawRow rawRow() const;
    // Prepares the statement without running it: the engine checks the user's rights on what
    // it touches then. A later run of the same text takes the statement prepared.
    void Prepare();
    // Rows changed by the last ExecSQL (insert, update, delete).
    int RowsAffected() const { return rowsAffected_; }
    // The statement text as the engine receives it (":NAME" turned into "?").
    QString preparedText() const;

private:
    friend class TIBRawRow;
    // ib_detail::TransactionUser
    void closeCursor() noexcept override;
    void transactionDestroyed() noexcept override;

    void prepare(const QString& source);
    // Starts the transaction when it is inactive, prepares the text (or takes the statement
    // already prepared for it) and binds the parameters; returns the input buffer.
    unsigned char* readyToRun(const QString& source);
    void releaseStatement() noexcept;
    TIBTransaction& activeTransaction();
    bool runTransactionControl(const QString& text);
    // Fills the statement's input message from the parameters; returns its buffer.
    unsigned char* bindParameters();
    void resolveSlotParameters();
    const QString& source();
    void readRow();
    // The array parameters and columns of the statement, found once per statement.
    void findArraySlots();
    QVariant readArrayColumn(unsigned index) const;
    void writeArrayParameters();
    ib_detail::ArrayShapes& arrayShapes() const;

    TIBDatabase* database_ = nullptr;
    TIBTransaction* transaction_ = nullptr;
    // Parameters in order of creation; a deque, so that a TIBParam& stays valid as more are added.
    std::deque<QPair<QString, TIBParam>> params_;
    // For each slot of statement_, its parameter in params_ (null when none has its name);
    // worked out again when the statement or the number of parameters changes.
    std::vector<const TIBParam*> slotParams_;
    const ib_detail::Statement* slotParamsFor_ = nullptr;
    std::size_t slotParamsCount_ = 0;
    // SQL joined into one text, kept while SQL is unchanged.
    QStringList joinedLines_;
    QString joinedSource_;
    std::unique_ptr<ib_detail::Statement> statement_;
    QString preparedSource_;
    Firebird::IResultSet* cursor_ = nullptr;
    bool eof_ = true;
    QStringList fieldNames_;
    QVariantList row_;
    bool rawRows_ = false;
    bool rawRowCurrent_ = false;
    int rowsAffected_ = 0;
    // The array columns met, described once each: a cache, filled also by reads of a const query.
    mutable std::unique_ptr<ib_detail::ArrayShapes> arrayShapes_;
    const ib_detail::Statement* arraySlotsFor_ = nullptr;
    std::vector<unsigned> arrayParameters_;
    std::vector<unsigned> arrayColumns_;
};
