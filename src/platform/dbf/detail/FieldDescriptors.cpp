/*
 * Parses the field descriptors of a dBase header and sizes records from them. A character field's
 * length can be read two ways, plain or with the decimal byte as its high byte; the longer reading
 * is used only when it differs and sums exactly to the header's record length. checkFieldType
 * pairs each type with the lengths it allows.
 */
#include "platform/dbf/detail/FieldDescriptors.h"

#include <QtEndian>

namespace dbf_detail {

QList<FieldDescriptor> readDescriptors(const QByteArray& header, int headerLength, int& end)
{
    QList<FieldDescriptor> descriptors;
    // Descriptors follow the 32-byte table header, 32 bytes each; the loop stops at the 0x0D
    // terminator or when a whole descriptor no longer fits.
    int position = 32;
    while (position + 32 <= headerLength && header[position] != '\x0D') {
        const char* d = header.constData() + position;
        QByteArray name(d, 11);
        // The name takes at most 11 bytes, cut at the first NUL when there is one.
        name.truncate(name.indexOf('\0') < 0 ? 11 : name.indexOf('\0'));
        descriptors.append({name.trimmed(), d[11], qFromLittleEndian<quint32>(d + 12), uchar(d[16]),
            uchar(d[17]), quint8(d[18])});
        position += 32;
    }
    end = position;
    return descriptors;
}

int fieldLength(const FieldDescriptor& descriptor, bool extended)
{
    // Length 0x10 with decimals 0x02 gives 0x210, that is 528 bytes, when extended.
    return (extended && descriptor.type == 'C') ? descriptor.length | descriptor.decimals << 8
                                                : descriptor.length;
}

qint64 recordBytesNeeded(const QList<FieldDescriptor>& descriptors, bool extended)
{
    // One byte for the deletion flag in front of the fields.
    qint64 sum = 1;
    for (const FieldDescriptor& d : descriptors)
        sum += fieldLength(d, extended);
    return sum;
}

bool hasExtendedCharacterLengths(const QList<FieldDescriptor>& descriptors, int recordLength)
{
    const qint64 extended = recordBytesNeeded(descriptors, true);
    return extended != recordBytesNeeded(descriptors, false) && extended == recordLength;
}

FieldTypeCheck checkFieldType(char type, int length, bool visualFoxPro)
{
    bool lengthOk = length > 0;
    switch (type) {
    case 'C':
    case 'N':
    case 'F':
        break;
    case 'D':
    case 'T':
    case 'Y':
        lengthOk = length == 8;
        break;
    case 'L':
        lengthOk = length == 1;
        break;
    case 'I':
        lengthOk = length == 4;
        break;
    case 'B':
        lengthOk = length == 8 || (!visualFoxPro && length == 10);
        break;
    case 'M':
    case 'G':
    case 'P':
        lengthOk = length == 4 || length == 10;
        break;
    case 'V':
    case 'Q':
    case 'W':
    case '0':
        // These types fit only Visual FoxPro tables; there W must be 4 bytes, the others any
        // positive length.
        if (!visualFoxPro)
            return FieldTypeCheck::VisualFoxProOnly;
        if (type == 'W')
            lengthOk = length == 4;
        break;
    default:
        return FieldTypeCheck::UnknownType;
    }
    return lengthOk ? FieldTypeCheck::Fits : FieldTypeCheck::ImpossibleLength;
}

}  // namespace dbf_detail
