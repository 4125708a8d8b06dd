/*
 * Parses the batch program's arguments into one Request and writes its help text, both driven by
 * the option table kOptions. readOptions collects each given option once with its value and checks
 * only spelling, values and repeats. parseCommandLine then lets an option with selects choose the
 * command (the correction when none does) and refuses a second such option. It also refuses any
 * option whose appliesTo lacks that command, and names every required option when one is missing.
 * requestFor copies the values into that command's request. helpText wraps the table's help and
 * the exit statuses into lines of at most 80 columns.
 */
#include "CommandLine.h"

#include "ExitStatus.h"

#include "platform/Credentials.h"
#include "platform/SystemSession.h"

#include <QDir>
#include <QHash>

#include <optional>

namespace {

using CommandSet = unsigned;
// Each Command gets one bit, so appliesTo and requiredBy hold sets of commands; for example
// bit(Command::Help) is 16.
constexpr CommandSet bit(Command command) { return 1u << unsigned(command); }
constexpr CommandSet kCorrect = bit(Command::Correct);
constexpr CommandSet kRestore = bit(Command::Restore);
constexpr CommandSet kListRestores = bit(Command::ListRestores);
constexpr CommandSet kStorePassword = bit(Command::StorePassword);
constexpr CommandSet kHelp = bit(Command::Help);
constexpr CommandSet kVersion = bit(Command::Version);

// appliesTo holds the commands that accept the option and requiredBy those that refuse to run
// without it; help is read as UTF-8, name and valueName as Latin-1.
struct OptionRow {
    const char* name;
    char shortName;  // 0: none
    const char* valueName;  // nullptr: a switch
    CommandSet appliesTo;
    CommandSet requiredBy;
    std::optional<Command> selects;  // the option names the command (--restaurar ...)
    const char* help;
};

// In the order --help lists them.
const OptionRow kOptions[] = {
    {"origem", 0, "PASTA", kCorrect, kCorrect, std::nullopt, "Pasta das tabelas dBase de origem."},
    {"destino", 0, "ARQUIVO.FB", kCorrect | kRestore, kCorrect | kRestore, std::nullopt,
        "Banco de destino: um arquivo (modo embarcado, sem servidor) ou servidor:caminho."},
    {"simular", 0, nullptr, kCorrect | kRestore, 0, std::nullopt,
        "Faz a correção inteira, informa quantas linhas seriam removidas e desfaz a transação no fim: "
        "nada é gravado. Com --restaurar: confere o arquivo e o banco e informa quantas linhas seriam "
        "devolvidas, sem gravar nada."},
    {"sem-restauracao", 0, nullptr, kCorrect, 0, std::nullopt,
        "Não grava o arquivo de restauração das linhas removidas."},
    {"pagina-codigo", 0, "PAGINA", kCorrect, 0, std::nullopt,
        "Página de código das tabelas de origem sem marca: 850, 1252 ou auto (padrão: a configuração "
        "origem/pagina_codigo, e sem ela a que der mais letras do português)."},
    {"json", 0, nullptr, kCorrect | kRestore | kListRestores | kStorePassword, 0, std::nullopt,
        "No fim, um objeto JSON na saída padrão e nada mais nela, com status_saida e erro (em todos os "
        "comandos, e também quando os argumentos estão errados); andamento e mensagens vão para a saída "
        "de erros."},
    {"silencioso", 0, nullptr, kCorrect, 0, std::nullopt,
        "Sem andamento; com --json, também sem as mensagens informativas (avisos e erros continuam)."},
    {"restaurar", 0, "ARQUIVO", kRestore, kRestore, Command::Restore,
        "Devolve ao banco de --destino as linhas de um arquivo de restauração, numa só transação: todas, "
        "ou nenhuma quando alguma já estiver lá."},
    {"permitir-outro-banco", 0, nullptr, kRestore, 0, std::nullopt,
        "Com --restaurar: aceita um banco diferente daquele em que o arquivo foi feito (uma cópia, de "
        "propósito)."},
    {"listar-restauracoes", 0, nullptr, kListRestores, 0, Command::ListRestores,
        "Lista os arquivos de restauração da pasta, com loja, data e linhas."},
    {"gravar-senha", 0, nullptr, kStorePassword, 0, Command::StorePassword,
        "Pede a senha do usuário do banco (sem eco) e a grava no cofre de credenciais do sistema."},
    {"help", 'h', nullptr, kHelp, 0, Command::Help, "Mostra esta ajuda e sai."},
    {"version", 'v', nullptr, kVersion, 0, Command::Version, "Mostra a versão e sai."},
};

// How messages name a command, and the option that asks for it.
QString commandName(Command command)
{
    // Each text fits after "não se aplica" in checkFitsCommand's message, contraction included,
    // e.g. "não se aplica à correção (--origem)".
    switch (command) {
    case Command::Correct:
        return QStringLiteral("à correção (--origem)");
    case Command::Restore:
        return QStringLiteral("a --restaurar");
    case Command::ListRestores:
        return QStringLiteral("a --listar-restauracoes");
    case Command::StorePassword:
        return QStringLiteral("a --gravar-senha");
    case Command::Help:
        return QStringLiteral("a --help");
    case Command::Version:
        return QStringLiteral("a --version");
    }
    // Only reached by a value outside the enumerators; it gives an empty name.
    return {};
}

QString name(const OptionRow& row) { return QString::fromLatin1(row.name); }

// The option as usage shows it: the destino row gives "--destino ARQUIVO.FB", a switch just
// "--simular".
QString withValue(const OptionRow& row)
{
    QString text = QStringLiteral("--") + name(row);
    if (row.valueName)
        text += u' ' + QString::fromLatin1(row.valueName);
    return text;
}

// Matches the long form exactly, or one dash and the short letter; "-hv" or "--HELP" find nothing.
// The pointer is into kOptions, so rows are later compared by address.
const OptionRow* findOption(const QString& word)
{
    for (const OptionRow& row : kOptions) {
        if (word == QStringLiteral("--") + name(row))
            return &row;
        if (row.shortName && word == QStringLiteral("-") + QChar::fromLatin1(row.shortName))
            return &row;
    }
    return nullptr;
}

UsageError usage(const QString& message) { return UsageError {message}; }

// The options as given, each once, with their values; no command is chosen yet.
std::variant<QList<std::pair<const OptionRow*, QString>>, UsageError> readOptions(
    const QStringList& arguments)
{
    // Kept in command-line order, so the selecting option and the later checks follow the order
    // given.
    QList<std::pair<const OptionRow*, QString>> given;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        // "--" ends the options and nothing may follow it; as the last word it is simply dropped.
        if (word == QLatin1String("--") && i + 1 < arguments.size())
            return usage(QStringLiteral("Argumento inesperado: %1").arg(arguments[i + 1]));
        if (word == QLatin1String("--"))
            break;
        // Every word must be an option: a bare "-" or a loose value is refused here.
        if (!word.startsWith(u'-') || word == QLatin1String("-"))
            return usage(QStringLiteral("Argumento inesperado: %1").arg(word));
        // Only the long form may carry "=value": for "--destino=a.fb" equals is 9 and written is
        // "--destino". A short form such as "-h=x" is looked up whole and is unknown.
        const qsizetype equals = word.startsWith(QLatin1String("--")) ? word.indexOf(u'=') : -1;
        const QString written = equals < 0 ? word : word.left(equals);
        const OptionRow* row = findOption(written);
        if (!row)
            return usage(QStringLiteral("Opção desconhecida: %1").arg(written));
        // Rows come from kOptions, so "-h --help" is also caught as a repeat.
        for (const auto& [earlier, value] : given)
            if (earlier == row)
                return usage(QStringLiteral("A opção --%1 foi dada mais de uma vez.").arg(name(*row)));
        QString value;
        // A switch refuses "=value". An option with a value takes it after "=" or else from the
        // next word unless that word starts with "--"; a next word such as "-h" is taken as the
        // value.
        if (!row->valueName) {
            if (equals >= 0)
                return usage(QStringLiteral("A opção --%1 não leva valor.").arg(name(*row)));
        } else if (equals >= 0) {
            value = word.mid(equals + 1);
        } else if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--"))) {
            value = arguments[++i];
        }
        // Missing and empty values are refused alike, so "--origem=" fails as "--origem" at the
        // end does.
        if (row->valueName && value.isEmpty())
            return usage(QStringLiteral("A opção --%1 precisa de um valor: %2.")
                             .arg(name(*row), QString::fromLatin1(row->valueName)));
        given.append({row, value});
    }
    return given;
}

