#pragma once
// The option parser every subcommand shares. A command describes its options
// in one table, in the order its usage text lists them; the same table checks
// the arguments and prints the usage, so the two cannot drift apart.

#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// What an option takes after its name.
enum class TOptionValue {
    None,    // a switch
    Text,    // any word, empty too
    Path,    // a file, folder or library: not empty
    Number,  // a decimal number from low to high
};

// One row of the table: "--name" or "-Y". A row whose name does not start
// with "-" only describes a positional argument in the usage ("HEX", "LOG").
struct TOption {
    const char* name;
    const char* argument = nullptr; // the value's placeholder in the usage: "FILE"
    const char* help = "";          // may run over several lines
    TOptionValue value = TOptionValue::None;
    // What follows the name in the message when the value is missing or bad:
    // "needs a file name"; "needs a value" when not given.
    const char* needs = nullptr;
    uint64_t low = 0;
    uint64_t high = 0;
};

struct TCommandSyntax {
    const char* command;  // "decode": messages start "vessik-cli decode: "
    const char* synopsis; // the usage text above the rows
    int column;           // the width of the rows' first column
    std::span<const TOption> options;
    const char* epilogue; // the usage text below the rows
    // How many positional arguments are taken; more are each "unknown
    // argument". -1: any number (the command checks them itself).
    int positionals = 0;
};

// The options as given, in order; an option given again adds to its values.
class TParsedOptions {
public:
    bool Has(const char* name) const;
    // The value given last; empty when the option was not given.
    QString Value(const char* name) const;
    QStringList Values(const char* name) const;
    // The value given last of a number option, or `absent`.
    uint64_t Number(const char* name, uint64_t absent) const;

    QStringList positionals;

private:
    friend std::optional<TParsedOptions> ParseOptions(const TCommandSyntax&, const QStringList&, int&);
    std::vector<std::pair<const char*, QString>> m_given;
};

// --help or -h anywhere before a bad argument prints the usage on standard
// output; status 0. A bad argument prints its message and the usage on
// standard error; status 2. Either way no options are returned. "--" ends
// the options: every argument after it is positional.
std::optional<TParsedOptions> ParseOptions(const TCommandSyntax& syntax, const QStringList& args, int& status);

QString Usage(const TCommandSyntax& syntax);

// "vessik-cli COMMAND: text", then the usage, on standard error. Returns 2.
int BadArgument(const TCommandSyntax& syntax, const QString& text);
