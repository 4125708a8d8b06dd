#!/usr/bin/python3
"""Writes the source fixture tables with an independent dBase writer (Debian's python3-dbf).

The same prescriptions and clients go into two folders: cp850/ as dBase III tables marked
code page 850 with upper-case file names, cp1252/ as Visual FoxPro tables marked code page
1252 with lower-case file names. Run from anywhere: /usr/bin/python3 make_fixtures.py
"""
import datetime
import os

import dbf

HERE = os.path.dirname(os.path.abspath(__file__))

CLIENTS = [
    # (COD_CLI, NOME, CIDADE, deleted)
    ("00000001", "José da Conceição", "São Paulo", False),
    ("00000002", "Maria Antônia Müller", "Belém", False),
    ("00000003", "Cliente excluído", "Curitiba", True),
    ("12", "Código curto", "Niterói", False),
]

LONG_TREATMENT = "Lente multifocal com antirreflexo, filtro azul e correção de astigmatismo ok"

PRESCRIPTIONS = [
    # (COD_GER, FT01CLI, COD_VEN, FT01ULTBA, FT01LEN, deleted)
    (101, "00000001", "00000010", datetime.date(2009, 3, 5), "Lente simples", False),
    (102, "00000003", "00000011", datetime.date(2010, 12, 31), "Óculos de leitura ação", False),
    (103, "00000099", "  12", None, "  recuo à esquerda", False),
    (104, "00000002", "00000010", datetime.date(2011, 1, 2), "Receita excluída", True),
    (105, "12", "00000010", datetime.date(2012, 2, 29), "Chave com brancos à direita", False),
    (106, " 12", "00000010", datetime.date(2013, 7, 14), "Chave com branco à esquerda", False),
    (107, "00000007", "1234567890", datetime.date(1999, 1, 1), LONG_TREATMENT, False),
]


def write(path, fields, rows, codepage, dbf_type):
    if os.path.exists(path):
        os.remove(path)
    table = dbf.Table(path, fields, codepage=codepage, dbf_type=dbf_type)
    table.open(dbf.READ_WRITE)
    for *values, deleted in rows:
        table.append(tuple(values))
        if deleted:
            with table[-1] as record:
                dbf.delete(record)
    table.close()
    restore_leading_blanks(path, rows, codepage)


def restore_leading_blanks(path, rows, codepage):
    """python3-dbf strips leading blanks from character values; put them back in the file."""
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        header_length = int.from_bytes(data[8:10], "little")
        record_length = int.from_bytes(data[10:12], "little")
        fields = []  # (type, offset, length)
        offset = 1
        for at in range(32, header_length - 31, 32):
            if data[at] == 0x0D:
                break
            length = data[at + 16]
            fields.append((chr(data[at + 11]), offset, length))
            offset += length
        for r, (*values, _deleted) in enumerate(rows):
            for (kind, start, length), value in zip(fields, values):
                if kind == "C" and value != value.lstrip(" "):
                    at = header_length + r * record_length + start
                    data[at:at + length] = value.encode(codepage).ljust(length, b" ")
        f.seek(0)
        f.write(data)


def main():
    for folder, codepage, dbf_type, clients, prescriptions in (
        ("cp850", "cp850", "db3", "FTCLI01.DBF", "FTMOD01.DBF"),
        ("cp1252", "cp1252", "vfp", "ftcli01.dbf", "ftmod01.dbf"),
    ):
        os.makedirs(os.path.join(HERE, folder), exist_ok=True)
        write(os.path.join(HERE, folder, clients),
              "COD_CLI C(8); NOME C(30); CIDADE C(20)", CLIENTS, codepage, dbf_type)
        write(os.path.join(HERE, folder, prescriptions),
              "COD_GER N(8,0); FT01CLI C(8); COD_VEN C(10); FT01ULTBA D; FT01LEN C(80)",
              PRESCRIPTIONS, codepage, dbf_type)


if __name__ == "__main__":
    main()
