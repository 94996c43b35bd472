// unitscope-cli's argument handling: the global options, the command, the MAC and each command's
// own check of its arguments (which runs before anything goes on the wire). Nothing is executed.
//
// Input: the arguments after the program name, separated by NUL bytes. A '/' becomes '_', so every
// file a command opens while checking its arguments is one in the working folder (a scratch
// folder under scripts/fuzz.sh).
#include "FuzzSupport.h"
#include "cli/CliCommands.h"
#include "cli/CliOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes = FuzzBytes(data, size);
    bytes.replace('/', '_');
    QStringList arguments = {QStringLiteral("unitscope-cli")};
    for (const QByteArray& argument : bytes.split('\0'))
        arguments.append(QString::fromLocal8Bit(argument));

    const CliParseResult parsed = ParseCliArguments(arguments);
    if (parsed.Result != CliParseResult::Run)
        return 0;
    for (const CliCommand& command : CliCommandTable()) {
        if (parsed.Options.Command != QLatin1String(command.Name))
            continue;
        CliContext context;
        context.Options = &parsed.Options;
        context.Args = parsed.Options.Arguments;
        if (command.TakesMac && !context.Args.isEmpty()) {
            context.Mac = NormalizeMacText(context.Args.first());
            if (!context.Mac.isEmpty())
                context.Args.removeFirst();
        }
        // A refusal must say why in words.
        if (!command.Prepare(context) && context.UsageError.isEmpty())
            __builtin_trap();
    }
    FuzzFinishInput();
    return 0;
}
