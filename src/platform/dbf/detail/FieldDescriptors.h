#pragma once

// Internal to the table reader: the field descriptors of a dBase header as stored, and the
// table of field types with the lengths each allows.

#include <QByteArray>
#include <QList>

namespace dbf_detail {

struct FieldDescriptor {
    QByteArray name;
    char type;
    quint32 displacement;  // Visual FoxPro: where the field starts in the record
    int length;
    int decimals;
    quint8 flags;
};

// The descriptors from byte 32 up to the terminator (0x0D) or the end of the header; end gets
// the position after the last one read.
QList<FieldDescriptor> readDescriptors(const QByteArray& header, int headerLength, int& end);

// FoxPro and Clipper keep the high byte of long character fields in the decimal count; others
// put a formatting hint there, so the longer reading only counts when it adds up to the record.
bool hasExtendedCharacterLengths(const QList<FieldDescriptor>& descriptors, int recordLength);
int fieldLength(const FieldDescriptor& descriptor, bool extended);
// The bytes a record needs for the fields and its deletion flag.
qint64 recordBytesNeeded(const QList<FieldDescriptor>& descriptors, bool extended);

enum class FieldTypeCheck { Fits, UnknownType, VisualFoxProOnly, ImpossibleLength };
FieldTypeCheck checkFieldType(char type, int length, bool visualFoxPro);

}  // namespace dbf_detail
