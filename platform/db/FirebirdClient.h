#pragma once

// Internal to the database layer: the client library's entry points and the structures
// behind TIBDatabase and TIBQuery. Nothing outside platform/db includes this.

#include "platform/db/IBDatabase.h"

#include <firebird/Interface.h>

#include <set>
#include <unordered_map>
#include <vector>

namespace ib_detail {

Firebird::IMaster* master();
Firebird::IUtil* util();

// A status vector for one call; throws FbException on error.
class Status {
public:
    Status() : status_(master()->getStatus()), wrapper_(status_) {}
    ~Status() { status_->dispose(); }
    Firebird::ThrowStatusWrapper* operator&() { return &wrapper_; }

private:
    Firebird::IStatus* status_;
    Firebird::ThrowStatusWrapper wrapper_;
};

// The client library's error as our exception, with the server's own text.
[[noreturn]] void raise(const Firebird::FbException& error);

// Runs a call that must not throw (clean-up on an error path).
template <typename F>
void quietly(F&& f)
{
    try {
        f();
    } catch (...) {
    }
}

struct Connection;

// Where one value lives in a message buffer, read once from the metadata: every call into
// the client library costs, and a run executes the same statement many thousand times.
struct SlotLayout {
    unsigned type = 0;       // without the nullable bit
    unsigned length = 0;
    int scale = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};
std::vector<SlotLayout> layoutOf(Firebird::IMessageMetadata* metadata);

struct Statement {
    Connection* connection = nullptr;
    Firebird::IStatement* handle = nullptr;
    QString key;
    unsigned type = 0;
    QStringList slotNames;
    Firebird::IMessageMetadata* describedInput = nullptr;
    std::vector<SlotLayout> described;
    Firebird::IMessageMetadata* input = nullptr;        // described input with texts as VARYING
    std::vector<SlotLayout> inputLayout;
    std::vector<unsigned> textCapacity;                  // bytes per slot of `input` (0: not a text)
    std::vector<unsigned char> inputBuffer;
    Firebird::IMessageMetadata* output = nullptr;
    std::vector<SlotLayout> outputLayout;
    std::vector<unsigned char> outputBuffer;
    QStringList outputNames;

    ~Statement();
    void freeHandleQuietly();
};

struct Connection {
    Firebird::IAttachment* attachment = nullptr;
    int dialect = 3;
    std::unordered_map<QString, std::vector<std::unique_ptr<Statement>>> idle;
    std::unordered_map<QString, TranslatedStatement> translations;   // by the query's own text

    const TranslatedStatement& translated(const QString& source);
    std::set<Statement*> live;

    // A prepared statement for this text: an idle one when reuse is on, else a new prepare.
    std::unique_ptr<Statement> checkOut(const QString& text, const QStringList& slotNames,
                                        Firebird::ITransaction* transaction);
    void checkIn(std::unique_ptr<Statement> statement);
    // Frees every statement handle (before detach); statements held by queries re-prepare later.
    void dropStatements();
};

}  // namespace ib_detail
