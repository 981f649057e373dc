// Command-line host of the import library: converts scan files into indexed scan files.
#include <cstdio>
#include <string>
#include <vector>

#include "ConvertOptions.h"

int main(int argc, char** argv)
{
    using namespace XvConvert;

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);

    const ParseResult parsed = parseConvertOptions(arguments);
    switch (parsed.outcome) {
    case ParseOutcome::ShowHelp:
        std::fputs(usageText().c_str(), stdout);
        return 0;
    case ParseOutcome::ShowVersion:
        std::printf("%s %s\n", ProgramName, ProgramVersion);
        return 0;
    case ParseOutcome::Error:
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", ProgramName,
                     parsed.message.c_str(), ProgramName);
        return 2;
    case ParseOutcome::Convert:
        break;
    }

    const std::size_t fileCount = parsed.options.inputFiles.size();
    if (fileCount == 0) {
        std::fputs(usageText().c_str(), stderr);
        return 2;
    }
    std::fprintf(stderr,
                 "%s: conversion is not available in this build yet; %zu file%s not converted\n",
                 ProgramName, fileCount, fileCount == 1 ? "" : "s");
    return 1;
}