// The refusal names who may take the option: "a correção" when it applies to Correct, then each
// selecting option whose command it applies to. For --permitir-outro-banco without --restaurar: "A
// opção --permitir-outro-banco não se aplica à correção (--origem); vale só para --restaurar."
std::optional<UsageError> checkFitsCommand(const OptionRow& row, Command command)
{
    if (row.appliesTo & bit(command))
        return std::nullopt;
    QStringList owners;
    if (row.appliesTo & kCorrect)
        owners << QStringLiteral("a correção");
    for (const OptionRow& other : kOptions)
        if (other.selects && *other.selects != Command::Correct && (row.appliesTo & bit(*other.selects)))
            owners << QStringLiteral("--") + name(other);
    return usage(QStringLiteral("A opção --%1 não se aplica %2; vale só para %3.")
                     .arg(name(row), commandName(command), owners.join(QStringLiteral(" ou "))));
}

// The options given, by long name (without dashes); a switch has an empty value.
using GivenOptions = QHash<QString, QString>;

// "Informe --restaurar ARQUIVO e --destino ARQUIVO.FB.": all the command needs, the option that
// names it first.
std::optional<UsageError> checkRequired(Command command, const GivenOptions& options)
{
    // Lists every required option of the command, not only the missing ones, with the selecting
    // option moved to the front. For Restore, destino comes first in the table, then restaurar is
    // prepended, giving "Informe --restaurar ARQUIVO e --destino ARQUIVO.FB."
    QStringList required;
    bool missing = false;
    for (const OptionRow& row : kOptions)
        if (row.requiredBy & bit(command)) {
            if (row.selects)
                required.prepend(withValue(row));
            else
                required << withValue(row);
            missing = missing || !options.contains(name(row));
        }
    if (!missing)
        return std::nullopt;
    return usage(QStringLiteral("Informe %1.").arg(required.join(QStringLiteral(" e "))));
}

