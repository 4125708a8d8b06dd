#pragma once

#include "toolkit/classConversao.h"

// A conversion that shows its protected state, read the way a derived conversion reads it.
class TConversaoInspector : public TConversao {
public:
    using TConversao::TConversao;

    bool erroGravacao() const { return ErroGravacao; }
    bool acao() const { return Acao; }
    TIBQuery* auxiliar() const { return QAuxiliar.get(); }
};
