#pragma once

#include "correction/PrescriptionKey.h"
#include "platform/db/IBParam.h"

#include <QString>

// The keys of many records in one text, for a block that walks it. Through a server, one text
// parameter costs the server far less to take than five typed parameters a record.
//
// Each record's five values follow one another in the order of keyColumns(): an integer as 11
// characters, right-aligned; a date as its day number counted from 17 November 1858, in 8
// characters, right-aligned; a text as its length in two digits and then the text itself, so
// that blanks at either end and the empty text arrive as they are. The text goes as
// Windows-1252, one byte a character, so positions in it are character positions whatever the
// destination's character set; the block assigns each value to a variable typed like its
// column, which converts it exactly as a parameter typed like the column would.
class PackedKeys {
public:
    // The text's declared length in the block.
    static constexpr int kCapacity = 32000;
    // The characters of an integer, of a date and of a text's length.
    static constexpr int kIntegerWidth = 11;  // -2147483648
    static constexpr int kDateWidth = 8;  // -678575 (1 January 0001) to 2973483 (31 December 9999)
    static constexpr int kLengthWidth = 2;
    // The longest record the layout can hold (texts of up to 99 characters).
    static constexpr int kLongestRecord = kIntegerWidth + kDateWidth + 3 * (kLengthWidth + 99);
    // The longest record of a run's key, whose texts hold at most 8, 8 and 60 characters
    // (keyOfRecord).
    static constexpr int kLongestKey = kIntegerWidth + kDateWidth + 3 * kLengthWidth + 8 + 8 + 60;

    void append(const PrescriptionKey& key);
    void clear();

    const QString& text() const { return text_; }
    int count() const { return count_; }
    // Whether another record of any length still fits.
    bool roomForAnother() const { return text_.size() + kLongestRecord <= kCapacity; }
    // Whether a record had a value the layout cannot carry (a date that is no day): such a
    // batch is to be sent some other way.
    bool incomplete() const { return incomplete_; }

private:
    QString text_;
    // Each value as its column's binding sets it; kept, so that its texts keep their room.
    TIBParam value_;
    int count_ = 0;
    bool incomplete_ = false;
};

// The block's statements that read the next record at position KEY_AT of KEYS into variables
// named like the record-by-record statement's parameters (PNUMRECEITA, ...), and move KEY_AT past
// it.
QString unpackedKeyStatements();
// The declarations those statements need (the variables, typed like the compared columns, and
// the position), for the block's DECLARE part.
QString unpackedKeyDeclarations();
