-- Linhas removidas de CAB_RECEITAOFTALMOLOGICA pela correção de receitas.
-- Para devolvê-las: corrigir-receitas --restaurar ARQUIVO --destino BANCO.FB
-- destino: /tmp/rf/lojas/loja12/LOJA.FB
-- servidor: (local)
-- banco criado em: 2026-12-18 00:42:12.3570
-- arquivo do banco: /tmp/rf/lojas/loja12/LOJA.FB
-- origem: /tmp/rf/lojas/loja12/origem
-- usuário: SYSDBA (sistema: root)
-- versão: 1.0
SET NAMES WIN1252; -- c:13f3ad49142ee0ca
INSERT INTO CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE, CODMEDICO, DATARECEITA, TRATAMENTO) VALUES (1, '00000005', '00000002', DATE '2009-11-21', 'Miopia - uso contínuo'); -- c:c3f4b00593c12bb5
INSERT INTO CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE, CODMEDICO, DATARECEITA, TRATAMENTO) VALUES (8, '00000005', '00000005', DATE '2019-10-21', 'Hipermetropia; óculos de leitura'); -- c:6b8eb953c2e89e9f
INSERT INTO CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE, CODMEDICO, DATARECEITA, TRATAMENTO) VALUES (9, '00000004', '00000036', DATE '2005-09-03', 'Hipermetropia; óculos de leitura'); -- c:985664e495eb0442
INSERT INTO CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE, CODMEDICO, DATARECEITA, TRATAMENTO) VALUES (11, '00000005', '00000040', DATE '2005-11-30', 'Visão simples, antirreflexo e filtro azul'); -- c:40b28c86b62d8976
-- linhas: 4
COMMIT; -- c:5e72b5e1b618df20
