#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// The one-byte code pages the program knows without a converter: the dBase reader's pages and
// the destination database's Windows-1252. A Qt built without ICU (the Windows build) has no
// converter for any of them, and one that has gives the same bytes the same text on every system.
// Every page here reads bytes below 0x80 as ASCII.

// The characters of bytes 0x80 to 0xFF of the page of that name (as the dBase reader names it,
// any case), U+FFFD for a byte the page leaves undefined; null for a page not here.
const char16_t* codePageUpperHalf(QByteArrayView name);
QList<QByteArray> codePageTableNames();
