#pragma once

// The statement the run gives the source query. The source reader understands exactly this
// shape of anti-join (see TQuery), so the run's question and the reader's abilities meet here.

// Every prescription whose client code matches no client: the orphan prescriptions.
inline constexpr char kOrphanPrescriptionsStatement[]
    = "SELECT * FROM FTMOD01 LEFT JOIN FTCLI01 ON FTCLI01.COD_CLI = FTMOD01.FT01CLI WHERE FTCLI01.COD_CLI IS "
      "NULL";
