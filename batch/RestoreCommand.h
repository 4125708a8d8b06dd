#pragma once

struct Request;

// corrigir-receitas --restaurar ARQUIVO --destino BANCO.FB [--simular] [--permitir-outro-banco]:
// puts the rows of a restore file back into the destination, all of them in one transaction or
// none; with --simular checks everything and changes nothing. Returns the exit status.
int restoreCommand(const Request& request);

// corrigir-receitas --listar-restauracoes: the restore files of the folder, with store, date and
// rows. Returns the exit status.
int listRestoresCommand();