// The command's request from the options the table let through.
Request requestFor(Command command, const GivenOptions& options)
{
    // A switch is stored with an empty value, so its presence, not its value, tells that it was
    // given.
    const auto isSet = [&](const char* option) { return options.contains(QLatin1String(option)); };
    const auto value = [&](const char* option) { return options.value(QLatin1String(option)); };
    switch (command) {
    case Command::Correct: {
        CorrectRequest request {
            value("origem"), value("destino"), isSet("simular"), isSet("sem-restauracao")};
        // codePage stays empty when the option is absent, so the command can tell it apart from
        // any given text; the value itself is checked by the command.
        if (isSet("pagina-codigo"))
            request.codePage = value("pagina-codigo");
        request.json = isSet("json");
        request.quiet = isSet("silencioso");
        return request;
    }
    case Command::Restore:
        return RestoreRequest {value("restaurar"), value("destino"), isSet("simular"),
            isSet("permitir-outro-banco"), isSet("json")};
    case Command::ListRestores:
        return ListRestoresRequest {isSet("json")};
    case Command::StorePassword:
        return StorePasswordRequest {isSet("json")};
    case Command::Help:
        return HelpRequest {};
    case Command::Version:
        return VersionRequest {};
    }
    // Only reached by a value outside the enumerators.
    return HelpRequest {};
}

}  // namespace

std::variant<Request, UsageError> parseCommandLine(const QStringList& arguments)
{
    // Reading errors (unknown option, repeat, missing value) come first, even before --help is
    // considered.
    auto read = readOptions(arguments);
    if (auto* error = std::get_if<UsageError>(&read))
        return *error;
    const auto& given = std::get<0>(read);

    // With no selecting option the command is the correction, so an empty command line ends in
    // "Informe --origem PASTA e --destino ARQUIVO.FB."
    Command command = Command::Correct;
    GivenOptions options;
    const OptionRow* selecting = nullptr;
    for (const auto& [row, value] : given) {
        options.insert(name(*row), value);
        if (!row->selects)
            continue;
        // --help and --version answer whatever else is given.
        if (*row->selects == Command::Help || *row->selects == Command::Version)
            return requestFor(*row->selects, {});
        // Help and Version have returned above, so only the other selecting options meet here;
        // "--restaurar a --gravar-senha" names both.
        if (selecting)
            return usage(QStringLiteral("As opções --%1 e --%2 não podem ser usadas juntas.")
                             .arg(name(*selecting), name(*row)));
        selecting = row;
        command = *row->selects;
    }
    // Fit is checked only after the whole line is read, because the selecting option may come
    // after the options it governs.
    for (const auto& [row, value] : given)
        if (const std::optional<UsageError> error = checkFitsCommand(*row, command))
            return *error;
    if (const std::optional<UsageError> error = checkRequired(command, options))
        return *error;
    return requestFor(command, options);
}

