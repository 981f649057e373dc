// Command-line host of the import library: converts scan files into indexed scan files the way
// a host application drives the converter: set-up on the main thread, start() on a worker
// thread of its own, progress polled from the main thread, Ctrl-C delivered as cancel().
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ConvertOptions.h"
#include "HostSupport.h"
#include "import/selection/ImportCodecUtils.h"
#include "scanrecords/ImportStatusCodes.h"
#include "conversion/PointCloudConverter.h"
#include "scanrecords/status/ImportStatusManager.h"
#include "platform/engine/EngineConfig.h"
#include "platform/filesystem/XVFileSystem.h"

namespace {

using namespace Velmora::Oravex;
using namespace Velmora::Oravex::ImportExport;
using Foundation::XVFileSystem;
using Foundation::XVString;

// The only state shared with the signal handler. A handler may portably write a volatile
// sig_atomic_t, and main() reads it between polls.
volatile sig_atomic_t gInterrupted = 0;

// Only sets the flag: a handler may interrupt a lock or an allocation, so the polling loop in
// main() makes the cancel() call instead.
void onInterrupt(int) { gInterrupted = 1; }

void installInterruptHandler()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // A second Ctrl-C ends the program at once.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

std::string narrow(const std::wstring& text) { return XVString(text).getString(); }

// Asks about stderr because the progress bar goes there. A failed query, or a width of 20 or less
// (some terminals report 0), gives 80.
int terminalWidth()
{
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
        return size.ws_col;
    return 80;
}

// Assembles the indexed scan files this run wrote into the project file and prints one
// summary line for it: its status code and name, the scan count and the path, and the reason
// of a failure. False when no project file was written.
bool assembleProject(const XvConvert::ConvertOptions& options, const PointCloudConverter& converter,
                     const std::vector<XvConvert::ScanSummary>& summary)
{
    // The summary lists the converter's scans in order, so each line has its scan record.
    std::vector<Data::ScanShotSource> scanFiles;
    const std::vector<ScanImportData>& scans = converter.getScans();
    for (std::size_t k = 0; k < summary.size() && k < scans.size(); ++k)
        if (summary[k].succeeded)
            for (const std::string& file : summary[k].outputFiles)
                if (XVFileSystem::lowercaseExtension(XVString(file)).getString() == ".xvs")
                    scanFiles.push_back(describeConvertedScan(scans[k], XVString(file).getWString()));
    const std::string path = narrow(options.projectFile);
    if (scanFiles.empty()) {
        std::printf("project  not written: no scan was converted into an indexed scan file  %s\n", path.c_str());
        return false;
    }
    // Set before assembleProjectFile(), which takes no preview argument of its own.
    Engine::getProjectConfig().setPreviewRenderingEnabled(options.projectPreview);
    std::wstring reason;
    const Foundation::XVCode code = assembleProjectFile(scanFiles, options.projectFile, options.projectAssets, &reason);
    const std::wstring_view name = getStatusCodeName(code);
    // With code -1, no known name and three files, the line starts "project  -1 SaveFailed  3
    // scans  " and the path follows; any other unnamed code prints "Failed".
    std::string line = "project  " + std::to_string(static_cast<std::int32_t>(code)) + " " +
                       (name.empty() ? std::string(code == -1 ? "SaveFailed" : "Failed") : narrow(std::wstring(name))) +
                       "  " + std::to_string(scanFiles.size()) + (scanFiles.size() == 1 ? " scan  " : " scans  ") +
                       path;
    if (!reason.empty())
        line += "  (" + narrow(reason) + ")";
    std::printf("%s\n", line.c_str());
    return code == Foundation::StatusSuccess;
}

} // namespace

