#pragma once

struct CorrectRequest;
struct ComparisonKnobs;

// corrigir-receitas --origem PASTA --destino BANCO.FB [...]: the correction run, then its
// report (counts and messages as text, or one JSON object with --json). knobs: as main read
// them. Returns the exit status.
int correctCommand(const CorrectRequest& request, const ComparisonKnobs& knobs);