namespace {

// Option names of up to kOptionColumn minus 2, i.e. 22 columns, share a line with their help;
// longer ones get a line of their own.
constexpr int kHelpWidth = 80;
constexpr int kOptionColumn = 24;

// text in lines of at most kHelpWidth columns, each after indent columns. head (an option's
// names) goes first, on a line of its own when it leaves no room for the text beside it.
QString wrapped(const QString& head, const QString& text, int indent)
{
    QStringList lines;
    // The head needs two blank columns before the text. "  --pagina-codigo PAGINA" is 24 columns,
    // over 22, so it stands alone and its text starts on the next line, indented 24.
    const bool besideHead = head.isEmpty() || head.size() <= indent - 2;
    if (!besideHead)
        lines << head;
    QString line = besideHead ? head.leftJustified(indent) : QString(indent, u' ');
    bool hasWords = false;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        // A line breaks only when it already holds a word, so a word longer than the room still
        // goes on a line of its own, past 80 columns.
        if (hasWords && line.size() + 1 + word.size() > kHelpWidth) {
            lines << line;
            line = QString(indent, u' ');
            hasWords = false;
        }
        line += (hasWords ? QStringLiteral(" ") : QString()) + word;
        hasWords = true;
    }
    if (hasWords)
        lines << line;
    // The result ends with a newline, so successive calls concatenate into separate lines.
    return lines.join(u'\n') + u'\n';
}

}  // namespace

// Scans up to "--" for the exact word, whether or not the rest parses, so "--json --bogus" still
// asks for JSON; "--json=1" does not count.
bool asksForJson(const QStringList& arguments)
{
    for (const QString& word : arguments) {
        if (word == QLatin1String("--"))
            break;
        if (word == QLatin1String("--json"))
            return true;
    }
    return false;
}

QString helpText()
{
    QString text
        = QStringLiteral("Uso: corrigir-receitas --origem PASTA --destino ARQUIVO.FB [opções]\n"
                         "     corrigir-receitas --restaurar ARQUIVO.sql --destino ARQUIVO.FB [opções]\n"
                         "     corrigir-receitas --listar-restauracoes\n"
                         "     corrigir-receitas --gravar-senha | --help | --version\n"
                         "\n");
    // Indents: 0 for the description, 2 for the later sections, kOptionColumn for option help, 6
    // for exit statuses.
    text += wrapped({},
        QStringLiteral("Remove do banco de destino (.FB) os cabeçalhos das receitas oftalmológicas cujo "
                       "cliente não existe mais nas tabelas dBase de origem (FTMOD01 sem FTCLI01), tudo numa "
                       "única transação: ou todas são removidas, ou nada muda."),
        0);
    text += QStringLiteral("\nOpções:\n");
    for (const OptionRow& row : kOptions) {
        QString names = QStringLiteral("  ");
        if (row.shortName)
            names += QStringLiteral("-%1, ").arg(QChar::fromLatin1(row.shortName));
        names += withValue(row);
        text += wrapped(names, QString::fromUtf8(row.help), kOptionColumn);
    }
    text += QStringLiteral("\nArquivo de restauração:\n");
    // %2 is the native directory separator placed between the data folder, the organization, the
    // application and "restauracao".
    text += wrapped({},
        QStringLiteral(
            "Uma correção gravada guarda as linhas removidas num script SQL em "
            "%1%2%3%2%4%2restauracao%2 (nome do banco e da sua pasta, data e hora) e "
            "mostra o caminho no fim. As configurações (%5, "
            "[restauracao] pasta=... ou ativa=false) mudam a pasta ou desligam o arquivo; os arquivos de "
            "restauração deste programa com mais de [restauracao] dias=90 dias (de 0 a 36500; 0: nunca) "
            "são removidos no início de uma correção, e nada mais da pasta. "
            "Para desfazer: corrigir-receitas --restaurar ARQUIVO.sql --destino ARQUIVO.FB.")
            .arg(QString::fromStdString(os::displayedDataFolder()), QString(QDir::separator()),
                QLatin1String(kSettingsOrganization), QLatin1String(kSettingsApplication),
                QString::fromStdString(
                    os::displayedSettingsPlace(kSettingsOrganization, kSettingsApplication))),
        2);
    text += QStringLiteral("\nCredenciais:\n");
    text += wrapped({},
        QStringLiteral("Usuário das configurações ([login] user_name, padrão SYSDBA) ou de ISC_USER; senha "
                       "de ISC_PASSWORD ou do cofre de credenciais do sistema (--gravar-senha)."),
        2);
    text += QStringLiteral("\nStatus de saída:\n");
    // Each exit status as its number, after two blanks, beside its text indented 6.
    for (const ExitStatusText& status : exitStatusTexts())
        text += wrapped(QStringLiteral("  %1").arg(code(status.status)), status.text, 6);
    return text;
}