// Runs set-up, conversion, summary and project assembly in that order. Results go to stdout,
// progress and messages to stderr. Exit codes: 0 when all went well, 1 when set-up, a scan or the
// project failed, 2 for unusable arguments, 130 after an interrupt.
int main(int argc, char** argv)
{
    using namespace XvConvert;

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);

    ParseResult parsed = parseConvertOptions(arguments);
    switch (parsed.outcome) {
        case ParseOutcome::ShowHelp:
            std::fputs(usageText().c_str(), stdout);
            return 0;
        case ParseOutcome::ShowVersion:
            std::printf("%s %s\n", ProgramName, ProgramVersion);
            return 0;
        case ParseOutcome::Error:
            std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", ProgramName, parsed.message.c_str(),
                         ProgramName);
            return 2;
        case ParseOutcome::Convert:
            break;
    }
    ConvertOptions& options = parsed.options;
    if (options.inputFiles.empty()) {
        std::fputs(usageText().c_str(), stderr);
        return 2;
    }

    std::string problem;
    // Checked before prepareFolders(), so a refused option leaves no folders behind.
    if (!checkCoordinateSystemOptions(options, problem)) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", ProgramName, problem.c_str(),
                     ProgramName);
        return 2;
    }
    HostFolders folders;
    if (!prepareFolders(options, folders, problem)) {
        std::fprintf(stderr, "%s: %s\n", ProgramName, problem.c_str());
        return 1;
    }
    // A missing plug-in folder only draws a warning, but one that exists and fails to load ends
    // the run. This early return must remove the temporary folder itself.
    if (!options.pluginDirectory.empty()) {
        if (!XVFileSystem::isDirectory(XVString(options.pluginDirectory)))
            std::fprintf(stderr, "%s: warning: plug-in folder %s does not exist\n", ProgramName,
                         narrow(options.pluginDirectory).c_str());
        else if (!ImportCodecUtils::loadExternalPlugins(options.pluginDirectory)) {
            std::fprintf(stderr, "%s: cannot load plug-ins from %s\n", ProgramName,
                         narrow(options.pluginDirectory).c_str());
            removeOwnedTempFolder(folders);
            return 1;
        }
    }

    // Declared before the converter so that it is destroyed after it; summarizeScans() reads it
    // again once the run is over.
    ImportStatusManager registry;
    PointCloudConverter converter(registry);
    converter.setOutputDirectory(folders.output);
    converter.setTempDirectory(folders.temp);
    std::vector<std::wstring> added;
    for (const std::wstring& file : options.inputFiles) {
        const ScanImportData scan = makeScanRecord(options, file);
        bool repeated = false;
        // Compares the paths in the scan records, not the raw arguments. Inputs a, b, a give two
        // scans and one message; equivalent() is asked only when the texts differ.
        for (const std::wstring& earlier : added)
            repeated = repeated || earlier == scan.filePath ||
                       XVFileSystem::equivalent(XVString(earlier), XVString(scan.filePath));
        if (repeated) {
            std::fprintf(stderr, "%s: %s is given more than once; converting it once\n", ProgramName,
                         narrow(file).c_str());
            continue;
        }
        added.push_back(scan.filePath);
        converter.addUnconvertedScan(scan);
    }
    const std::map<std::wstring, std::string> skipped = removeScansWithNothingToDo(converter);

    // Must be taken before the worker starts, or files written by this run would count as already
    // there.
    const OutputSnapshot outputsBefore = snapshotOutputs(folders.output);
    installInterruptHandler();
    // The worker writes workerError before it sets this flag, and main() reads the text only after
    // join(), so the string needs no lock.
    std::atomic<bool> finished{false};
    std::string workerError;
    // The host's worker thread: the library creates none of its own.
    std::thread worker([&] {
        // An exception leaving a thread function would terminate the program, so each one ends up
        // as text for the main thread.
        try {
            converter.start();
        } catch (const std::exception& e) {
            workerError = e.what();
        } catch (...) {
            workerError = "unknown failure";
        }
        // Reached after a normal end and after a caught exception alike; without it the polling
        // loop would never stop.
        finished = true;
    });

    const bool interactive = isatty(STDERR_FILENO) != 0;
    bool cancelSent = false;
    // Starting an hour back lets the first log line through at once.
    auto lastLine = std::chrono::steady_clock::now() - std::chrono::hours(1);
    std::string lastText;
    while (!finished.load()) {
        // cancel() is sent once, and the loop goes on polling until the worker has really stopped.
        // cancelSent later selects the exit code.
        if (gInterrupted && !cancelSent) {
            std::fprintf(stderr, "%s%s: cancelling, waiting for the current step to stop...\n", interactive ? "\n" : "",
                         ProgramName);
            converter.cancel();
            cancelSent = true;
        }
        const ProgressView view{narrow(converter.getProgressString()), converter.getTotalProgress(),
                                converter.getTotalRemainingTime()};
        if (interactive) {
            // One column stays free so the terminal does not wrap and "\r" returns to the same
            // line: 80 columns give a bar of at most 79.
            const std::string line = formatProgressBar(view, terminalWidth() - 1);
            std::fprintf(stderr, "\r%s", line.c_str());
            std::fflush(stderr);
        } else {
            const std::string text = formatProgressLine(view);
            const auto now = std::chrono::steady_clock::now();
            // Text held back by the two-second limit is not remembered, so a later poll still sees
            // it as new. After a line at 0 s, a change at 1 s waits until about 2 s.
            if (text != lastText && now - lastLine >= std::chrono::seconds(2)) {
                std::fprintf(stderr, "%s\n", text.c_str());
                lastLine = now;
                lastText = text;
            }
        }
        // This pause also bounds how long a Ctrl-C or the worker's end goes unnoticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(interactive ? 100 : 200));
    }
    worker.join();
    {
        // The loop may end before showing the last state, so it is drawn once more; a log gets it
        // only if it differs from the last line printed.
        const ProgressView view{narrow(converter.getProgressString()), converter.getTotalProgress(), 0};
        if (interactive)
            std::fprintf(stderr, "\r%s\n", formatProgressBar(view, terminalWidth() - 1).c_str());
        else if (formatProgressLine(view) != lastText)
            std::fprintf(stderr, "%s\n", formatProgressLine(view).c_str());
    }
    // No return here: scans finished before the exception still get their summary lines.
    if (!workerError.empty())
        std::fprintf(stderr, "%s: conversion stopped: %s\n", ProgramName, workerError.c_str());

    const std::vector<ScanSummary> summary = summarizeScans(converter, registry, skipped, &outputsBefore);
    for (const ScanSummary& scan : summary)
        std::printf("%s\n", formatSummaryLine(scan).c_str());
    // The worker has been joined, and every exit below comes after this removal.
    removeOwnedTempFolder(folders);

    // 130 is the shell convention for SIGINT, 128 + 2; SIGTERM shares the flag and gives the same
    // code. A cancelled run assembles no project, even from scans that succeeded.
    if (cancelSent)
        return 130;
    // A Ctrl-C that came while the last scan was finishing was never passed on as a cancel:
    // the scans are whole, but the project file is not begun after it.
    if (gInterrupted && !options.projectFile.empty()) {
        std::printf("project  not written: interrupted  %s\n", narrow(options.projectFile).c_str());
        return 130;
    }
    // Failed scans do not prevent the project: with one of three failed, the other two can still
    // go in, and the loop below then returns 1.
    if (!options.projectFile.empty() && !assembleProject(options, converter, summary))
        return 1;
    for (const ScanSummary& scan : summary)
        if (!scan.succeeded)
            return 1;
    return workerError.empty() ? 0 : 1;
}
