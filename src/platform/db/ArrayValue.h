#pragma once

// The value of an array column as the database layer reads and writes it: the array's
// subscripts and every element, in the engine's own printed forms so that nothing is rounded.

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QVariant>

struct ArrayValue {
    // Each dimension's lowest and highest subscript, first dimension first.
    QList<QPair<int, int>> bounds;
    // Row by row: the last subscript changes fastest. Floats are doubles; every other element is
    // a QString: texts as stored (CHAR padding kept), exact numbers as the engine prints them
    // ("-1.50"), dates "YYYY-MM-DD", times "HH:MM:SS.ffff", timestamps both, booleans TRUE/FALSE.
    QVariantList elements;
    bool operator==(const ArrayValue&) const = default;

    // How many elements the bounds hold.
    qsizetype size() const
    {
        qsizetype n = 1;
        for (const auto& [lower, upper] : bounds)
            n *= qsizetype(upper) - lower + 1;
        return n;
    }
};
Q_DECLARE_METATYPE(ArrayValue)
