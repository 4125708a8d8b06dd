#pragma once

struct Request;

// corrigir-receitas --restaurar ARQUIVO --destino BANCO.FB: puts the rows of a restore file
// back into the destination, all of them in one transaction or none. Returns the exit status.
int restoreCommand(const Request& request);
