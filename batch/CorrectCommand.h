#pragma once

struct Request;

// corrigir-receitas --origem PASTA --destino BANCO.FB [...]: the correction run, then its
// report (counts and messages as text, or one JSON object with --json). Returns the exit
// status.
int correctCommand(const Request& request);
