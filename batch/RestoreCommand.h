#pragma once

struct RestoreRequest;
struct ListRestoresRequest;

// corrigir-receitas --restaurar ARQUIVO --destino BANCO.FB [--simular] [--permitir-outro-banco]:
// puts the rows of a restore file back into the destination, all of them in one transaction or
// none; with --simular checks everything and changes nothing. With --json: arquivo, destino,
// simulacao, linhas, nada_a_restaurar, status_saida, erro. Returns the exit status.
int restoreCommand(const RestoreRequest& request);

// corrigir-receitas --listar-restauracoes: the restore files of the folder, with store, date and
// rows, each by its absolute path. With --json: pasta (null when the file is turned off),
// arquivos (arquivo, data, loja, linhas, provisorio, nao_gravado), status_saida, erro. Returns the exit
// status.
int listRestoresCommand(const ListRestoresRequest& request);
