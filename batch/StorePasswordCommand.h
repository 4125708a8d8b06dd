#pragma once

struct StorePasswordRequest;

// corrigir-receitas --gravar-senha: asks for the destination password without echo and keeps
// it in the system's credential store. With --json: usuario, senha_gravada, status_saida, erro.
// Returns the exit status.
int storePasswordCommand(const StorePasswordRequest& request);
