#pragma once

// The statements the run gives the source query. They document what the reader does: it
// understands exactly these shapes (see TQuery).

// Every prescription whose client code matches no client: the orphan prescriptions.
inline constexpr char kOrphanPrescriptionsStatement[] =
    "SELECT * FROM FTMOD01 LEFT JOIN FTCLI01 ON FTCLI01.COD_CLI = FTMOD01.FT01CLI WHERE FTCLI01.COD_CLI IS "
    "NULL";
