#pragma once

// Lookups of reference data beyond a single description: cities by name and state,
// applications with their product link, fiscal classifications by NCM, groups and subgroups
// under codes the caller already has, units, and the machine of a point-of-sale registration.
// All but retornaMaquina run on the query object handed in (the toolkit's work query) and
// leave it open on the lookup when they created nothing, closed after an insert.

#include "platform/db/IBDatabase.h"

#include <QString>

namespace conversao {

// The code of the city named Cidade in the state Estado (both upper-cased, a to z only).
// "BHTE", written exactly so, stands for BELO HORIZONTE of any state. A missing city is
// stored, uncommitted, with the next code. Errors reach the caller.
QString cidade(TIBQuery& query, const QString& Cidade, const QString& Estado, const QString& CodMunicipio);

// The code of the application named by the first 15 characters of Aplicacao (case kept);
// empty for an empty text that matches nothing. A new application is committed, then its
// link to CodProd is written and committed. Errors show the box "Erro ao converter
// Aplicações. Motivo: " and the code is returned as it stood.
QString aplicacao(TIBQuery& query, const QString& Aplicacao, const QString& CodProd);

// The code of the fiscal classification of an NCM, looked up and stored in one form: trimmed,
// first 8 characters. A new row (uncommitted) takes the next code, the NBM in the same form
// and the revenue nature "999". Empty, with no statement run, for a blank NCM. Errors reach
// the caller, among them a next code past the four characters of the code column.
QString classificacaoFiscal(TIBQuery& query, const QString& NCM, const QString& NBM);

// CodGrupo unchanged. Stores the group (code zero-filled to 3, Descricao upper-cased and cut
// to 30) uncommitted when no group has the same numeric code. Throws when CodGrupo is not a
// number, before any statement runs.
QString grupoComCodigoPredefinido(TIBQuery& query, const QString& CodGrupo, const QString& Descricao);

// CodSubgrupo unchanged. Stores the subgroup, under the last 3 characters of each code
// zero-filled to 3, when none has the same numeric group and subgroup codes. Throws when
// either code is not a number.
QString subGrupoComCodigoPredefinido(
    TIBQuery& query, const QString& CodGrupo, const QString& CodSubgrupo, const QString& Descricao);

// The unit key (the first 6 characters of VFUNID, upper-cased), stored uncommitted when
// missing; returned also after an error, which shows the box "Erro ao converter Unidade.".
QString unidade(TIBQuery& query, const QString& VFUNID);

// MAQUINA of the first PDVFISC row with that serial number; empty when none. Runs on a query
// object of its own on the connection; errors reach the caller.
QString retornaMaquina(TIBDatabase* banco, const QString& pNumSerie);

}  // namespace conversao
