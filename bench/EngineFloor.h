#pragma once

// Floors written directly on Firebird's own interface, without the program's database layer:
// the deletes of the run's orphans, one statement per key or many keys to an EXECUTE BLOCK, and
// the fetch of a table's rows. They show what the engine (and the server, for a host:path name)
// costs on its own, so that the ratios against them show our own cost.

#include "correction/OrphanPrescriptions.h"
#include "correction/PrescriptionKey.h"
#include "platform/SingleByteCodePage.h"
#include "platform/dbf/TQuery.h"

#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <firebird/Interface.h>
#include <ibase.h>
#include <string>
#include <vector>

// The orphans' five values, converted by the run's own function.
inline QList<PrescriptionKey> orphanKeys(const QString& origem)
{
    QList<PrescriptionKey> keys;
    TQuery q;
    q.DatabaseName = origem;
    q.SQL = {QString::fromLatin1(kOrphanPrescriptionsStatement)};
    for (q.Open(); !q.Eof(); q.Next())
        keys.append(keyOfRecord(currentSourceRecord(q)));
    return keys;
}

// One orphan's values as the engine takes them: Windows-1252 bytes and the engine's date.
struct EngineKey {
    qint32 number;
    std::string client, doctor, treatment;
    ISC_DATE date;
};

inline std::vector<EngineKey> engineKeys(const QList<PrescriptionKey>& keys)
{
    Firebird::IUtil* util = Firebird::fb_get_master_interface()->getUtilInterface();
    const SingleByteCodePage& page = SingleByteCodePage::windows1252();
    auto bytes = [&](const QString& text) {
        QByteArray out;
        page.encode(text, out);  // the demo's texts are all in the page
        return out.toStdString();
    };
    std::vector<EngineKey> result;
    result.reserve(size_t(keys.size()));
    for (const PrescriptionKey& k : keys) {
        const QDate d = k.vDataReceita;
        result.push_back({k.vNumReceita, bytes(k.vCodCliente), bytes(k.vCodMedico), bytes(k.vTratamento),
            util->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()))});
    }
    return result;
}

namespace engine_floor {

// The delete of keysPerExecution keys: the plain five-condition DELETE for one, otherwise a
// block that takes the keys as parameters typed like the columns and deletes key after key.
inline std::string deleteText(int keysPerExecution)
{
    const char* conditions = "NUMRECEITA = %s AND CODCLIENTE = %s AND CODMEDICO = %s AND DATARECEITA = %s "
                             "AND TRATAMENTO = %s";
    char text[512];
    if (keysPerExecution == 1) {
        std::snprintf(text, sizeof text, conditions, "?", "?", "?", "?", "?");
        return std::string("DELETE FROM CAB_RECEITAOFTALMOLOGICA WHERE ").append(text);
    }
    static const char* const columns[]
        = {"NUMRECEITA", "CODCLIENTE", "CODMEDICO", "DATARECEITA", "TRATAMENTO"};
    std::string declarations, body;
    for (int k = 1; k <= keysPerExecution; ++k) {
        std::string names[5];
        for (int c = 0; c < 5; ++c) {
            names[c].append(":P").append(std::to_string(c)).append("_").append(std::to_string(k));
            declarations.append(declarations.empty() ? "" : ", ")
                .append(names[c], 1)
                .append(" TYPE OF COLUMN CAB_RECEITAOFTALMOLOGICA.")
                .append(columns[c])
                .append(" = ?");
        }
        std::snprintf(text, sizeof text, conditions, names[0].c_str(), names[1].c_str(), names[2].c_str(),
            names[3].c_str(), names[4].c_str());
        body.append("DELETE FROM CAB_RECEITAOFTALMOLOGICA WHERE ")
            .append(text)
            .append("; N = ROW_COUNT; ROWS_DELETED = ROWS_DELETED + N; "
                    "IF (N = 0) THEN UNMATCHED = UNMATCHED + 1;\n");
    }
    std::string block = "EXECUTE BLOCK (";
    block.append(declarations)
        .append(") RETURNS (ROWS_DELETED INTEGER, UNMATCHED INTEGER) AS DECLARE VARIABLE N INTEGER; BEGIN ")
        .append("ROWS_DELETED = 0; UNMATCHED = 0;\n")
        .append(body)
        .append("SUSPEND; END");
    return block;
}

inline Firebird::IAttachment* attach(
    Firebird::ThrowStatusWrapper& status, const QString& database, const char* password)
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&status, isc_dpb_password, password);
    dpb->insertString(&status, isc_dpb_lc_ctype, "WIN1252");
    const QByteArray name = database.toLocal8Bit();
    IAttachment* attachment = master->getDispatcher()->attachDatabase(
        &status, name.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
    dpb->dispose();
    return attachment;
}

inline void reportFailure(const char* what, const Firebird::FbException& error)
{
    char text[1024];
    Firebird::fb_get_master_interface()->getUtilInterface()->formatStatus(
        text, sizeof text, error.getStatus());
    std::fprintf(stderr, "%s: %s\n", what, text);
}

}  // namespace engine_floor

