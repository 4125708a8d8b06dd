#pragma once

// corrigir-receitas --gravar-senha: asks for the destination password without echo and keeps
// it in the system's credential store. Returns the exit status.
int storePasswordCommand();