// The bare engine loop: attach, the deletes of every key (keysPerExecution to an execution, the
// last execution's empty slots NULL), commit, detach; timed from attach to detach. database: a
// path (embedded) or host/port:path.
inline double engineDeleteFloor(const QString& database, const char* password,
    const std::vector<EngineKey>& keys, int keysPerExecution = 1)
{
    using namespace Firebird;
    IStatus* rawStatus = fb_get_master_interface()->getStatus();
    ThrowStatusWrapper status(rawStatus);
    double seconds = 0;
    try {
        QElapsedTimer timer;
        timer.start();
        IAttachment* attachment = engine_floor::attach(status, database, password);
        ITransaction* transaction = attachment->startTransaction(&status, 0, nullptr);
        IStatement* statement = attachment->prepare(
            &status, transaction, 0, engine_floor::deleteText(keysPerExecution).c_str(), 3, 0);
        IMessageMetadata* input = statement->getInputMetadata(&status);
        IMessageMetadata* output = statement->getOutputMetadata(&status);
        std::vector<unsigned char> buffer(input->getMessageLength(&status), 0);
        std::vector<unsigned char> row(output->getMessageLength(&status), 0);
        std::vector<unsigned> offset(5 * std::size_t(keysPerExecution)), nullOffset(offset.size());
        for (unsigned i = 0; i < offset.size(); ++i) {
            offset[i] = input->getOffset(&status, i);
            nullOffset[i] = input->getNullOffset(&status, i);
        }
        unsigned char* data = buffer.data();
        auto varying = [data](unsigned at, const std::string& text) {
            *reinterpret_cast<unsigned short*>(data + at) = static_cast<unsigned short>(text.size());
            std::memcpy(data + at + 2, text.data(), text.size());
        };
        for (std::size_t first = 0; first < keys.size(); first += std::size_t(keysPerExecution)) {
            for (std::size_t k = 0; k < std::size_t(keysPerExecution); ++k) {
                const unsigned* at = &offset[5 * k];
                const bool present = first + k < keys.size();
                for (unsigned c = 0; c < 5; ++c)
                    *reinterpret_cast<short*>(data + nullOffset[5 * k + c]) = present ? 0 : -1;
                if (!present)
                    continue;
                const EngineKey& key = keys[first + k];
                *reinterpret_cast<ISC_LONG*>(data + at[0]) = key.number;
                varying(at[1], key.client);
                varying(at[2], key.doctor);
                *reinterpret_cast<ISC_DATE*>(data + at[3]) = key.date;
                varying(at[4], key.treatment);
            }
            statement->execute(&status, transaction, input, data, keysPerExecution == 1 ? nullptr : output,
                keysPerExecution == 1 ? nullptr : row.data());
        }
        transaction->commit(&status);
        statement->free(&status);
        input->release();
        output->release();
        attachment->detach(&status);
        seconds = timer.nsecsElapsed() / 1e9;
    } catch (const FbException& error) {
        engine_floor::reportFailure("engine floor", error);
    }
    rawStatus->dispose();
    return seconds;
}

// Fetching rows rows of CAB_RECEITAOFTALMOLOGICA, every column, through one plain cursor, timed
// from the prepare to the last fetch: what returning that many rows costs at the least, without
// a lookup and without using the values.
inline double engineFetchFloor(const QString& database, const char* password, qint64 rows)
{
    using namespace Firebird;
    IStatus* rawStatus = fb_get_master_interface()->getStatus();
    ThrowStatusWrapper status(rawStatus);
    double seconds = 0;
    try {
        IAttachment* attachment = engine_floor::attach(status, database, password);
        ITransaction* transaction = attachment->startTransaction(&status, 0, nullptr);
        QElapsedTimer timer;
        timer.start();
        const std::string text = std::string("SELECT FIRST ")
                                     .append(std::to_string(rows))
                                     .append(" * FROM CAB_RECEITAOFTALMOLOGICA");
        IStatement* statement = attachment->prepare(&status, transaction, 0, text.c_str(), 3, 0);
        IMessageMetadata* output = statement->getOutputMetadata(&status);
        std::vector<unsigned char> row(output->getMessageLength(&status));
        IResultSet* cursor = statement->openCursor(&status, transaction, nullptr, nullptr, output, 0);
        qint64 fetched = 0;
        while (cursor->fetchNext(&status, row.data()) == IStatus::RESULT_OK)
            ++fetched;
        cursor->close(&status);
        seconds = timer.nsecsElapsed() / 1e9;
        transaction->commit(&status);
        statement->free(&status);
        output->release();
        attachment->detach(&status);
        if (fetched != rows)
            std::fprintf(stderr, "fetch floor: %lld rows of %lld\n", static_cast<long long>(fetched),
                static_cast<long long>(rows));
    } catch (const FbException& error) {
        engine_floor::reportFailure("fetch floor", error);
    }
    rawStatus->dispose();
    return seconds;
}
